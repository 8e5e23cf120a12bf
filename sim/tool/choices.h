// The choices of kfl14-sim's `new` and `swap` and their help: the names of
// the flash chips, mappers, port chips and SRAM sizes, the tables under
// `new --help`, the options of `new` that set a key on every port or name a
// config key, and the options that describe a cartridge.
#pragma once

#include <CLI/CLI.hpp>

#include <span>
#include <string>
#include <vector>

#include "sim/bench/config_keys.h"
#include "sim/tool/cartridge.h"

namespace simtool {

std::vector<std::string> port_chip_names();

// The tables the choices of `new` come from.
std::string new_footer();

// Options of `new` that set one key on every port of the table. A yes/no
// option gives a true/false key.
struct PortOption {
    const char* name;
    const char* key;  // after "portN."
    const char* help;
    bool yes_no = false;
};

std::span<const PortOption> port_options();

// The values an option of port_options() takes.
std::vector<std::string> option_values(const PortOption& option);

// The option of `new` for a config key: "faults.mx_erase_fail" gives --mx-erase-fail.
std::string option_for(const std::string& key);

// Whether `new` has an option of its own for the config key (faults and
// busy reads).
bool named_by_option(const sim::ConfigKey& key);

// The options that describe a cartridge, for `new` and `swap`. swapping:
// for `swap`, whose default is the bench's own chip.
void add_cartridge_options(CLI::App* command, CartridgeOptions& cartridge, bool swapping);

}  // namespace simtool
