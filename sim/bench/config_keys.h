// The keys of config.toml, one row each: its name, its help text, the
// values it takes and where in sim::Config it lives. config.toml's reader
// and writer, `kfl14-sim set` and the options of `kfl14-sim new` all go
// through this table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/hardware/config.h"

namespace sim {

struct ConfigKey {
    enum class Kind : uint8_t {
        boolean,  // true or false
        integer,  // a number from min to max
        size,     // a number of bytes from min to max; the command line takes K and M
        choice,   // one of the names of choices
    };
    struct Choice {
        std::string name;
        int64_t value;
    };

    std::string name;  // as in config.toml and `kfl14-sim set`: "faults.bad_page"
    std::string help;
    Kind kind;
    int64_t min = 0;
    int64_t max = 1;
    bool settable = true;  // false for the keys that fix the size of rom.bin or sram.bin
    bool hex = false;      // written in hexadecimal
    // Left out of config.toml while it holds its default value: a key that
    // came later, so that the files of the benches before it keep their text.
    bool omitted_at_default = false;
    std::vector<Choice> choices{};
    std::function<int64_t(const Config&)> get{};
    std::function<void(Config&, int64_t)> put{};

    // "true or false", "0 to 2", "win4, mx16 or none".
    std::string allowed() const;
    const Choice* choice(std::string_view name) const;
    const Choice* choice(int64_t value) const;
    // Stores a value of the right type after checking its range; shown is
    // the value as the user wrote it.
    bool put_checked(Config& config, int64_t value, const std::string& shown, std::string& error) const;
};

// Every key, in the order of config.toml.
const std::vector<ConfigKey>& config_keys();
const ConfigKey* config_key(std::string_view name);

// Entry n of the printer-port table, added as an empty word when missing.
Port& port_entry(Config& config, size_t n);
// Trailing empty words carry nothing: the table ends with its last port.
void trim_ports(Config& config);

// Changes one key from its text form, as `kfl14-sim set` takes it. Checks
// the value itself; check_config checks the whole.
bool set_config_value(Config& config, std::string_view key, std::string_view value, std::string& error);

}  // namespace sim
