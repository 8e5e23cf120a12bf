// Waits of at least their nominal length, measured on a monotonic clock.
#pragma once

void delay_10us();
void delay_100us();
void delay_20ms();
