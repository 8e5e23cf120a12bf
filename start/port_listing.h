// kfl14 --list-ports: the parallel ports the run would see.
#pragma once

// Prints the ports on standard output: on a bench (KFL14_SIM) the ports its
// kernel models list, else the kernel's ports under /proc/sys/dev/parport.
// Touches no port register. Returns the exit code: 0, or 1 after one line
// on standard error when KFL14_SIM names no bench.
int list_ports();
