// The settings of a simulated bench (everything of sim::Config) as the text
// of its config.toml. The keys are those of config_keys(); check_config
// checks the settings as a whole.
#pragma once

#include <string>
#include <string_view>

#include "sim/hardware/config.h"

namespace sim {

// The config.toml text of a bench. With comments, every key is explained.
std::string format_config(const Config& config, bool comments = true);

// Reads config.toml text. Keys left out keep the values of sim::Config{},
// but a port table left out is an empty word of the printer-port table.
// source names the file in messages, and every error is one line naming
// the key, the allowed values and the fix.
bool parse_config(std::string_view text, const std::string& source, Config& config, std::string& error);

}  // namespace sim
