// kfl14-sim's commands on a bench: new, show, set, swap, reset and dat, each
// from the options its command line gave. Each returns the exit code, after
// one line on standard error when it fails.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sim/tool/cartridge.h"

namespace simtool {

struct NewOptions {
    std::string dir;
    CartridgeOptions cartridge;  // no --flash: the default chip, or none for mGBA's
    std::string ports;
    bool ports_given = false;
    unsigned card_port = 0;
    bool card_port_given = false;
    bool no_epp = false;
    bool no_spp = false;
    std::string port_chip;                                         // empty: ecp-epp
    unsigned photos = 0;                                           // test photos in a Camera's SRAM
    std::string clock;                                             // the MBC3's clock, D:HH:MM:SS
    std::vector<unsigned> deleted;                                 // slots whose photos are deleted
    std::vector<std::pair<std::string, std::string>> port_values;  // port keys ("epp_version") for every port
    std::vector<std::pair<std::string, std::string>> values;       // config keys in the order given
};

struct SwapOptions {
    std::string dir;
    CartridgeOptions cartridge;
};

int run_new(const NewOptions& o);
int run_show(const std::string& dir);
int run_set(const std::string& dir, const std::string& first, const std::vector<std::string>& rest);
int run_swap(const SwapOptions& o);
int run_reset(const std::string& dir, bool faults);
int run_dat(const std::string& dir);

}  // namespace simtool
