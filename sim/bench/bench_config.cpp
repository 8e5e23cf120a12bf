/*
 * Turns a Config into config.toml text and back, with config_keys() driving both directions.
 * Writing walks the keys in their listed order, reads each from the Config and prints it as a TOML
 * value under its table's heading. Reading parses the text with toml++, looks each entry up by its
 * full dotted name and stores it in a fresh Config, which replaces the caller's only once the
 * whole text has been accepted. Values are checked one at a time here, so whether they fit
 * together is left to the caller to test.
 */
#include "sim/bench/bench_config.h"

#include <toml++/toml.h>

#include <sstream>

#include "sim/bench/config_keys.h"

namespace sim {

namespace {

using Kind = ConfigKey::Kind;

// The TOML table a key sits in: "faults" for "faults.bad_page", "" for the
// keys at the top.
std::string_view table_of(std::string_view name)
{
    // The view points into name, so it must not outlive the string it was cut from.
    size_t dot = name.find('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(0, dot);
}

// The keys of one table, for "unknown key" messages.
std::string keys_of_table(std::string_view table)
{
    // An empty result also means that there is no such table; parse_config tests for that.
    std::string list;
    for (const ConfigKey& key : config_keys()) {
        if (table_of(key.name) != table) continue;
        if (!list.empty()) list += ", ";
        list += key.name;
    }
    return list;
}

std::string format_value(const ConfigKey& key, int64_t v)
{
    std::ostringstream os;
    switch (key.kind) {
    case Kind::boolean: os << toml::value<bool>{v != 0}; break;
    case Kind::choice: {
        const ConfigKey::Choice* c = key.choice(v);
        os << toml::value<std::string>{c ? c->name : std::string("?")};
        break;
    }
    case Kind::integer:
    case Kind::size: {
        toml::value<int64_t> number{v};
        // TOML allows no sign on a hexadecimal number, so a negative value stays decimal.
        if (key.hex && v > 0) number.flags(toml::value_flags::format_as_hexadecimal);
        os << number;
        break;
    }
    }
    return os.str();
}

// Stores one value of config.toml, checking its type and range.
bool read_value(const ConfigKey& key, const toml::node& node, const std::string& source, Config& config,
                std::string& error)
{
    auto bad_type = [&](const char* want) {
        error = source + ": " + key.name + " must be " + want + ": use " + key.allowed();
        return false;
    };
    std::ostringstream shown;
    shown << toml::node_view<const toml::node>{node};
    switch (key.kind) {
    case Kind::boolean:
        if (!node.is_boolean()) return bad_type("true or false");
        key.put(config, *node.value<bool>() ? 1 : 0);
        return true;
    case Kind::integer:
    case Kind::size:
        // value<int64_t>() would also convert a float with no fraction, such as 2.0, so the node's
        // own type is tested first.
        if (!node.is_integer()) return bad_type("a number");
        if (!key.put_checked(config, *node.value<int64_t>(), shown.str(), error)) {
            error = source + ": " + error;
            return false;
        }
        return true;
    case Kind::choice: {
        if (!node.is_string()) return bad_type("a name in quotes");
        const ConfigKey::Choice* c = key.choice(*node.value<std::string>());
        if (!c) {
            error = source + ": " + key.name + " = " + shown.str() + " is not allowed: use " + key.allowed();
            return false;
        }
        key.put(config, c->value);
        return true;
    }
    }
    return false;
}

}  // namespace

std::string format_config(const Config& config, bool comments)
{
    std::string text;
    if (comments)
        text +=
            "# A simulated kfl14 bench: the PC's printer ports, the Tolvar card and the\n"
            "# cartridge in it. Change a key with `kfl14-sim set DIR KEY VALUE`.\n"
            "# port1 and port2 are the two words of the BIOS printer-port table; a\n"
            "# table left out is an empty word.\n\n";
    std::string_view table;
    // The keys of one table must stand together in config_keys(), and those at the top must come
    // first: a heading is printed at each change of table, and TOML refuses the same heading twice
    // and has no way back to the top.
    for (const ConfigKey& key : config_keys()) {
        std::string_view t = table_of(key.name);
        // The digit picks the port: "port2" gives index 1, so with one entry in config.ports its
        // keys are left out. Both tests come before the heading, so a table with no key to print
        // gets no heading.
        if (t.starts_with("port") && static_cast<size_t>(t[4] - '1') >= config.ports.size()) continue;
        if (key.omitted_at_default && key.get(config) == key.get(Config{})) continue;
        if (t != table) {
            table = t;
            text += "\n[";
            text += t;
            text += "]\n";
        }
        if (comments) {
            text += "# ";
            text += key.help;
            text += '\n';
        }
        // For "faults.bad_page" the table takes 6 characters and the dot one more, so the name is
        // cut at 7 and "bad_page" is printed.
        text += std::string_view(key.name).substr(t.empty() ? 0 : t.size() + 1);
        text += " = ";
        text += format_value(key, key.get(config));
        text += '\n';
    }
    return text;
}

bool parse_config(std::string_view text, const std::string& source, Config& config, std::string& error)
{
    toml::table root;
    try {
        root = toml::parse(text, std::string_view(source));
    } catch (const toml::parse_error& e) {
        error = source + " line " + std::to_string(e.source().begin.line) + ": " +
                std::string(e.description()) + ": correct the file";
        return false;
    }

    Config parsed;
    parsed.ports.clear();
    auto visit = [&](const std::string& name, const toml::node& node) {
        if (const ConfigKey* key = config_key(name)) return read_value(*key, node, source, parsed, error);
        std::string table(table_of(name));
        // An unknown table at the top is looked up under its own name; it has no keys, so the
        // message lists the tables instead.
        if (table.empty() && node.is_table()) table = name;
        std::string known = keys_of_table(table);
        error = source + ": unknown key " + name + ": " +
                (known.empty() ? std::string("the tables are port1, port2 and faults")
                               : "the keys here are " + known);
        return false;
    };

    for (auto&& [key, node] : root) {
        std::string name(key.str());
        if (const toml::table* table = node.as_table(); table && !keys_of_table(name).empty()) {
            // Done before the keys are read, so port_entry is called even for a port table with
            // nothing under it.
            if (name.starts_with("port")) port_entry(parsed, static_cast<size_t>(name[4] - '1'));
            for (auto&& [sub, value] : *table)
                if (!visit(name + "." + std::string(sub.str()), value)) return false;
        } else if (!visit(name, node)) {
            return false;
        }
    }
    trim_ports(parsed);
    config = parsed;
    return true;
}

}  // namespace sim
