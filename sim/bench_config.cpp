/*
 * Moves a bench's configuration between TOML text, single key and value pairs and a Config, and
 * checks that it describes a possible cartridge and PC. One table of Field records drives the
 * reading, writing, editing and help, carrying every value as an int64_t between the text and the
 * Config member. parse_config and set_config_value check one key at a time and change the caller's
 * Config only on success. Rules that tie keys together are left to check_config, which neither of
 * them calls.
 */
#include "sim/bench_config.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <sstream>

namespace sim {

namespace {

constexpr uint32_t kib = 1024;

// The largest mask ROM each mapper can address: MBC1 and MBC3 have 7 bank
// bits, MBC5 9, the Pocket Camera 6; without a mapper the cartridge shows
// 32 KB.
uint32_t mapper_rom_limit(Mapper mapper)
{
    switch (mapper) {
    case Mapper::none: return 32 * kib;
    case Mapper::mbc1: return 2048 * kib;
    case Mapper::mbc3: return 2048 * kib;
    case Mapper::mbc5: return 8192 * kib;
    case Mapper::camera: return 1024 * kib;
    // check_config deals with flash cartridges before it asks for a limit, so this 0 never serves
    // as a bound there.
    case Mapper::flash: return 0;
    }
    return 0;
}

// The unit a bad_page fault counts in: a Winbond page or a Macronix half page.
uint32_t program_unit(Flash flash)
{
    // Flash::none also gets 128; check_config refuses a bad_page without a flash chip before it
    // divides by this.
    return flash == Flash::win4 ? 256 : 128;
}

// Selects how a value is parsed, printed and described in errors. The last four kinds take a name
// in the text and hold the enumerator's number in the int64_t; a new kind needs a case in
// format_value, allowed_values, parse_config and set_config_value, and one that takes a name needs
// it in parse_name too.
enum class Kind : uint8_t { boolean, integer, size, flash, mapper, port_chip, timeout_clear };

// One key of the configuration. name is the full dotted key, such as port1.base, or a bare word
// for a top-level key. get and put are plain function pointers, so the lambdas in the table may
// capture nothing. put stores without a range check; put_checked compares with min and max first.
// hex affects only how numbers are shown, and settable is passed on by config_keys rather than
// consulted by the functions here.
struct Field {
    const char* name;
    const char* help;
    Kind kind;
    int64_t min;
    int64_t max;
    bool settable;
    bool hex;
    int64_t (*get)(const Config&);
    void (*put)(Config&, int64_t);
};

constexpr int64_t i32_min = std::numeric_limits<int32_t>::min();
constexpr int64_t i32_max = std::numeric_limits<int32_t>::max();
constexpr int64_t u32_max = std::numeric_limits<uint32_t>::max();
constexpr int64_t i64_min = std::numeric_limits<int64_t>::min();
constexpr int64_t i64_max = std::numeric_limits<int64_t>::max();
// A port decodes base to base + 4; the ECR sits at the ECP high base + 2.
constexpr int64_t port_base_max = 0xFFFB;
// Both limits end at the last 16-bit address: 0xFFFB + 4 and 0xFFFD + 2 are each 0xFFFF.
constexpr int64_t ecp_base_max = 0xFFFD;

// Entry n of the printer-port table, added as an empty word when missing.
Port& port_entry(Config& c, size_t n)
{
    while (c.ports.size() <= n) c.ports.push_back(Port{0, true, true});
    // The reference holds only until the vector grows again.
    return c.ports[n];
}

// Names a member of Port, so that the entries of both ports can share port_get and port_put
// instead of each having its own accessors.
enum PortKey { port_base, port_spp, port_epp, port_chip, port_ecp_base, port_irq, port_clear, port_sticky };

int64_t port_get(const Config& c, size_t n, PortKey what)
{
    // Reading a port beyond the table gives the values of an empty word and does not add one. The
    // defaults must match those in port_entry, or a port would read differently before and after
    // it is added.
    const Port p = n < c.ports.size() ? c.ports[n] : Port{0, true, true};
    switch (what) {
    case port_base: return p.base;
    case port_spp: return p.spp;
    case port_epp: return p.epp;
    case port_chip: return static_cast<int64_t>(p.chip);
    case port_ecp_base: return p.ecp_base;
    case port_irq: return p.irq;
    case port_clear: return static_cast<int64_t>(p.timeout_clear);
    case port_sticky: return p.timeout_sticky;
    }
    return 0;
}

void port_put(Config& c, size_t n, PortKey what, int64_t v)
{
    // Writing does extend the table. With no ports yet, a write to n = 1 first adds an empty word
    // for port1, so that port2 keeps its position. Callers run trim_ports afterwards to drop words
    // that stay empty at the end.
    Port& p = port_entry(c, n);
    switch (what) {
    case port_base: p.base = static_cast<uint16_t>(v); break;
    case port_spp: p.spp = v != 0; break;
    case port_epp: p.epp = v != 0; break;
    case port_chip: p.chip = static_cast<PortChip>(v); break;
    case port_ecp_base: p.ecp_base = static_cast<uint16_t>(v); break;
    case port_irq: p.irq = v != 0; break;
    case port_clear: p.timeout_clear = static_cast<TimeoutClear>(v); break;
    case port_sticky: p.timeout_sticky = v != 0; break;
    }
}

// Trailing empty words carry nothing: the table ends with its last port.
void trim_ports(Config& c)
{
    while (!c.ports.empty() && c.ports.back().base == 0) c.ports.pop_back();
}

// N is the port number as the user sees it, from 1, while the vector counts from 0. The literals
// join at compile time: N = 1 with NAME "base" gives "port1.base". N and KEY are replaced by the
// preprocessor, which is why the lambdas need no capture.
#define PORT_FIELD(N, KEY, NAME, HELP, KIND, MIN, MAX, HEX)                                       \
    Field{"port" #N "." NAME, HELP, KIND, MIN, MAX, true, HEX,                                      \
          [](const Config& c) { return port_get(c, N - 1, KEY); },                                  \
          [](Config& c, int64_t v) { port_put(c, N - 1, KEY, v); }}

// The order of the entries is the order in which format_config writes the keys of a port.
#define PORT_FIELDS(N)                                                                              \
    PORT_FIELD(N, port_base, "base", "base address of BIOS printer-port word " #N " (0: an empty word)", \
               Kind::integer, 0, port_base_max, true),                                             \
        PORT_FIELD(N, port_spp, "spp", "software-driven cycles on data, status and control work",  \
                   Kind::boolean, 0, 1, false),                                                    \
        PORT_FIELD(N, port_epp, "epp",                                                              \
                   "EPP is enabled in the BIOS set-up (false: the chip works as an spp chip)",     \
                   Kind::boolean, 0, 1, false),                                                    \
        PORT_FIELD(N, port_chip, "chip",                                                            \
                   "port chip: spp (no EPP), epp (EPP registers) or ecp-epp (EPP registers "       \
                   "enabled by the ECR's mode)",                                                   \
                   Kind::port_chip, 0, 2, false),                                                  \
        PORT_FIELD(N, port_ecp_base, "ecp_base", "ECP high base, the ECR at +2 (0: base + 0x400)", \
                   Kind::integer, 0, ecp_base_max, true),                                          \
        PORT_FIELD(N, port_irq, "irq", "the kernel drives the port with an interrupt",             \
                   Kind::boolean, 0, 1, false),                                                    \
        PORT_FIELD(N, port_clear, "timeout_clear",                                                  \
                   "what clears the EPP time-out flag: read (a status read), write1 or write0 "    \
                   "(that value written to status bit 0)",                                         \
                   Kind::timeout_clear, 0, 2, false),                                              \
        PORT_FIELD(N, port_sticky, "timeout_sticky",                                                \
                   "a set EPP time-out flag stops every EPP cycle until it is cleared",            \
                   Kind::boolean, 0, 1, false)

// NAME serves both as the text of the key and as the member of Faults, so the two spellings cannot
// drift apart. Renaming the member also renames the key in the files.
#define FAULT_BOOL(NAME, HELP)                                                                      \
    Field{"faults." #NAME, HELP, Kind::boolean, 0, 1, true, false,                                  \
          [](const Config& c) -> int64_t { return c.faults.NAME; },                                 \
          [](Config& c, int64_t v) { c.faults.NAME = v != 0; }}

// MIN and MAX must lie within TYPE: put casts without a check, and the range test before it is all
// that keeps a value from being cut.
#define FAULT_INT(NAME, TYPE, MIN, MAX, HELP)                                                       \
    Field{"faults." #NAME, HELP, Kind::integer, MIN, MAX, true, false,                              \
          [](const Config& c) -> int64_t { return c.faults.NAME; },                                 \
          [](Config& c, int64_t v) { c.faults.NAME = static_cast<TYPE>(v); }}

// The order matters to format_config, which starts a new table header whenever the part before the
// dot changes. Top-level keys must come first, because in TOML a bare key after a header belongs
// to that table, and the keys of one table must stay together, because a table may not be opened
// twice. For the kinds that take a name, min and max are not consulted: parse_name accepts only
// known names.
const Field fields[] = {
    {"card_port", "position of the card's port in the printer-port table (1 or 2); 0: no card",
     Kind::integer, 0, 2, true, false, [](const Config& c) -> int64_t { return c.card_port; },
     [](Config& c, int64_t v) { c.card_port = static_cast<unsigned>(v); }},
    {"flash", "flash chip: win4 (Winbond 4-Mbit, 512 KB), mx16 (Macronix 16-Mbit, 2 MB) or none (a mask ROM)",
     Kind::flash, 0, 2, false, false, [](const Config& c) -> int64_t { return static_cast<int64_t>(c.flash); },
     [](Config& c, int64_t v) { c.flash = static_cast<Flash>(v); }},
    {"mapper", "flash on a flash cartridge; none, mbc1, mbc3, mbc5 or camera with a mask ROM",
     Kind::mapper, 0, 5, true, false, [](const Config& c) -> int64_t { return static_cast<int64_t>(c.mapper); },
     [](Config& c, int64_t v) { c.mapper = static_cast<Mapper>(v); }},
    {"rom_size", "bytes of rom.bin: the flash chip's capacity, or the mask ROM's size", Kind::size, 0,
     u32_max, false, false, [](const Config& c) -> int64_t { return c.rom_size; },
     [](Config& c, int64_t v) { c.rom_size = static_cast<uint32_t>(v); }},
    {"sram_size", "bytes of sram.bin: 0, 8192, 32768 or 131072, no more than the mapper reaches", Kind::size, 0, u32_max, false, false,
     [](const Config& c) -> int64_t { return c.sram_size; },
     [](Config& c, int64_t v) { c.sram_size = static_cast<uint32_t>(v); }},
    {"program_busy_reads", "reads for which a page program stays busy", Kind::integer, 0, u32_max, true,
     false, [](const Config& c) -> int64_t { return c.program_busy_reads; },
     [](Config& c, int64_t v) { c.program_busy_reads = static_cast<uint32_t>(v); }},
    {"erase_busy_reads", "reads for which a chip erase stays busy", Kind::integer, 0, u32_max, true, false,
     [](const Config& c) -> int64_t { return c.erase_busy_reads; },
     [](Config& c, int64_t v) { c.erase_busy_reads = static_cast<uint32_t>(v); }},
    PORT_FIELDS(1),
    PORT_FIELDS(2),
    FAULT_INT(bad_page, int64_t, i64_min, i64_max,
              "programming unit (Winbond 256-byte page, Macronix 128-byte half page; flash address / unit "
              "size) that reads back wrong; -1: none"),
    FAULT_INT(bad_page_attempts, int32_t, i32_min, i32_max,
              "programming attempts on bad_page that read back wrong; negative: every attempt"),
    FAULT_BOOL(mx_program_fail, "the Macronix status register reports a program failure"),
    FAULT_BOOL(mx_erase_fail, "the Macronix status register reports an erase failure"),
    FAULT_BOOL(busy_forever, "a program or erase operation, once started, never completes"),
    FAULT_BOOL(da_without_46, "the Winbond chip answers 0xDA at address 0, but not 0x46 at address 1"),
    FAULT_INT(flaky_rom_byte, int64_t, i64_min, i64_max,
              "ROM or flash byte offset that reads differently on alternate reads; -1: none"),
    FAULT_BOOL(sram_bank_stuck, "the SRAM bank register never switches: every bank is bank 0"),
    FAULT_INT(card_dies_after, int64_t, i64_min, i64_max,
              "port accesses after which the card stops answering; -1: never"),
};

#undef PORT_FIELDS
#undef PORT_FIELD
#undef FAULT_BOOL
#undef FAULT_INT

// The match is exact, case included. The pointer leads into the static table, so it never dangles.
const Field* find_field(std::string_view name)
{
    for (const Field& f : fields)
        if (name == f.name) return &f;
    return nullptr;
}

std::string_view table_of(std::string_view name)
{
    // port1.base gives port1; a top-level key such as flash gives an empty view, which stands for
    // the top level in the functions below.
    size_t dot = name.find('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(0, dot);
}

// The keys of one table, for "unknown key" messages.
std::string keys_of_table(std::string_view table)
{
    // An empty table name lists the top-level keys. An unknown one gives an empty string, and
    // parse_config relies on that to tell a known table from an unknown one.
    std::string list;
    for (const Field& f : fields) {
        if (table_of(f.name) != table) continue;
        if (!list.empty()) list += ", ";
        list += f.name;
    }
    return list;
}

std::string format_value(const Field& f, int64_t v)
{
    // The values are streamed through toml++, which adds the quotes and escapes, so the result can
    // be pasted after the equals sign and read back by parse_config.
    std::ostringstream os;
    switch (f.kind) {
    case Kind::boolean: os << toml::value<bool>{v != 0}; break;
    case Kind::flash: os << toml::value<std::string>{std::string(flash_name(static_cast<Flash>(v)))}; break;
    case Kind::mapper: os << toml::value<std::string>{std::string(mapper_name(static_cast<Mapper>(v)))}; break;
    case Kind::port_chip:
        os << toml::value<std::string>{std::string(port_chip_kind(static_cast<PortChip>(v)).name)};
        break;
    case Kind::timeout_clear:
        os << toml::value<std::string>{std::string(timeout_clear_name(static_cast<TimeoutClear>(v)))};
        break;
    case Kind::integer:
    case Kind::size: {
        toml::value<int64_t> number{v};
        // 888 comes out as 0x378. Zero stays a plain 0, and negative values stay decimal because
        // TOML has no negative hexadecimal.
        if (f.hex && v > 0) number.flags(toml::value_flags::format_as_hexadecimal);
        os << number;
        break;
    }
    }
    return os.str();
}

std::string allowed_values(const Field& f)
{
    switch (f.kind) {
    case Kind::boolean: return "true or false";
    case Kind::flash: return "win4, mx16 or none";
    case Kind::mapper: return "flash, none, mbc1, mbc3, mbc5 or camera";
    case Kind::port_chip: return "spp, epp or ecp-epp";
    case Kind::timeout_clear: return "read, write1 or write0";
    case Kind::integer:
    case Kind::size: {
        // The longest text is two 20-character decimals with " to " between them, 44 characters,
        // so 96 is ample.
        char text[96];
        if (f.hex)
            std::snprintf(text, sizeof text, "0x%llX to 0x%llX", static_cast<unsigned long long>(f.min),
                          static_cast<unsigned long long>(f.max));
        else
            std::snprintf(text, sizeof text, "%lld to %lld", static_cast<long long>(f.min),
                          static_cast<long long>(f.max));
        return text;
    }
    }
    return {};
}

// The value of a key that takes a name.
std::optional<int64_t> parse_name(const Field& f, std::string_view text)
{
    // The four parsers return optionals of different enum types; this brings them to one type and
    // keeps the empty case empty.
    auto number = [](auto v) -> std::optional<int64_t> {
        if (!v) return std::nullopt;
        return static_cast<int64_t>(*v);
    };
    switch (f.kind) {
    case Kind::flash: return number(parse_flash(text));
    case Kind::mapper: return number(parse_mapper(text));
    case Kind::port_chip: return number(parse_port_chip(text));
    case Kind::timeout_clear: return number(parse_timeout_clear(text));
    // Booleans, integers and sizes take no name; the callers handle them before coming here.
    default: return std::nullopt;
    }
}

std::string hex16(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Stores a value that has the right type; checks the range.
bool put_checked(const Field& f, Config& config, int64_t v, const std::string& shown, std::string& error)
{
    // shown is the value as text, so the message keeps the form the user wrote: 0x10000 is not
    // turned into 65536. The message names the key but no file; parse_config puts its source in
    // front. A refused value leaves config as it was.
    if (v < f.min || v > f.max) {
        error = std::string(f.name) + " = " + shown + " is out of range: use " + allowed_values(f);
        return false;
    }
    f.put(config, v);
    return true;
}

}  // namespace

uint32_t flash_capacity(Flash flash)
{
    // check_config demands exactly this many bytes of rom_size on a flash cartridge. 0 means that
    // there is no chip.
    switch (flash) {
    case Flash::win4: return 512 * kib;
    case Flash::mx16: return 2048 * kib;
    case Flash::none: return 0;
    }
    return 0;
}

std::string_view flash_name(Flash flash)
{
    switch (flash) {
    case Flash::none: return "none";
    case Flash::win4: return "win4";
    case Flash::mx16: return "mx16";
    }
    // Reached only by a number outside the enum. parse_flash compares just the listed chips, so
    // the question mark is never accepted as input.
    return "?";
}

std::string_view mapper_name(Mapper mapper)
{
    switch (mapper) {
    case Mapper::flash: return "flash";
    case Mapper::none: return "none";
    case Mapper::mbc1: return "mbc1";
    case Mapper::mbc3: return "mbc3";
    case Mapper::mbc5: return "mbc5";
    case Mapper::camera: return "camera";
    }
    return "?";
}

std::optional<Flash> parse_flash(std::string_view text)
{
    // Searches by way of flash_name, so each spelling exists once. A new chip has to join this
    // list as well as the switch, or it could be written to a file and not read back.
    for (Flash f : {Flash::none, Flash::win4, Flash::mx16})
        if (text == flash_name(f)) return f;
    return std::nullopt;
}

std::optional<Mapper> parse_mapper(std::string_view text)
{
    // Works like parse_flash: the list must name every mapper that mapper_name can write.
    for (Mapper m : {Mapper::flash, Mapper::none, Mapper::mbc1, Mapper::mbc3, Mapper::mbc5, Mapper::camera})
        if (text == mapper_name(m)) return m;
    return std::nullopt;
}

std::optional<int64_t> parse_number(std::string_view text)
{
    // The sign comes off before the prefix is looked for, so that -0x10 is read as -16. A minus
    // sign with nothing after it leaves empty text and is refused below.
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    // Held unsigned because the lowest int64_t has the magnitude 2^63, one more than the highest.
    // An unsigned from_chars also takes no sign of its own, so --5 fails.
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The second test refuses leftovers: for 12x, from_chars succeeds but stops at the x. Numbers
    // beyond 64 bits fail through ec.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    constexpr uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (!negative && magnitude > limit) return std::nullopt;
    if (negative && magnitude > limit + 1) return std::nullopt;
    // 2^63 does not fit in int64_t, so it cannot be converted first and negated after; that one
    // value is returned directly.
    if (negative) return magnitude == limit + 1 ? std::numeric_limits<int64_t>::min()
                                                : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

std::optional<uint32_t> parse_size(std::string_view text)
{
    // Stays 1 when there is no suffix, which is also how the code below knows whether a letter has
    // to come off.
    uint64_t unit = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) unit = kib;
    else if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) unit = kib * kib;
    if (unit != 1) text.remove_suffix(1);
    // A lone K is empty by now. Negative sizes stop here, which makes the cast to unsigned below
    // harmless.
    if (text.empty() || text.front() == '-') return std::nullopt;
    std::optional<int64_t> n = parse_number(text);
    if (!n) return std::nullopt;
    uint64_t bytes = static_cast<uint64_t>(*n);
    // Compared before multiplying, so that the product fits in 32 bits. With M the quotient is
    // 4095: 4095M passes and 4096M, exactly 2^32 bytes, is refused.
    if (bytes > std::numeric_limits<uint32_t>::max() / unit) return std::nullopt;
    return static_cast<uint32_t>(bytes * unit);
}

std::optional<Mapper> mapper_for_cart_type(uint8_t type)
{
    // Cartridge types outside the listed ranges give nullopt: 0x05, for one, falls between the
    // MBC1 and MBC3 ranges. Types that differ only in RAM or battery share a mapper here, so the
    // RAM size has to come from sram_from_header.
    if (type == 0x00 || type == 0x08 || type == 0x09) return Mapper::none;
    if (type >= 0x01 && type <= 0x03) return Mapper::mbc1;
    if (type >= 0x0F && type <= 0x13) return Mapper::mbc3;
    if (type >= 0x19 && type <= 0x1E) return Mapper::mbc5;
    if (type == 0xFC || type == 0x1F) return Mapper::camera;
    return std::nullopt;
}

uint32_t mapper_sram_limit(Mapper mapper, uint32_t rom_size)
{
    switch (mapper) {
    case Mapper::none: return 8 * kib;
    // MBC1 has one two-bit register that supplies either the upper ROM bank bits or the RAM bank.
    // From 1 MB of ROM on, the ROM needs those bits, which leaves a single 8 KB RAM bank; below
    // that they can select four, 32 KB.
    case Mapper::mbc1: return rom_size >= 1024 * kib ? 8 * kib : 32 * kib;
    case Mapper::mbc3: return 32 * kib;
    case Mapper::mbc5:
    case Mapper::camera:
    case Mapper::flash: return 128 * kib;
    }
    return 0;
}

std::optional<uint32_t> sram_from_header(Mapper mapper, uint8_t ram_code, std::string& note)
{
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", ram_code);
    // The camera is decided before the code is looked at, so even a code that names no size gives
    // 128 KB here.
    if (mapper == Mapper::camera) {
        note = "the Pocket Camera's";
        return 128 * kib;
    }
    // 0 and nullopt mean different things to the caller: 0 is a cartridge without RAM, nullopt a
    // header that does not tell. note is set on every path, also when there is no size.
    switch (ram_code) {
    case 0:
    case 2:
    case 3:
    case 4: {
        // Indexed by the code itself, so code 3 picks 32 KB. The entry at index 1 only fills the
        // gap, as code 1 has its own case.
        static constexpr uint32_t sizes[] = {0, 0, 8 * kib, 32 * kib, 128 * kib};
        note = std::string("from RAM size code ") + code;
        return sizes[ram_code];
    }
    case 1:
        note = std::string("RAM size code ") + code +
               " is unused, 2 KB on old carts, not a simulated size: taken as none, give --sram 8K for some";
        return 0;
    case 5:
        note = std::string("RAM size code ") + code +
               " is 64 KB, not a simulated size: rounded up to 128K";
        return 128 * kib;
    default:
        note = std::string("RAM size code ") + code + " names no size";
        return std::nullopt;
    }
}

std::string size_text(uint32_t bytes)
{
    // 32768 gives 32K and 1000 stays 1000. Zero is tested first because it divides evenly and
    // would come out as 0K.
    if (bytes != 0 && bytes % kib == 0) return std::to_string(bytes / kib) + "K";
    return std::to_string(bytes);
}

const std::vector<ConfigKey>& config_keys()
{
    // Built on the first call and kept, so the returned reference stays valid and later calls cost
    // nothing. The order is that of the field table.
    static const std::vector<ConfigKey> keys = [] {
        std::vector<ConfigKey> list;
        for (const Field& f : fields) list.push_back({f.name, f.help, f.kind == Kind::boolean, f.settable});
        return list;
    }();
    return keys;
}

std::string format_config(const Config& config, bool comments)
{
    std::string text;
    if (comments)
        text += "# A simulated kfl14 bench: the PC's printer ports, the Tolvar card and the\n"
                "# cartridge in it. Change a key with `kfl14-sim set DIR KEY VALUE`.\n"
                "# port1 and port2 are the two words of the BIOS printer-port table; a\n"
                "# table left out is an empty word.\n\n";
    // Starts empty, as table_of is for top-level keys, so those are written without a header.
    std::string_view table;
    for (const Field& f : fields) {
        std::string_view t = table_of(f.name);
        // The fifth character is the port's digit: port2 gives index 1 and is skipped when fewer
        // than two words exist. The test for "port" comes first, so the index is never taken on
        // the empty view of a top-level key. Leaving the table out reads back as the same
        // configuration, because parse_config takes a missing table as an empty word.
        if (t.starts_with("port") && static_cast<size_t>(t[4] - '1') >= config.ports.size()) continue;
        if (t != table) {
            table = t;
            text += "\n[";
            text += t;
            text += "]\n";
        }
        if (comments) {
            text += "# ";
            text += f.help;
            text += '\n';
        }
        // Drops the table name and its dot: port1.base under the header port1 is written as base.
        text += std::string_view(f.name).substr(t.empty() ? 0 : t.size() + 1);
        text += " = ";
        text += format_value(f, f.get(config));
        text += '\n';
    }
    return text;
}

bool parse_config(std::string_view text, const std::string& source, Config& config, std::string& error)
{
    toml::table root;
    try {
        // toml++ reports syntax errors by exception; it is caught here, so callers see the same
        // false and error text as for a wrong value.
        root = toml::parse(text, std::string_view(source));
    } catch (const toml::parse_error& e) {
        error = source + " line " + std::to_string(e.source().begin.line) + ": " +
                std::string(e.description()) + ": correct the file";
        return false;
    }

    // Keys missing from the file keep the defaults of Config. The ports are the exception: they
    // are cleared, so that only the tables in the file make words. Working in a separate object
    // keeps the caller's config whole when a later key fails.
    Config parsed;
    parsed.ports.clear();
    // Handles one key by its dotted name and stops the whole parse by returning false with error
    // set.
    auto visit = [&](const std::string& name, const toml::node& node) {
        const Field* f = find_field(name);
        if (!f) {
            std::string table(table_of(name));
            // A table nobody knows, such as one named port3, arrives with its bare name. Looked up
            // as a table it has no keys, which selects the message that lists the tables; an
            // unknown plain key instead gets the list of top-level keys.
            if (table.empty() && node.is_table()) table = name;
            std::string known = keys_of_table(table);
            error = source + ": unknown key " + name + ": " +
                    (known.empty() ? std::string("the tables are port1, port2 and faults")
                                   : "the keys here are " + known);
            return false;
        }
        auto bad_type = [&](const char* want) {
            error = source + ": " + name + " must be " + want + ": use " + allowed_values(*f);
            return false;
        };
        // The value in TOML form, quotes included, for the messages below.
        std::ostringstream shown;
        shown << toml::node_view<const toml::node>{node};
        switch (f->kind) {
        case Kind::boolean:
            if (!node.is_boolean()) return bad_type("true or false");
            f->put(parsed, *node.value<bool>() ? 1 : 0);
            return true;
        case Kind::integer:
        case Kind::size:
            // No conversion between types: 1.0 is not accepted for an integer, nor is a quoted
            // size such as "32K". Sizes with a suffix belong to set_config_value.
            if (!node.is_integer()) return bad_type("a number");
            if (!put_checked(*f, parsed, *node.value<int64_t>(), shown.str(), error)) {
                error = source + ": " + error;
                return false;
            }
            return true;
        case Kind::flash:
        case Kind::mapper:
        case Kind::port_chip:
        case Kind::timeout_clear: {
            // Once the type is confirmed, value<std::string>() cannot be empty, so it may be
            // dereferenced directly.
            if (!node.is_string()) return bad_type("a name in quotes");
            std::optional<int64_t> v = parse_name(*f, *node.value<std::string>());
            if (!v) {
                error = source + ": " + name + " = " + shown.str() + " is not allowed: use " + allowed_values(*f);
                return false;
            }
            f->put(parsed, *v);
            return true;
        }
        }
        return false;
    };

    for (auto&& [key, node] : root) {
        std::string name(key.str());
        // A known table is opened and its keys visited one by one; anything else, an unknown table
        // included, goes to visit whole and gets its error there.
        if (const toml::table* table = node.as_table(); table && !keys_of_table(name).empty()) {
            // Makes the word exist even if the table has no keys. For port2 without port1, it also
            // puts an empty word in front.
            if (name.starts_with("port")) port_entry(parsed, static_cast<size_t>(name[4] - '1'));
            for (auto&& [sub, value] : *table)
                if (!visit(name + "." + std::string(sub.str()), value)) return false;
        } else if (!visit(name, node)) {
            return false;
        }
    }
    // Waits until all keys are in, because a word counts as empty while its base has not been
    // read; trimming earlier could drop settings already stored.
    trim_ports(parsed);
    config = parsed;
    return true;
}

// Tests the rules that involve more than one key and reports the first one broken. The order is
// part of the logic: later checks count on the chip, mapper and ROM size agreeing, which the first
// block settles.
bool check_config(const Config& config, std::string& error)
{
    std::string rom_size = std::to_string(config.rom_size);
    if (config.flash != Flash::none) {
        if (config.mapper != Mapper::flash) {
            error = "mapper = \"" + std::string(mapper_name(config.mapper)) + "\" does not go with flash = \"" +
                    std::string(flash_name(config.flash)) +
                    "\": a flash cartridge has mapper = \"flash\" (mask-ROM mappers need flash = \"none\")";
            return false;
        }
        if (config.rom_size != flash_capacity(config.flash)) {
            error = "rom_size = " + rom_size + " does not match flash = \"" + std::string(flash_name(config.flash)) +
                    "\": the chip holds " + std::to_string(flash_capacity(config.flash)) + " bytes";
            return false;
        }
    } else {
        if (config.mapper == Mapper::flash) {
            error = "mapper = \"flash\" needs a flash chip: with flash = \"none\" use none, mbc1, mbc3, mbc5 or camera";
            return false;
        }
        uint32_t limit = mapper_rom_limit(config.mapper);
        // Subtracting 1 and masking clears the lowest set bit, which leaves zero only for a power
        // of two. 48 KB fails: 0xC000 & 0xBFFF is 0x8000. Zero would pass the mask, hence the
        // separate test.
        bool power_of_two = config.rom_size != 0 && (config.rom_size & (config.rom_size - 1)) == 0;
        if (!power_of_two || config.rom_size < 32 * kib || config.rom_size > limit) {
            error = "rom_size = " + rom_size + " is not allowed with mapper = \"" +
                    std::string(mapper_name(config.mapper)) + "\": a mask ROM holds 32 KB << n bytes, 32768 to " +
                    std::to_string(limit);
            return false;
        }
    }
    // 64 KB is refused even where the mapper could reach it; sram_from_header rounds such a
    // cartridge up to 128 KB.
    if (config.sram_size != 0 && config.sram_size != 8 * kib && config.sram_size != 32 * kib &&
        config.sram_size != 128 * kib) {
        error = "sram_size = " + std::to_string(config.sram_size) +
                " is not allowed: use 0, 8192 (8K), 32768 (32K) or 131072 (128K)";
        return false;
    }
    // The limit depends on the ROM size for MBC1: 32 KB of RAM passes with 512 KB of ROM and fails
    // with 1 MB.
    if (uint32_t limit = mapper_sram_limit(config.mapper, config.rom_size); config.sram_size > limit) {
        std::string reach;
        // Only words the reason; the decision is already made. The 128K cases cannot arise, since
        // no larger size gets past the check above.
        switch (config.mapper) {
        case Mapper::none: reach = "a cartridge without a mapper has 8K of RAM at most"; break;
        case Mapper::mbc1:
            reach = limit < 32 * kib ? "an MBC1 cartridge of 1 MB or more of ROM has 8K of RAM at most"
                                     : "MBC1 reaches 32K of RAM at most (4 banks)";
            break;
        case Mapper::mbc3: reach = "MBC3 reaches 32K of RAM at most (banks 0-3)"; break;
        case Mapper::mbc5:
        case Mapper::camera:
        case Mapper::flash: reach = "it reaches 128K of RAM at most (16 banks)"; break;
        }
        error = "sram_size = " + std::to_string(config.sram_size) + " is more than mapper = \"" +
                std::string(mapper_name(config.mapper)) + "\" reaches with rom_size = " + rom_size + ": " + reach +
                "; make the bench with --sram " + size_text(limit) + " or less";
        return false;
    }
    // Must come before the checks below, which compare just the first two words.
    if (config.ports.size() > 2) {
        error = "the printer-port table has " + std::to_string(config.ports.size()) +
                " entries: it holds at most 2 (port1 and port2)";
        return false;
    }
    for (size_t n = 0; n < config.ports.size(); ++n) {
        std::string name = "port" + std::to_string(n + 1) + ".base";
        // put_checked applies the same bound to values from text; this covers a Config filled in
        // directly.
        if (config.ports[n].base > port_base_max) {
            error = name + " = " + hex16(config.ports[n].base) + " is out of range: use 0x0 to 0xFFFB";
            return false;
        }
    }
    if (config.ports.size() == 2 && config.ports[0].base != 0 && config.ports[1].base != 0) {
        unsigned a = config.ports[0].base;
        unsigned b = config.ports[1].base;
        // The larger minus the smaller, as the values are unsigned. Bases 0x378 and 0x37C differ
        // by 4 and share address 0x37C, so they are refused; 0x37D would do.
        if ((a > b ? a - b : b - a) < 5) {
            error = "port2.base = " + hex16(b) + " overlaps port1 (" + hex16(a) + " to " + hex16(a + 4) +
                    "): a port takes 5 addresses, give the ports bases at least 5 apart";
            return false;
        }
    }
    for (size_t n = 0; n < config.ports.size(); ++n) {
        const Port& p = config.ports[n];
        // The rule concerns only ports in use whose chip has an ECR; for the others ecp_base has
        // no effect on this check.
        if (p.base == 0 || !port_chip_kind(p.chip).ecr) continue;
        // For base 0x378 without an ecp_base this is 0x378 + 0x400 + 2 = 0x77A.
        unsigned ecr = (p.ecp_base != 0 ? p.ecp_base : p.base + ecp_offset) + 2u;
        // The port itself is among those compared: with base 0x378, an ecp_base of 0x376 puts the
        // ECR on the port's own data register.
        for (const Port& other : config.ports)
            if (other.base != 0 && ecr >= other.base && ecr < other.base + 5u) {
                error = "port" + std::to_string(n + 1) + ".ecp_base puts the ECR at " + hex16(ecr) +
                        ", among the registers of the port at " + hex16(other.base) +
                        ": give an ECP high base whose + 2 lies outside every port, or 0 for base + 0x400";
                return false;
            }
    }
    if (config.card_port != 0) {
        // The size is tested first, so the index is valid when base is read. card_port counts from
        // 1, which is why 0 is free to mean no card.
        if (config.card_port > config.ports.size() || config.ports[config.card_port - 1].base == 0) {
            error = "card_port = " + std::to_string(config.card_port) +
                    " names an empty word of the printer-port table: set port" + std::to_string(config.card_port) +
                    ".base first, or use card_port = 0 for no card";
            return false;
        }
    }
    const Faults& faults = config.faults;
    // Every negative value means no bad page, not just -1.
    if (faults.bad_page >= 0) {
        if (config.flash == Flash::none) {
            error = "faults.bad_page = " + std::to_string(faults.bad_page) +
                    " needs a flash chip: use -1 with flash = \"none\"";
            return false;
        }
        // rom_size equals the chip's capacity by now. win4 has 524288 / 256 = 2048 units, numbered
        // 0 to 2047; mx16 has 2097152 / 128 = 16384.
        int64_t units = config.rom_size / program_unit(config.flash);
        if (faults.bad_page >= units) {
            error = "faults.bad_page = " + std::to_string(faults.bad_page) + " is beyond the chip: " +
                    std::string(flash_name(config.flash)) + " has " + std::to_string(units) + " units of " +
                    std::to_string(program_unit(config.flash)) + " bytes, use -1 to " + std::to_string(units - 1);
            return false;
        }
    }
    // Compared as int64_t: as unsigned, the -1 that turns the fault off would become a huge offset
    // and fail. This fault also works with a mask ROM, so no chip is asked for.
    if (faults.flaky_rom_byte >= static_cast<int64_t>(config.rom_size)) {
        error = "faults.flaky_rom_byte = " + std::to_string(faults.flaky_rom_byte) +
                " is beyond the ROM: use -1 to " + std::to_string(config.rom_size - 1);
        return false;
    }
    return true;
}

bool set_config_value(Config& config, std::string_view key, std::string_view value, std::string& error)
{
    const Field* f = find_field(key);
    if (!f) {
        std::string known;
        // Lists the keys of every table, since a mistyped key does not show which table was meant.
        for (const Field& k : fields) {
            if (!known.empty()) known += ", ";
            known += k.name;
        }
        error = "unknown key " + std::string(key) + ": the keys are " + known;
        return false;
    }
    std::string_view table = table_of(f->name);
    // Only base may add a word. Any other key would create one with base 0, which trim_ports
    // removes again below, so the setting would vanish while the call reported success.
    if (table.starts_with("port") && !std::string_view(f->name).ends_with(".base") &&
        static_cast<size_t>(table[4] - '1') >= config.ports.size()) {
        error = std::string(key) + ": " + std::string(table) + " is not in the printer-port table: set " +
                std::string(table) + ".base first";
        return false;
    }
    std::string shown(value);
    auto bad = [&] {
        error = std::string(f->name) + " = " + shown + " is not allowed: use " + allowed_values(*f);
        return false;
    };
    // All changes go to a copy, so each early return leaves the caller's config untouched.
    Config changed = config;
    switch (f->kind) {
    case Kind::boolean:
        // Only the exact lower-case words count, as in TOML; 1 or yes is refused.
        if (value != "true" && value != "false") return bad();
        f->put(changed, value == "true" ? 1 : 0);
        break;
    case Kind::integer: {
        std::optional<int64_t> v = parse_number(value);
        if (!v) return bad();
        if (!put_checked(*f, changed, *v, shown, error)) return false;
        break;
    }
    case Kind::size: {
        // The 32-bit result widens to int64_t without loss, so put_checked can compare it with the
        // field's limits.
        std::optional<uint32_t> v = parse_size(value);
        if (!v) return bad();
        if (!put_checked(*f, changed, *v, shown, error)) return false;
        break;
    }
    case Kind::flash:
    case Kind::mapper:
    case Kind::port_chip:
    case Kind::timeout_clear: {
        std::optional<int64_t> v = parse_name(*f, value);
        if (!v) return bad();
        f->put(changed, *v);
        break;
    }
    }
    // Setting port2.base to 0 removes the word along with its other settings; giving it a base
    // again starts from the defaults. An empty port1 stays as long as port2 has a base, so port2
    // keeps its place.
    trim_ports(changed);
    config = changed;
    return true;
}

}  // namespace sim
