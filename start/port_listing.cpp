/*
 * Prints the parallel ports from one of two sources, the kernel's directory or the bench's models,
 * depending on whether KFL14_SIM is given; both go through print_port_list.
 */
#include "start/port_listing.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/port_list.h"
#include "platform/port_table.h"
#include "sim_backend/sim_backend.h"
#include "start/settings.h"

int list_ports()
{
    const Settings settings = read_settings(std::getenv);
    if (settings.sim.empty()) {
        print_port_list(list_kernel_ports(kernel_port_dir, "/dev"),
                        std::string("the kernel in ") + kernel_port_dir);
        return 0;
    }
    std::vector<ListedPort> ports;
    std::string error;
    // On failure the list is not printed, only the reason in error.
    if (!list_sim_ports(settings.sim, ports, error)) {
        std::fprintf(stderr, "kfl14: %s\n", error.c_str());
        return 1;
    }
    print_port_list(ports, "the kernel's models of the bench " + settings.sim);
    return 0;
}
