// The settings of a simulated bench (everything of sim::Config) as the text
// of its config.toml, and the rules a setting must follow. Every error is
// one line naming the key, the allowed values and the fix.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/machine.h"

namespace sim {

// Capacity of the flash chip, 0 for none.
uint32_t flash_capacity(Flash flash);

std::string_view flash_name(Flash flash);
std::string_view mapper_name(Mapper mapper);
std::optional<Flash> parse_flash(std::string_view text);
std::optional<Mapper> parse_mapper(std::string_view text);

// A number as written on a command line: decimal, or hexadecimal after 0x.
std::optional<int64_t> parse_number(std::string_view text);
// A size in bytes, with an optional K (1024) or M (1024 * 1024) suffix.
std::optional<uint32_t> parse_size(std::string_view text);

// The mapper a mask-ROM cartridge with this header type code carries
// (byte 0x147), if the simulator has it.
std::optional<Mapper> mapper_for_cart_type(uint8_t type);

// The most SRAM a mapper reaches on a cartridge with rom_size bytes of ROM:
// 8 KB without a mapper; MBC1 32 KB (4 banks), but 8 KB on carts of 1 MB and
// more, whose BANK2 bits go to the ROM; MBC3 32 KB (banks 0-3); MBC5, the
// Pocket Camera and the flash cartridges 128 KB (16 banks).
uint32_t mapper_sram_limit(Mapper mapper, uint32_t rom_size);

// The SRAM of a mask-ROM cartridge from its header: the Pocket Camera always
// has 128 KB; the others follow the RAM size code (byte 0x149): 0 none, 2 8 KB,
// 3 32 KB, 4 128 KB. Code 1 (unused, 2 KB on old carts) gives none and code 5
// (64 KB) gives 128 KB, the smallest size the simulator has that holds it.
// Other codes give nothing. note says how the size was found, for the user.
std::optional<uint32_t> sram_from_header(Mapper mapper, uint8_t ram_code, std::string& note);

// A size as `kfl14-sim new --sram` takes it: "0", "8K", "128K", else bytes.
std::string size_text(uint32_t bytes);

// One key of config.toml.
struct ConfigKey {
    std::string name;  // as in config.toml and `kfl14-sim set`: "faults.bad_page"
    std::string help;
    bool boolean;      // true/false; otherwise a number or a name
    bool settable;     // false for the keys that fix the size of rom.bin or sram.bin
};
const std::vector<ConfigKey>& config_keys();

// The config.toml text of a bench. With comments, every key is explained.
std::string format_config(const Config& config, bool comments = true);

// Reads config.toml text. Keys left out keep the values of sim::Config{},
// but a port table left out is an empty word of the printer-port table.
// source names the file in messages.
bool parse_config(std::string_view text, const std::string& source, Config& config, std::string& error);

// Checks the settings against each other: the flash chip and the mapper go
// together, rom_size fits the chip or the mapper, the card sits on a port
// of the table, the faults name places that exist.
bool check_config(const Config& config, std::string& error);

// Changes one key from its text form, as `kfl14-sim set` takes it. Checks
// the value itself; check_config checks the whole.
bool set_config_value(Config& config, std::string_view key, std::string_view value, std::string& error);

}  // namespace sim
