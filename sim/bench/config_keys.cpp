/*
 * Builds a table of configuration keys once, on first use, and changes a Config through it from
 * text. Each row carries a getter and a setter that pass the field as an int64_t, so one path
 * serves booleans, numbers, enums and entries of the port table. A change looks the key up by
 * name, turns the text into a number as the row's kind asks, writes it to a copy of the Config and
 * copies that back only on success. The setters check nothing themselves: parsing, choice lookup
 * and range test have to come before them.
 */
#include "sim/bench/config_keys.h"

#include <cstdio>
#include <limits>

#include "sim/bench/text.h"
#include "sim/hardware/flash_kind.h"
#include "sim/hardware/mapper.h"
#include "sim/hardware/port_chip.h"
#include "sim/hardware/sram.h"

namespace sim {

namespace {

using Kind = ConfigKey::Kind;

// Held as int64_t, the type in which values are compared, so that u32_max stays positive beside a
// negative minimum.
constexpr int64_t i32_min = std::numeric_limits<int32_t>::min();
constexpr int64_t i32_max = std::numeric_limits<int32_t>::max();
constexpr int64_t u32_max = std::numeric_limits<uint32_t>::max();
constexpr int64_t i64_min = std::numeric_limits<int64_t>::min();
constexpr int64_t i64_max = std::numeric_limits<int64_t>::max();

// Where a key's value lives in sim::Config.
struct Access {
    // Fields of different types all travel as int64_t: a boolean as 0 or 1, an enum as its
    // underlying number.
    std::function<int64_t(const Config&)> get;
    std::function<void(Config&, int64_t)> put;
};

// Accessors for a field directly in Config. They keep only the pointer to member, so one key works
// on whichever Config is passed in, including the copy that set_config_value makes. put narrows
// with static_cast and would cut an oversized number silently, so the range has to be checked
// first.
template <typename T>
Access member(T Config::*field)
{
    return {[field](const Config& c) { return static_cast<int64_t>(c.*field); },
            [field](Config& c, int64_t v) { c.*field = static_cast<T>(v); }};
}

// Packs line and level into one number, line * 2 + level: "3=1" is 3 * 2 + 1 = 7, and the values
// run from 0 for "0=0" to 15 for "7=1". Since 0 is a real fault, none has to be -1.
std::vector<ConfigKey::Choice> stuck_line_choices()
{
    std::vector<ConfigKey::Choice> choices = {{"none", -1}};
    for (int64_t line = 0; line < 8; line++)
        for (int64_t level = 0; level < 2; level++)
            choices.push_back({std::to_string(line) + "=" + std::to_string(level), line * 2 + level});
    return choices;
}

// Each pair appears once, lower line first, as high starts at low + 1; "5,2" is therefore no
// choice. The value is low * 8 + high: "2,5" gives 21, which divides back into 21 / 8 = 2 and 21 %
// 8 = 5. The largest is 55, for "6,7".
std::vector<ConfigKey::Choice> shorted_lines_choices()
{
    std::vector<ConfigKey::Choice> choices = {{"none", -1}};
    for (int64_t low = 0; low < 8; low++)
        for (int64_t high = low + 1; high < 8; high++)
            choices.push_back({std::to_string(low) + "," + std::to_string(high), low * 8 + high});
    return choices;
}

// The same as member, one level down: the pointer is to a member of Faults and is applied to the
// Config's faults.
template <typename T>
Access fault(T Faults::*field)
{
    return {[field](const Config& c) { return static_cast<int64_t>(c.faults.*field); },
            [field](Config& c, int64_t v) { c.faults.*field = static_cast<T>(v); }};
}

// A word missing from the table reads as an empty word.
template <typename T>
Access port(size_t n, T Port::*field)
{
    // Reading leaves the table as it is, while writing goes through port_entry and so lengthens it
    // up to entry n. n counts from 0, though the key names count from 1.
    return {
        [n, field](const Config& c) {
            // This must be the same Port value as port_entry adds, or a key would read differently
            // before and after its entry is created.
            return static_cast<int64_t>(n < c.ports.size() ? c.ports[n].*field : Port{0, true, true}.*field);
        },
        [n, field](Config& c, int64_t v) { port_entry(c, n).*field = static_cast<T>(v); }};
}

std::string flash_help()
{
    std::vector<std::string> chips;
    for (const FlashKind& kind : flash_kinds())
        chips.push_back(std::string(kind.name) + " (" + flash_description(kind) + ")");
    return "flash chip: " + one_of(chips);
}

std::string mapper_help()
{
    std::vector<std::string> flash;
    std::vector<std::string> mask;
    // The conditional yields one of the two vectors itself, not a copy, so the name lands in the
    // list chosen by on_flash.
    for (const MapperKind& kind : mapper_kinds()) (kind.on_flash ? flash : mask).push_back(kind.name);
    return one_of(flash) + " on a flash cartridge; " + one_of(mask) + " with a mask ROM";
}

std::string sram_size_help()
{
    std::vector<std::string> sizes;
    for (uint32_t size : sram_sizes) sizes.push_back(std::to_string(size));
    std::string help = "bytes of sram.bin: " + one_of(sizes) + ", no more than the mapper reaches";
    for (const MapperKind& kind : mapper_kinds())
        if (kind.own_ram != 0)
            help += "; " + std::to_string(kind.own_ram) + " with " + kind.name + ", its own RAM";
    return help;
}

// Kinds that are not present() are left out. The key counts units, not bytes: with 128-byte units,
// flash address 0x300 lies in unit 768 / 128 = 6.
std::string bad_page_help()
{
    std::vector<std::string> units;
    for (const FlashKind& kind : flash_kinds())
        if (kind.present())
            units.push_back(std::string(kind.maker) + " " + std::to_string(kind.page_size) + "-byte " +
                            kind.unit);
    return "programming unit (" + joined(units, ", ") +
           "; flash address / unit size) that reads back wrong; -1: none";
}

std::vector<ConfigKey::Choice> flash_choices()
{
    std::vector<ConfigKey::Choice> list;
    for (const FlashKind& kind : flash_kinds()) list.push_back({kind.name, static_cast<int64_t>(kind.id)});
    return list;
}

std::vector<ConfigKey::Choice> mapper_choices()
{
    std::vector<ConfigKey::Choice> list;
    for (const MapperKind& kind : mapper_kinds()) list.push_back({kind.name, static_cast<int64_t>(kind.id)});
    return list;
}

std::vector<ConfigKey::Choice> port_chip_choices()
{
    std::vector<ConfigKey::Choice> list;
    for (const PortChipKind& kind : port_chip_kinds())
        list.push_back({std::string(kind.name), static_cast<int64_t>(kind.chip)});
    return list;
}

// IRQ 0 is the system timer, never a port's: 0 stands for none.
std::vector<ConfigKey::Choice> irq_choices()
{
    std::vector<ConfigKey::Choice> list{{"none", 0}};
    for (int64_t n = 1; n <= max_irq; ++n) list.push_back({std::to_string(n), n});
    return list;
}

std::vector<ConfigKey::Choice> epp_version_choices()
{
    std::vector<ConfigKey::Choice> list;
    for (EppVersion version : epp_versions)
        list.push_back({std::string(epp_version_name(version)), static_cast<int64_t>(version)});
    return list;
}

std::vector<ConfigKey::Choice> timeout_clear_choices()
{
    std::vector<ConfigKey::Choice> list;
    for (TimeoutClear clear : timeout_clears)
        list.push_back({std::string(timeout_clear_name(clear)), static_cast<int64_t>(clear)});
    return list;
}

// The order of the add calls is the order of the table, so a new key goes in where it should stand
// in config.toml. A row that gives no min or max keeps 0 and 1, which suits booleans; choice rows
// keep them too, though their values may lie outside.
std::vector<ConfigKey> make_keys()
{
    std::vector<ConfigKey> keys;
    // Taking the accessors as a separate argument makes every row name them; calling an empty
    // std::function would throw std::bad_function_call.
    auto add = [&keys](ConfigKey key, Access access) {
        key.get = std::move(access.get);
        key.put = std::move(access.put);
        keys.push_back(std::move(key));
    };
    add({.name = "card_port",
         .help = "position of the card's port in the printer-port table (1 or 2); 0: no card",
         .kind = Kind::integer,
         .max = max_ports},
        member(&Config::card_port));
    add({.name = "flash",
         .help = flash_help(),
         .kind = Kind::choice,
         .settable = false,
         .choices = flash_choices()},
        member(&Config::flash));
    add({.name = "mapper", .help = mapper_help(), .kind = Kind::choice, .choices = mapper_choices()},
        member(&Config::mapper));
    add({.name = "cartridge",
         .help = "whose model the cartridge's mapper, ROM and save RAM are: \"bench\", the bench's own, or "
                 "\"mgba\", the emulator mGBA's (run by kfl14-sim, the mapper from the ROM's cartridge type; "
                 "sram.bin then holds mGBA's save file)",
         .kind = Kind::choice,
         .settable = false,
         .omitted_at_default = true,
         .choices = {{"bench", static_cast<int64_t>(CartridgeModel::bench)},
                     {"mgba", static_cast<int64_t>(CartridgeModel::mgba)}}},
        member(&Config::cartridge));
    // u32_max is also the most parse_size can return, so in set_config_value a larger number
    // cannot get as far as the range test.
    add({.name = "rom_size",
         .help = "bytes of rom.bin: the flash chip's capacity, or the mask ROM's size",
         .kind = Kind::size,
         .max = u32_max,
         .settable = false},
        member(&Config::rom_size));
    add({.name = "sram_size",
         .help = sram_size_help(),
         .kind = Kind::size,
         .max = u32_max,
         .settable = false},
        member(&Config::sram_size));
    add({.name = "kernel_fifo",
         .help =
             "the kernel is built with CONFIG_PARPORT_PC_FIFO (Debian's is not): only then, and on a port with "
             "an interrupt, does it list an ECP+EPP chip with ECP",
         .kind = Kind::boolean},
        member(&Config::kernel_fifo));
    add({.name = "kernel_epp_ops",
         .help = "the kernel's EPP operations on an ecp-epp chip: ecpepp (the ECR switched to EPP mode round "
                 "each call) or plain (those of a pure EPP chip, which a 64-bit kernel can give such a chip: "
                 "ppdev's EPP cycles then reach nothing)",
         .kind = Kind::choice,
         .choices = {{"ecpepp", static_cast<int64_t>(EppOps::ecpepp)},
                     {"plain", static_cast<int64_t>(EppOps::plain)}}},
        member(&Config::kernel_epp_ops));
    add({.name = "kernel_load_probes",
         .help = "parport_pc is loaded at the start of each run through the kernel's models: its probes "
                 "(SPP, PS/2, EPP, IEEE 1284 daisy chain and device ID) reach the card first",
         .kind = Kind::boolean},
        member(&Config::kernel_load_probes));
    add({.name = "ppdev_claim_sleeper",
         .help = "seconds from the run's start during which another program sleeps in PPCLAIM holding "
                 "ppdev's lock, so that every ppdev call waits (0: none)",
         .kind = Kind::integer,
         .max = 3600},
        member(&Config::ppdev_claim_sleeper));
    add({.name = "card_epp_handshake",
         .help = "the card drives nWait in EPP cycles (false: every hardware EPP cycle ends in the port's "
                 "time-out, the data moved all the same, and the kernel's software EPP handshake never ends)",
         .kind = Kind::boolean},
        member(&Config::card_epp_handshake));
    add({.name = "program_busy_reads",
         .help = "reads for which a page program stays busy",
         .kind = Kind::integer,
         .max = u32_max},
        member(&Config::program_busy_reads));
    add({.name = "erase_busy_reads",
         .help = "reads for which a chip erase stays busy",
         .kind = Kind::integer,
         .max = u32_max},
        member(&Config::erase_busy_reads));
    // Every port up to max_ports gets its keys, whether or not a Config has such an entry. n
    // counts from 0 and word from 1, so n = 0 makes port1.base and its fellows. base is the key
    // that can create an entry; set_config_value refuses the others while the entry is missing.
    for (unsigned n = 0; n < max_ports; ++n) {
        std::string word = std::to_string(n + 1);
        add({.name = "port" + word + ".base",
             .help = "base address of BIOS printer-port word " + word + " (0: an empty word)",
             .kind = Kind::integer,
             .max = port_base_max,
             .hex = true},
            port(n, &Port::base));
        add({.name = "port" + word + ".spp",
             .help = "software-driven cycles on data, status and control work",
             .kind = Kind::boolean},
            port(n, &Port::spp));
        add({.name = "port" + word + ".epp",
             .help = "EPP is enabled in the BIOS set-up (false: the chip works as an spp chip)",
             .kind = Kind::boolean},
            port(n, &Port::epp));
        add({.name = "port" + word + ".chip",
             .help = "port chip: spp (no EPP), epp (EPP registers), ecp-epp (EPP registers enabled by the "
                     "ECR's mode), ps2 (no EPP, data lines that turn round) or ecp (an ECR and no EPP)",
             .kind = Kind::choice,
             .choices = port_chip_choices()},
            port(n, &Port::chip));
        add({.name = "port" + word + ".epp_version",
             .help =
                 "the chip's EPP version: 1.9 (turns the data lines round for a read cycle by itself) or 1.7 "
                 "(reads only with control bit 5 set; a write with it set drives nothing)",
             .kind = Kind::choice,
             .choices = epp_version_choices()},
            port(n, &Port::epp_version));
        add({.name = "port" + word + ".epp_wide",
             .help =
                 "a 32-bit access at the EPP data register reaches the card as four byte cycles (false: "
                 "only base+4 is decoded; the bytes at base+5..base+7 read 0xFF and are lost when written)",
             .kind = Kind::boolean},
            port(n, &Port::epp_wide));
        add({.name = "port" + word + ".holder",
             .help = "the other kernel driver on the port: none; lp-idle (lp loaded and idle: an exclusive "
                     "claim is refused, a shared one granted); lp-busy (lp printing: it lets go after "
                     "lp_busy_seconds); or lp (holds the port for ever)",
             .kind = Kind::choice,
             .choices = {{"none", static_cast<int64_t>(Holder::none)},
                         {"lp", static_cast<int64_t>(Holder::lp)},
                         {"lp-idle", static_cast<int64_t>(Holder::lp_idle)},
                         {"lp-busy", static_cast<int64_t>(Holder::lp_busy)}}},
            port(n, &Port::holder));
        add({.name = "port" + word + ".lp_busy_seconds",
             .help = "seconds from the run's start after which a busy lp (holder lp-busy) lets the port go",
             .kind = Kind::integer,
             .max = 3600},
            port(n, &Port::lp_busy_seconds));
        add({.name = "port" + word + ".pnp",
             .help = "found through Plug and Play with one I/O range: the kernel prints no ECP base "
                     "(base-addr \"888 0\") and knows of no ECR",
             .kind = Kind::boolean},
            port(n, &Port::pnp));
        add({.name = "port" + word + ".dma",
             .help = "the port has a DMA channel: with the kernel's FIFO in use it lists DMA",
             .kind = Kind::boolean},
            port(n, &Port::dma));
        // 0 is in range and means that the base is derived: with a port base of 0x378 the ECP base
        // is 0x378 + 0x400 = 0x778, and the ECR lies at 0x77A.
        add({.name = "port" + word + ".ecp_base",
             .help = "ECP high base, the ECR at +2 (0: base + 0x400)",
             .kind = Kind::integer,
             .max = ecp_base_max,
             .hex = true},
            port(n, &Port::ecp_base));
        add({.name = "port" + word + ".irq",
             .help = "the interrupt the kernel drives the port with (ISA ports get none unless it is "
                     "given to parport_pc), or none",
             .kind = Kind::choice,
             .choices = irq_choices()},
            port(n, &Port::irq));
        add({.name = "port" + word + ".timeout_clear",
             .help = "what clears the EPP time-out flag: read (a status read), write1 or write0 (that value "
                     "written to status bit 0)",
             .kind = Kind::choice,
             .choices = timeout_clear_choices()},
            port(n, &Port::timeout_clear));
        add({.name = "port" + word + ".timeout_sticky",
             .help = "a set EPP time-out flag stops every EPP cycle until it is cleared",
             .kind = Kind::boolean},
            port(n, &Port::timeout_sticky));
    }
    // The bounds are the whole of int64_t, so the range test refuses nothing here; whether the
    // chip has such a unit is not looked at when the key is set.
    add({.name = "faults.bad_page",
         .help = bad_page_help(),
         .kind = Kind::integer,
         .min = i64_min,
         .max = i64_max},
        fault(&Faults::bad_page));
    // Any negative number means every attempt, so the range reaches down to i32_min instead of
    // stopping at -1. Numbers beyond 32 bits are refused before fault casts them.
    add({.name = "faults.bad_page_attempts",
         .help = "programming attempts on bad_page that read back wrong; negative: every attempt",
         .kind = Kind::integer,
         .min = i32_min,
         .max = i32_max},
        fault(&Faults::bad_page_attempts));
    add({.name = "faults.mx_program_fail",
         .help = "the Macronix status register reports a program failure",
         .kind = Kind::boolean},
        fault(&Faults::mx_program_fail));
    add({.name = "faults.mx_erase_fail",
         .help = "the Macronix status register reports an erase failure",
         .kind = Kind::boolean},
        fault(&Faults::mx_erase_fail));
    add({.name = "faults.busy_forever",
         .help = "a program or erase operation, once started, never completes",
         .kind = Kind::boolean},
        fault(&Faults::busy_forever));
    add({.name = "faults.da_without_46",
         .help = "the Winbond chip answers 0xDA at address 0, but not 0x46 at address 1",
         .kind = Kind::boolean},
        fault(&Faults::da_without_46));
    add({.name = "faults.flaky_rom_byte",
         .help = "ROM or flash byte offset that reads differently on alternate reads; -1: none",
         .kind = Kind::integer,
         .min = i64_min,
         .max = i64_max},
        fault(&Faults::flaky_rom_byte));
    add({.name = "faults.flaky_rom_flips",
         .help = "wrong reads of flaky_rom_byte before it reads right for good; -1: it never settles",
         .kind = Kind::integer,
         .min = i64_min,
         .max = i64_max},
        fault(&Faults::flaky_rom_flips));
    add({.name = "faults.sram_bank_stuck",
         .help = "the SRAM bank register never switches: every bank is bank 0",
         .kind = Kind::boolean},
        fault(&Faults::sram_bank_stuck));
    add({.name = "faults.card_dies_after",
         .help = "port accesses after which the card stops answering; -1: never",
         .kind = Kind::integer,
         .min = i64_min,
         .max = i64_max},
        fault(&Faults::card_dies_after));
    add({.name = "faults.card_holds_nwait",
         .help = "the card hangs with nWait low: it answers no EPP strobe, and the kernel's software EPP "
                 "handshake waits its slow 40 ms for each",
         .kind = Kind::boolean},
        fault(&Faults::card_holds_nwait));
    add({.name = "faults.stuck_data_line",
         .help = "a data line of the cartridge's contacts stuck at a level, both ways: LINE=LEVEL (0=0 to "
                 "7=1), or none",
         .kind = Kind::choice,
         .choices = stuck_line_choices()},
        fault(&Faults::stuck_data_line));
    add({.name = "faults.open_address_line",
         .help = "an address line (0 to 15) that does not reach the cartridge, whose input then reads high; "
                 "-1: none",
         .kind = Kind::integer,
         .min = -1,
         .max = 15},
        fault(&Faults::open_address_line));
    add({.name = "faults.no_cartridge",
         .help = "no cartridge in the card: the data lines float and the card's pull-ups read 0xFF",
         .kind = Kind::boolean},
        fault(&Faults::no_cartridge));
    add({.name = "faults.shorted_data_lines",
         .help = "two data lines of the cartridge's contacts shorted together, both reading the line driven "
                 "low: LOW,HIGH (0,1 to 6,7), or none",
         .kind = Kind::choice,
         .choices = shorted_lines_choices()},
        fault(&Faults::shorted_data_lines));
    return keys;
}

}  // namespace

// The text completes the "use ..." of the error messages. It is made from the row itself, so it
// follows a change of min, max or choices.
std::string ConfigKey::allowed() const
{
    switch (kind) {
    case Kind::boolean: return "true or false";
    case Kind::choice: {
        std::vector<std::string> names;
        for (const Choice& c : choices) names.push_back(c.name);
        return one_of(names);
    }
    case Kind::integer:
    case Kind::size: {
        // The longest text is the full int64_t range in decimal, 20 + 4 + 19 = 43 characters,
        // which fits with room to spare.
        char text[96];
        // A negative min would print here as a huge unsigned number, so a hex key needs a min of 0
        // or more.
        if (hex)
            std::snprintf(text, sizeof text, "0x%llX to 0x%llX", static_cast<unsigned long long>(min),
                          static_cast<unsigned long long>(max));
        else
            std::snprintf(text, sizeof text, "%lld to %lld", static_cast<long long>(min),
                          static_cast<long long>(max));
        return text;
    }
    }
    return {};
}

// Matches the whole name, case included. The pointer leads into this key's own choices and is
// valid only as long as they are; nullptr means that the name is not allowed.
const ConfigKey::Choice* ConfigKey::choice(std::string_view text) const
{
    for (const Choice& c : choices)
        if (c.name == text) return &c;
    return nullptr;
}

// The way back from a stored number to its name. If two choices shared a value, the first would be
// found; nullptr tells that the number is not in the list.
const ConfigKey::Choice* ConfigKey::choice(int64_t value) const
{
    for (const Choice& c : choices)
        if (c.value == value) return &c;
    return nullptr;
}

// Both ends of the range are allowed. A value outside it leaves config alone and fills error, for
// example with "ppdev_claim_sleeper = 4000 is out of range: use 0 to 3600".
bool ConfigKey::put_checked(Config& config, int64_t value, const std::string& shown, std::string& error) const
{
    if (value < min || value > max) {
        error = name + " = " + shown + " is out of range: use " + allowed();
        return false;
    }
    put(config, value);
    return true;
}

// The static is built on the first call, and only once even if threads race for it. The vector is
// const from then on, so pointers to its keys stay valid until the program's statics are
// destroyed.
const std::vector<ConfigKey>& config_keys()
{
    static const std::vector<ConfigKey> keys = make_keys();
    return keys;
}

// A linear search for the exact name, nullptr when there is none. The pointer is into the static
// table, so the caller must not free it.
const ConfigKey* config_key(std::string_view name)
{
    for (const ConfigKey& key : config_keys())
        if (key.name == name) return &key;
    return nullptr;
}

// Fills the gap with empty words: for n = 1 on an empty table it adds two entries and returns the
// second. Adding may move the vector's storage, so references to ports taken earlier must not be
// used afterwards.
Port& port_entry(Config& config, size_t n)
{
    while (config.ports.size() <= n) config.ports.push_back(Port{0, true, true});
    return config.ports[n];
}

// Stops at the first entry from the back that has a base, so an empty word before a port stays and
// that port keeps its number. A dropped entry loses its other settings with it.
void trim_ports(Config& config)
{
    while (!config.ports.empty() && config.ports.back().base == 0) config.ports.pop_back();
}

// Returns false with error filled and config as it was, or true with config changed and error
// untouched.
bool set_config_value(Config& config, std::string_view name, std::string_view value, std::string& error)
{
    const ConfigKey* key = config_key(name);
    if (!key) {
        std::vector<std::string> names;
        for (const ConfigKey& k : config_keys()) names.push_back(k.name);
        error = "unknown key " + std::string(name) + ": the keys are " + joined(names, ", ");
        return false;
    }
    // The part before the dot; for a name without one, find gives npos and substr takes the whole
    // name.
    std::string_view table = std::string_view(key->name).substr(0, key->name.find('.'));
    // Without this test the setting could go to a new entry with base 0, which trim_ports then
    // drops, and it would vanish without a word. For port2.irq, table[4] is '2', which gives index
    // 1 and needs two entries. Only one digit is read, so port numbers have to stay below 10.
    if (table.starts_with("port") && !key->name.ends_with(".base") &&
        static_cast<size_t>(table[4] - '1') >= config.ports.size()) {
        error = std::string(name) + ": " + std::string(table) + " is not in the printer-port table: set " +
                std::string(table) + ".base first";
        return false;
    }
    std::string shown(value);
    auto bad = [&] {
        error = key->name + " = " + shown + " is not allowed: use " + key->allowed();
        return false;
    };
    // put may lengthen the port table and trim_ports may shorten it, so the work is done on a
    // copy; config changes only at the end, after every check has passed.
    Config changed = config;
    switch (key->kind) {
    case Kind::boolean:
        if (value != "true" && value != "false") return bad();
        key->put(changed, value == "true" ? 1 : 0);
        break;
    case Kind::integer: {
        // Text that does not parse is reported as not allowed, a number beyond the limits as out
        // of range.
        std::optional<int64_t> v = parse_number(value);
        if (!v) return bad();
        if (!key->put_checked(changed, *v, shown, error)) return false;
        break;
    }
    case Kind::size: {
        std::optional<uint32_t> v = parse_size(value);
        if (!v) return bad();
        if (!key->put_checked(changed, *v, shown, error)) return false;
        break;
    }
    case Kind::choice: {
        const ConfigKey::Choice* c = key->choice(value);
        if (!c) return bad();
        // put is called directly, because a value from the list could fail the range test: choice
        // keys keep the default max of 1, while "3=1" is stored as 7.
        key->put(changed, c->value);
        break;
    }
    }
    // Setting the last port's base to 0 removes that port, along with any empty words just before
    // it: if port1 is empty too, setting port2.base to 0 leaves an empty table.
    trim_ports(changed);
    config = changed;
    return true;
}

}  // namespace sim
