// The start-up's reports under KFL14_VERBOSE=1 or --verbose: one line on
// standard error per decision (the port table and where it came from, each
// probe, the backend, the flash codes), each beginning "kfl14: ".
#pragma once

void verbose_on();
bool verbose();

// One line "kfl14: " + the formatted text + "\n" on standard error, when
// verbose reports are on.
[[gnu::format(printf, 1, 2)]] void verbose_line(const char* format, ...);
