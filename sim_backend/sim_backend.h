// The simulated bench as a backend.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"

// Opens the bench in directory dir for this run. On failure returns nullptr
// and sets error to one line naming the problem and the fix.
//
// When counters_path is not empty, closing the backend writes the run's
// port accesses as the bench counted them into that file, replacing what it
// held: "reads N" and "writes N", one line each. A file that cannot be
// written is skipped silently; the run's result does not depend on it.
std::unique_ptr<Backend> open_sim_backend(const std::string& dir, const std::string& counters_path,
                                          std::string& error);

// As above; io "ppdev" or "raw" (KFL14_IO) takes the accesses to the
// bench's ports through the platform's real ppdev or raw I/O code over a
// model of the kernel (sim_backend/sim_kernel.h), "" straight to the bench.
// Either way the bench counts the run's accesses as they are made.
// card_needed false: while another run holds the bench, its printer ports
// are opened with no card on them (sim::Bench::Use::ports_only).
// When cycles_path is not empty, closing the backend writes there every
// port cycle that reached the bench's ports during the run, the kernel
// models' own included, one line each (sim::port_cycles_text).
std::unique_ptr<Backend> open_sim_backend(const std::string& dir, const std::string& io,
                                          const std::string& counters_path, std::string& error,
                                          bool card_needed = true, const std::string& cycles_path = "");

// True when device and inode are those of a file the bench in dir keeps
// (sim::Bench::holds), found by the files' names before the bench is open.
bool sim_bench_keeps(const std::string& dir, dev_t device, ino_t inode);

struct ListedPort;

// The ports of the bench in dir as the kernel's models list them (the
// bench's printer-port table with its chips' ECP bases and modes), for
// kfl14 --list-ports. Reads the bench's configuration only: it takes no
// lock and changes nothing. False, with error set, when dir is no bench.
bool list_sim_ports(const std::string& dir, std::vector<ListedPort>& ports, std::string& error);
