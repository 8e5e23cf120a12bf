// kfl14-sim: makes, shows and changes simulated benches, and writes Game Boy
// test images. kfl14 runs on a bench when KFL14_SIM names its directory.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/port_table.h"
#include "process/standard_descriptors.h"
#include "sim/bench/bench.h"
#include "sim/bench/bench_config.h"
#include "sim/bench/bench_swap.h"
#include "sim/bench/camera_album.h"
#include "sim/bench/cartridge_link.h"
#include "sim/bench/config_keys.h"
#include "sim/bench/text.h"
#include "sim/hardware/flash_kind.h"
#include "sim/hardware/mapper.h"
#include "sim/hardware/rtc.h"
#include "sim/hardware/sram.h"
#include "tools/sim_cartridge.h"
#include "tools/sim_dat.h"
#include "tools/sim_files.h"
#include "tools/sim_mkrom.h"
#include "tools/sim_serve.h"
#include "tools/sim_show.h"
#ifdef KFL14_HAVE_MGBA
#include "sim/mgba/mgba_cartridge.h"
#endif

namespace {

// Source of the defaults that the help texts name and that run_new falls back to for the flash
// chip.
const sim::Config defaults;

// These are the values the parser accepts for --port-chip; run_new relies on that check when it
// uses the parsed kind without testing it.
std::vector<std::string> port_chip_names()
{
    std::vector<std::string> names;
    for (const sim::PortChipKind& kind : sim::port_chip_kinds()) names.emplace_back(kind.name);
    return names;
}

std::vector<std::string> flash_names()
{
    std::vector<std::string> names;
    for (const sim::FlashKind& kind : sim::flash_kinds()) names.push_back(kind.name);
    return names;
}

// With on_flash true, the mappers that go with a flash chip; with false, those of a cartridge
// without one.
std::vector<std::string> mapper_names(bool on_flash)
{
    std::vector<std::string> names;
    for (const sim::MapperKind& kind : sim::mapper_kinds())
        if (kind.on_flash == on_flash) names.push_back(kind.name);
    return names;
}

// The parser checks --mapper against this whole list, so a known name passes there even when it
// does not go with the chosen chip.
std::vector<std::string> all_mapper_names()
{
    std::vector<std::string> names;
    for (const sim::MapperKind& kind : sim::mapper_kinds()) names.push_back(kind.name);
    return names;
}

std::vector<std::string> sram_size_names()
{
    std::vector<std::string> names;
    for (uint32_t size : sim::sram_sizes) names.push_back(sim::size_text(size));
    return names;
}

// swapping: for `swap`, whose default is the bench's own chip.
std::string flash_option_help(bool swapping)
{
    std::vector<std::string> choices;
    for (const sim::FlashKind& kind : sim::flash_kinds()) {
        // For `new` the default chip is marked in the list; for `swap` the text ends with the
        // bench's own chip as default instead. A kind that is not present(), such as none, gets
        // its description in brackets.
        std::string choice = kind.name;
        if (kind.id == defaults.flash && !swapping) choice += " (default)";
        if (!kind.present()) choice += " (" + sim::flash_description(kind) + ")";
        choices.push_back(choice);
    }
    return "flash chip: " + sim::one_of(choices) + (swapping ? "; default: the bench's" : "");
}

std::string mapper_option_help()
{
    return sim::one_of(mapper_names(true)) + " (the default with a chip); " +
           sim::one_of(mapper_names(false)) + " with --flash none (default: from the ROM's cartridge type)";
}

std::string hex_byte(uint8_t value)
{
    // "0x1B" for 27: four characters and the terminating zero fit the 8 bytes.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string padded(const char* name)
{
    std::string text = "  " + std::string(name);
    // Two spaces and the name filled up to ten columns: "none" gets four spaces after it. resize
    // also shortens, so a name of more than 8 characters would lose its end.
    text.resize(10, ' ');
    return text;
}

// The tables the choices of `new` come from.
std::string new_footer()
{
    // Built from the same tables that the option checks use, so a kind added to a table shows up
    // in the help without a change here.
    std::string text = "Flash chips (--flash):\n";
    for (const sim::FlashKind& kind : sim::flash_kinds()) {
        text += padded(kind.name);
        if (kind.present()) {
            char codes[32];
            std::snprintf(codes, sizeof codes, "codes %02x %02x", kind.manufacturer, kind.device);
            text += std::string(kind.part) + ", " + sim::flash_description(kind) + ": " +
                    std::to_string(kind.page_size) + "-byte pages, " + codes + "\n";
        } else {
            text += sim::flash_description(kind) + ", given with --rom\n";
        }
    }
    text += "Mappers (--mapper):\n";
    for (const sim::MapperKind& kind : sim::mapper_kinds()) {
        text += padded(kind.name) + kind.description;
        // A limit of 0 stands for none and is left out of the line.
        if (kind.rom_limit != 0) text += "; ROM up to " + sim::size_text(kind.rom_limit);
        // The SRAM limit is given just for mappers without RAM of their own. Where large_rom is
        // set, a second limit follows in brackets for ROMs of at least that size.
        if (kind.own_ram == 0) text += "; SRAM up to " + sim::size_text(kind.sram.limit);
        if (kind.large_rom != 0)
            text += " (" + sim::size_text(kind.large_rom_sram.limit) + " with " +
                    sim::size_text(kind.large_rom) + " of ROM or more)";
        if (!kind.cart_types.empty()) {
            text += "; cartridge types";
            for (uint8_t type : kind.cart_types) text += " " + hex_byte(type);
        }
        text += "\n";
    }
    return text;
}

// Prints the message and returns the exit status 1, so a command can end with `return fail(...)`.
// Usage errors found in main end with 2 instead.
int fail(const std::string& message)
{
    std::fprintf(stderr, "kfl14-sim: %s\n", message.c_str());
    return 1;
}

// The printer-port table as KFL14_PORTS gives it, read by the same parser:
// "0x378,0x278" or "378,278" (hexadecimal), a port's ECP high base after a
// colon ("0x378:0x778"). An empty text is an empty table.
bool parse_ports(const std::string& text, std::vector<sim::Port>& ports, std::string& error)
{
    // Cleared before the test for an empty text, so that --ports "" also removes the default port.
    ports.clear();
    if (text.empty()) return true;
    std::vector<NamedPort> named;
    if (!parse_port_list(text, named, error)) {
        const std::string variable = "KFL14_PORTS=";
        // The shared parser names the environment variable in its message; the user typed an
        // option, so each mention is rewritten. The loop ends because the replacement does not
        // contain the text searched for.
        for (size_t at; (at = error.find(variable)) != std::string::npos;)
            error.replace(at, variable.size(), "--ports ");
        error += ", or \"\" for none";
        return false;
    }
    // Only the two addresses come from the text; the other settings of a port start at their
    // defaults and are changed later by run_new.
    for (const NamedPort& port : named) {
        sim::Port entry;
        entry.base = port.base;
        entry.ecp_base = port.ecp_base;
        ports.push_back(entry);
    }
    return true;
}

// The option of `new` for a config key: "faults.mx_erase_fail" gives --mx-erase-fail.
std::string option_for(const std::string& key)
{
    // A key without a dot works too: find gives npos, npos + 1 wraps to 0 and the whole key is
    // kept, so "kernel_fifo" would become "--kernel-fifo".
    std::string name = key.substr(key.find('.') + 1);
    for (char& c : name)
        if (c == '_') c = '-';
    return "--" + name;
}

// Picks the config keys that main turns into options of their own, one each. Other keys can be
// reached through --set.
bool named_by_option(const sim::ConfigKey& key)
{
    return key.name.starts_with("faults.") || key.name.ends_with("_busy_reads");
}

// Options of `new` that set one key on every port of the table. A yes/no
// option gives a true/false key.
struct PortOption {
    const char* name;
    const char* key;  // after "portN."
    const char* help;
    // When true, the option takes yes or no and main stores "true" or "false" for the key;
    // otherwise the value is stored as typed.
    bool yes_no = false;
};

// main registers one option for each row, and run_new writes its value to "portN." plus the key
// for the ports in the table. A new row needs no other code, as long as its key is one that
// config_key knows.
const PortOption port_options[] = {
    {.name = "--port-irq",
     .key = "irq",
     .help = "interrupt of every port, N or none (the default, as the kernel gives ISA-probed ports)"},
    {.name = "--port-epp-wide",
     .key = "epp_wide",
     .help =
         "a 32-bit access at every port's EPP data register reaches the card as four byte cycles: yes (the "
         "default), or no (only base+4 is decoded)",
     .yes_no = true},
    {.name = "--port-holder",
     .key = "holder",
     .help = "a kernel driver that holds every port and never lets it go: lp (a printer driver printing), or "
             "none (the default)"},
    {.name = "--port-epp",
     .key = "epp_version",
     .help = "EPP version of every port's chip: 1.9 (the default) or 1.7 (EPP reads only with the data lines "
             "turned round, control bit 5)"},
};

std::vector<std::string> option_values(const PortOption& option)
{
    if (option.yes_no) return {"yes", "no"};
    std::vector<std::string> names;
    // Port 1 stands for every port here. The result of config_key is used without a null test, so
    // the key of each row must exist.
    for (const sim::ConfigKey::Choice& c : sim::config_key(std::string("port1.") + option.key)->choices)
        names.push_back(c.name);
    return names;
}

// Filled by the parser in main and then read by run_new. The callbacks in main hold references to
// it, so it must outlive the parse.
struct NewOptions {
    std::string dir;
    simtool::CartridgeOptions cartridge;  // no --flash: the default chip, or none for mGBA's
    std::string ports;
    // Tells --ports "" (an empty table) from no --ports at all, which keeps the default table; the
    // text is empty in both cases.
    bool ports_given = false;
    unsigned card_port = 0;
    // Needed because 0 is a real choice for the card's port: no card.
    bool card_port_given = false;
    bool no_epp = false;
    bool no_spp = false;
    std::string port_chip;                                         // empty: ecp-epp
    unsigned photos = 0;                                           // test photos in a Camera's SRAM
    std::string clock;                                             // the MBC3's clock, D:HH:MM:SS
    // Kept apart from values because the keys lack their "portN." prefix until run_new knows how
    // many ports there are.
    std::vector<std::pair<std::string, std::string>> port_values;  // port keys ("epp_version") for every port
    std::vector<std::pair<std::string, std::string>> values;       // config keys in the order given
};

// "D:HH:MM:SS", days 0-511.
std::optional<sim::RtcTime> parse_clock(const std::string& text)
{
    unsigned d = 0, h = 0, m = 0, s = 0;
    // Catches anything after the seconds: "3:07:15:00" converts four fields, "3:07:15:00x" five,
    // and only four is accepted.
    char end = 0;
    if (std::sscanf(text.c_str(), "%u:%u:%u:%u%c", &d, &h, &m, &s, &end) != 4) return std::nullopt;
    // The day count of an MBC3 has nine bits, hence 511.
    if (d > 511 || h > 23 || m > 59 || s > 59) return std::nullopt;
    return sim::RtcTime{.days = static_cast<uint16_t>(d),
                        .hours = static_cast<uint8_t>(h),
                        .minutes = static_cast<uint8_t>(m),
                        .seconds = static_cast<uint8_t>(s)};
}

// An mGBA save's clock trailer (after the RAM's ram_size bytes: the clock
// and its latched copy, five 32-bit words each, then the Unix time as 64
// bits, little-endian) set to read clock now. False when the save has none.
bool set_trailer_clock(std::vector<uint8_t>& save, size_t ram_size, const sim::RtcTime& clock)
{
    // 48 bytes are two clocks of five 4-byte words (40) and the 8-byte time. Any other length
    // means the save has no such trailer, and it is left unchanged.
    if (save.size() != ram_size + 48) return false;
    // The day count is split over two words: day 300 (0x12C) gives 0x2C in the fourth and bit 0
    // set in the fifth. The fifth also carries the halt flag (0x40) and the day carry (0x80).
    const uint32_t words[5] = {
        clock.seconds, clock.minutes, clock.hours, static_cast<uint32_t>(clock.days & 0xFF),
        static_cast<uint32_t>((clock.days >> 8 & 1) | (clock.halt ? 0x40 : 0) | (clock.carry ? 0x80 : 0))};
    // Writes the lowest byte first: 0x12C in 4 bytes is 2C 01 00 00.
    auto put = [&save](size_t at, uint64_t value, int bytes) {
        for (int n = 0; n < bytes; ++n)
            save[at + static_cast<size_t>(n)] = static_cast<uint8_t>(value >> (8 * n));
    };
    // The running clock and, 20 bytes on, its latched copy get the same words, so both read the
    // requested time.
    for (size_t n = 0; n < 5; ++n) {
        put(ram_size + 4 * n, words[n], 4);
        put(ram_size + 20 + 4 * n, words[n], 4);
    }
    // The stamp ties the words to this moment, so the clock counts from now and not from when the
    // blank save was made.
    put(ram_size + 40, static_cast<uint64_t>(std::time(nullptr)), 8);
    return true;
}

// The order of the steps decides which option wins: the cartridge and the port table come first,
// then settings for every port, the card's port, --no-epp and --no-spp, and last the single config
// keys. Nothing is created before all of them have been accepted, so these errors leave no bench
// behind.
int run_new(const NewOptions& o)
{
    sim::Config config;
    std::string error;
    simtool::CartridgeOptions cartridge = o.cartridge;
    // mGBA's cartridge is a mask ROM; any other, the default chip's.
    if (cartridge.flash.empty())
        cartridge.flash = cartridge.mgba ? "none" : sim::flash_kind(defaults.flash).name;
    // An SRAM size given as a config key, as in --set sram_size=..., is applied much later;
    // choose_cartridge has to know now that the size does not rest on --sram alone.
    for (const auto& [key, value] : o.values) cartridge.sram_given_elsewhere |= key == "sram_size";
    std::vector<uint8_t> image;
    simtool::CartridgeNotes notes;
    if (!simtool::choose_cartridge(cartridge, config, image, notes, error)) return fail(error);

    // Replaces the whole table, so it must come before the loops that change single ports.
    if (o.ports_given && !parse_ports(o.ports, config.ports, error)) return fail(error);
    // The parser has admitted only names from port_chip_kinds, so the result is used without a
    // test.
    if (!o.port_chip.empty())
        for (sim::Port& p : config.ports) p.chip = *sim::parse_port_chip(o.port_chip);
    // Config keys count ports from 1 and the vector from 0: index 0 is "port1". Entries with base
    // 0 hold no port and are passed over.
    for (const auto& [key, value] : o.port_values)
        for (size_t n = 0; n < config.ports.size(); ++n)
            if (config.ports[n].base != 0 &&
                !sim::set_config_value(config, "port" + std::to_string(n + 1) + "." + key, value, error))
                return fail(error);
    // Without --card-port the card sits on the first port if there is one; an empty table, or a
    // first entry with base 0, gives 0, no card.
    if (o.card_port_given)
        config.card_port = o.card_port;
    else
        config.card_port = !config.ports.empty() && config.ports[0].base != 0 ? 1 : 0;
    if (o.no_epp || o.no_spp) {
        // card_port counts from 1, so 0 and numbers beyond the table must be turned away before
        // card_port - 1 is used as an index.
        if (config.card_port == 0 || config.card_port > config.ports.size())
            return fail("--no-epp and --no-spp set the card's port, and this bench has no card");
        if (o.no_epp) config.ports[config.card_port - 1].epp = false;
        if (o.no_spp) config.ports[config.card_port - 1].spp = false;
    }
    // Applied last and in list order, so these override what the options above set, and of two
    // values for one key the later one stays.
    for (const auto& [key, value] : o.values)
        if (!sim::set_config_value(config, key, value, error)) return fail(error);

    std::optional<sim::RtcTime> clock;
    if (!o.clock.empty()) {
        // Looks at the finished config, after the keys above have been applied.
        if (config.mapper != sim::Mapper::mbc3)
            return fail("--clock " + o.clock +
                        " sets an MBC3's clock: give an MBC3 cartridge's ROM with --flash none --rom FILE "
                        "(kfl14-sim mkrom FILE --type 0x10 --ram 32K)");
        clock = parse_clock(o.clock);
        if (!clock)
            return fail(
                "--clock " + o.clock +
                ": give days 0-511, hours 0-23, minutes and seconds 0-59 as D:HH:MM:SS, as in 3:07:15:00");
    }
    // Stays empty unless mGBA's save or an album fills it.
    std::vector<uint8_t> sram;
    if (config.cartridge == sim::CartridgeModel::mgba) {
#ifdef KFL14_HAVE_MGBA
        if (o.photos != 0)
            return fail("--photos fills the bench's own Camera's SRAM: leave out --cartridge mgba");
        // mGBA's blank save, its RAM cleared as the bench's own starts, its
        // clock (if any) as mGBA starts it.
        std::unique_ptr<sim::MgbaCartridge> blank = sim::MgbaCartridge::open(image, {}, error);
        // Opened with an empty save first, because the length and layout of the save file come
        // from mGBA.
        if (!blank) return fail("--rom " + cartridge.rom + ": " + error);
        sram = blank->save_file();
        // Clears just the RAM part, so clock data behind it stays. The smaller of the two sizes is
        // used so that a save shorter than the RAM is not overrun.
        std::fill_n(sram.begin(), std::min(blank->ram_size(), sram.size()), uint8_t{0});
        if (clock && !set_trailer_clock(sram, blank->ram_size(), *clock))
            return fail("--clock " + o.clock + ": mGBA gives the cartridge of " + cartridge.rom +
                        " no clock: give the ROM of an MBC3 with timer (cartridge type 0x0F or 0x10)");
        blank.reset();
        // Opened a second time with the prepared save, so the cartridge handed to create_bench
        // starts from the cleared RAM and the chosen clock.
        std::unique_ptr<sim::MgbaCartridge> cart = sim::MgbaCartridge::open(image, sram, error);
        if (!cart) return fail("--rom " + cartridge.rom + ": " + error);
        // The clock argument is null here: --clock is already written into the trailer of the
        // save.
        if (!sim::create_bench(o.dir, config, image, error, sram, nullptr, cart.get())) return fail(error);
        std::printf("made the bench %s: %s, save file of %zu bytes\n", o.dir.c_str(),
                    simtool::describe_cartridge(config, cartridge, image.size(), notes).c_str(), sram.size());
        return 0;
#else
        return fail(
            "--cartridge mgba needs a kfl14-sim built with libmgba: install libmgba-dev and build again");
#endif
    }
    if (o.photos != 0) {
        // Tested on the final config, as the size can also come from a config key. The album is
        // written into a buffer of exactly this size.
        if (config.mapper != sim::Mapper::camera || config.sram_size != sim::camera_sram_size)
            return fail(
                "--photos fills a Pocket Camera's 128K SRAM: give the Camera's ROM with --flash none "
                "--rom FILE (kfl14-sim mkrom FILE --size 1M --type camera)");
        // The new bytes are zero, and write_camera_album works on the full-size buffer.
        sram.resize(config.sram_size);
        sim::write_camera_album(sram, o.photos);
    }

    // The clock goes along as a pointer, null when --clock was not given.
    if (!sim::create_bench(o.dir, config, image, error, sram, clock ? &*clock : nullptr)) return fail(error);
    std::printf("made the bench %s: %s%s\n", o.dir.c_str(),
                simtool::describe_cartridge(config, cartridge, image.size(), notes).c_str(),
                o.photos != 0 ? (", " + std::to_string(o.photos) + " test photos in the SRAM").c_str() : "");
    return 0;
}

// Reads the config, the saved state and the misuse notes before it prints anything, so a file that
// cannot be read gives an error and no half-finished listing.
int run_show(const std::string& dir)
{
    sim::Config config;
    std::string error;
    if (!sim::read_bench_config(dir, config, error)) return fail(error);
    std::string state;
    std::string misuse;
    // A missing state file is normal and gets a line of its own; only a failed read ends the
    // command.
    switch (sim::read_bench_text(dir, sim::bench_state_file, state, error)) {
    case sim::FileRead::ok: break;
    case sim::FileRead::missing: state = "(none: the card is as just powered on)\n"; break;
    case sim::FileRead::failed: return fail(error);
    }
    switch (sim::read_bench_text(dir, sim::bench_misuse_file, misuse, error)) {
    case sim::FileRead::ok: break;
    case sim::FileRead::missing: misuse = "none\n"; break;
    case sim::FileRead::failed: return fail(error);
    }
    std::printf("bench %s\n%s\n%s", dir.c_str(), simtool::bench_summary(dir, config).c_str(),
                sim::format_config(config, false).c_str());
    // The state of mGBA's cartridge is mGBA's own, tens of kilobytes: its size stands for it.
    const std::string other = "\ncartridge.other ";
    // The added newline lets the key match on the first line of the state too, and not in the
    // middle of a line. It also shifts positions by one, so at is where the key's first letter
    // stands in state itself.
    if (size_t at = ("\n" + state).find(other); at != std::string::npos) {
        // The value starts behind the key and its space: with the key at the very start, at is 0
        // and from is 16, the length of "cartridge.other ".
        const size_t from = at - 1 + other.size();
        // Without a newline after the value, find gives npos and the end of the state is used.
        const size_t end = std::min(state.find('\n', from), state.size());
        state.replace(from, end - from,
                      "(" + std::to_string((end - from) / 2) + " bytes of mGBA's cartridge state)");
    }
    std::printf("\n[state]\n%s", state.c_str());
    // Completes a last line that lacks its newline, so the next heading keeps its blank line.
    if (!state.empty() && state.back() != '\n') std::printf("\n");
    std::printf("\n[port lines]\n");
    for (size_t n = 0; n < config.ports.size(); ++n) {
        // The state counts ports from 0 and the config from 1: "port0.control" belongs to what is
        // printed as port1.
        std::string key = "\nport" + std::to_string(n) + ".control 0x";
        size_t at = ("\n" + state).find(key);
        if (config.ports[n].base == 0) continue;
        // Reads the hexadecimal digits right behind "0x"; the minus 1 takes back the newline added
        // for the search. A port without a saved line, as on a card just powered on, counts as 0.
        unsigned long control =
            at == std::string::npos ? 0 : std::strtoul(state.c_str() + at + key.size() - 1, nullptr, 16);
        std::printf("port%zu control %s\n", n + 1,
                    sim::control_lines_text(static_cast<uint8_t>(control)).c_str());
    }
    std::printf("\n[misuse in the last run]\n%s", misuse.c_str());
    return 0;
}

// `set DIR KEY VALUE`, or `set DIR KEY=VALUE...`.
int run_dat(const std::string& dir)
{
    std::string error;
    // An empty text is the sign of failure, with the reason in error.
    const std::string text = simtool::bench_dat(dir, error);
    if (text.empty()) return fail(error);
    std::fputs(text.c_str(), stdout);
    return 0;
}

// The first argument decides the form: with '=' in it every argument must be a pair, without it
// exactly one value must follow.
int run_set(const std::string& dir, const std::string& first, const std::vector<std::string>& rest)
{
    std::vector<std::pair<std::string, std::string>> values;
    if (first.find('=') == std::string::npos) {
        if (rest.size() != 1)
            return fail("set " + dir + " " + first +
                        ": give one value after the key (set DIR KEY VALUE), or "
                        "KEY=VALUE pairs (set DIR KEY=VALUE...)");
        values.emplace_back(first, rest[0]);
    } else {
        std::vector<std::string> items = {first};
        items.insert(items.end(), rest.begin(), rest.end());
        for (const std::string& item : items) {
            size_t eq = item.find('=');
            // The split is at the first '=', so a value may contain more of them: "a=b=c" sets a
            // to "b=c". An item that starts with '=' has no key and is refused.
            if (eq == std::string::npos || eq == 0)
                return fail("set " + dir + ": \"" + item +
                            "\" is not KEY=VALUE: give every change as KEY=VALUE");
            values.emplace_back(item.substr(0, eq), item.substr(eq + 1));
        }
    }
    std::string error;
    bool powered_off = false;
    // All pairs go in one call, and the lines below are printed only after it succeeded.
    if (!sim::set_bench_values(dir, values, error, &powered_off)) return fail(error);
    for (const auto& [key, value] : values) std::printf("%s = %s\n", key.c_str(), value.c_str());
    if (powered_off)
        std::printf("the card's saved state does not fit this change: it starts as just powered on\n");
    return 0;
}

struct SwapOptions {
    std::string dir;
    simtool::CartridgeOptions cartridge;
};

// What a command printed must have reached standard output (a full disk,
// /dev/full): otherwise the run fails, with one line that says so, even
// when the command itself succeeded.
int checked_output(int status)
{
    // Cleared so that reason holds an error of this flush and not one left from earlier.
    errno = 0;
    // Short output may still sit in the buffer, so a full disk can show up only here.
    const bool flushed = std::fflush(stdout) == 0;
    const int reason = errno;
    // ferror remembers a write that failed earlier in the run even when this last flush succeeds;
    // there is then no errno to report, and the message leaves the reason out.
    if (flushed && !std::ferror(stdout)) return status;
    std::fprintf(
        stderr,
        "kfl14-sim: standard output could not be written%s%s%s: the command's messages are lost; free "
        "space on its disk or send them elsewhere\n",
        flushed ? "" : " (", flushed ? "" : std::strerror(reason), flushed ? "" : ")");
    // A command that failed by itself keeps its own status.
    return status == 0 ? 1 : status;
}

int run_swap(const SwapOptions& o)
{
    sim::Config config;
    std::string error;
    // A config that cannot be read is no error yet: a swap that was stopped may have to be ended
    // first, and the read below reports what is still wrong.
    if (sim::read_bench_config(o.dir, config, error) && config.cartridge == sim::CartridgeModel::mgba)
        return fail("the bench " + o.dir +
                    " holds mGBA's cartridge, whose save file is mGBA's: make a new bench "
                    "for another cartridge (kfl14-sim new DIR ...)");
    // The bench's own chip and SRAM are the ones a stopped swap meant.
    if (!sim::end_stopped_swap(o.dir, error)) return fail(error);
    // Read again, so that the chip and SRAM size used below are those after a stopped swap was
    // ended.
    if (!sim::read_bench_config(o.dir, config, error)) return fail(error);
    // Another cartridge of the same kind keeps the chip and the SRAM size.
    simtool::CartridgeOptions cartridge = o.cartridge;
    const sim::FlashKind& flash = sim::flash_kind(config.flash);
    if (cartridge.flash.empty()) cartridge.flash = flash.name;
    // The size is carried over only when the chip is the bench's own and really present. With
    // another chip, or with none, it stays empty for choose_cartridge to settle.
    if (cartridge.sram.empty() && flash.present() && cartridge.flash == flash.name)
        cartridge.sram = sim::size_text(config.sram_size);
    std::vector<uint8_t> image;
    simtool::CartridgeNotes notes;
    if (!simtool::choose_cartridge(cartridge, config, image, notes, error)) return fail(error);
    // The first step that changes the bench on behalf of this swap; an unsuitable ROM or mapper
    // has been refused by then.
    if (!sim::swap_cartridge(o.dir, config, image, error)) return fail(error);
    std::printf(
        "the bench %s holds another cartridge: %s; its SRAM is blank and the card starts as just powered "
        "on\n",
        o.dir.c_str(), simtool::describe_cartridge(config, cartridge, image.size(), notes).c_str());
    return 0;
}

int run_reset(const std::string& dir, bool faults)
{
    std::string error;
    // The faults are cleared first; if that fails, the command ends and the card is not reset.
    if (faults && !sim::set_bench_values(dir, simtool::cleared_faults(), error)) return fail(error);
    if (!sim::reset_bench(dir, error)) return fail(error);
    std::printf(
        "the card of the bench %s was switched off and on: the next run finds it and the cartridge as just "
        "powered on%s\n",
        dir.c_str(), faults ? ", with no fault set" : "");
    return 0;
}

// Subcommands by name; used before the parser, which would take an unknown
// one for a stray argument.
bool is_subcommand(const CLI::App& app, const std::string& name)
{
    // With an empty filter CLI11 returns every subcommand; the call without an argument, used
    // after the parse in main, returns only those found on the command line.
    for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() == name) return true;
    return false;
}

// The options that describe a cartridge, for `new` and `swap`.
void add_cartridge_options(CLI::App* command, simtool::CartridgeOptions& cartridge, bool swapping)
{
    // The options are bound to the fields of cartridge by reference and written during the parse,
    // so the object must live until then.
    command->add_option("--flash", cartridge.flash, flash_option_help(swapping))
        ->check(CLI::IsMember(flash_names()));
    command->add_option("--mapper", cartridge.mapper, mapper_option_help())
        ->check(CLI::IsMember(all_mapper_names()));
    command->add_option("--rom", cartridge.rom,
                        "image copied to the start of the erased flash, or the mask ROM");
    command->add_option("--sram", cartridge.sram,
                        "SRAM size: " + sim::one_of(sram_size_names()) +
                            ", as far as the mapper reaches (default: " + sim::size_text(defaults.sram_size) +
                            " with flash" + (swapping ? " (the bench's with its own chip)" : "") +
                            ", from the ROM's header with --flash none)");
}

}  // namespace

int main(int argc, char** argv)
{
    open_standard_descriptors();
    // Not for users: a run on a bench with mGBA's cartridge starts it.
    if (argc == 3 && std::string(argv[1]) == sim::cartridge_server_command)
        return simtool::serve_cartridge(argv[2]);
    CLI::App app{
        "kfl14-sim: simulated benches for kfl14 (run kfl14 with KFL14_SIM=DIR) and Game Boy test images",
        "kfl14-sim"};
    // Exactly one subcommand must be given; the final else of the dispatch below relies on it.
    app.require_subcommand(1);
    app.set_version_flag("--version", "kfl14-sim " KFL14_VERSION);

    NewOptions made;
    CLI::App* make = app.add_subcommand("new", "make a bench in DIR (a new or empty directory)");
    make->add_option("DIR", made.dir, "bench directory")->required();
    make->footer(new_footer());
    add_cartridge_options(make, made.cartridge, false);
    // The check lets only the two names through, so anything but mgba here means bench.
    make->add_option_function<std::string>(
            "--cartridge", [&made](const std::string& v) { made.cartridge.mgba = v == "mgba"; },
            "whose model the cartridge is: bench (the default), or mgba, the emulator mGBA's, its mapper and "
            "save from the header of --rom (no --flash, --mapper or --sram)")
        ->check(CLI::IsMember({"bench", "mgba"}));
    // The handle is kept for two later uses: to see whether the option was given, and to let its
    // empty value pass.
    CLI::Option* ports_option = make->add_option(
        "--ports", made.ports,
        "printer-port table as KFL14_PORTS gives it: one or two hexadecimal bases such as 0x378,0x278 or 378,278, "
        "each with its ECP high base after a colon where it is not base + 0x400 (0xd010:0xd000); \"\" for none "
        "(default 0x378)");
    CLI::Option* card_port_option = make->add_option(
        "--card-port", made.card_port, "position of the card's port in the table; 0: no card (default 1)");
    make->add_option(
            "--port-chip", made.port_chip,
            "chip of every port: spp (no EPP hardware), epp (EPP registers), ecp-epp (EPP registers "
            "behind the ECR's mode, the default) or ps2 (no EPP hardware, data lines that turn round)")
        ->check(CLI::IsMember(port_chip_names()));
    // "--port-epp-wide no" stores {"epp_wide", "false"}, and "--port-epp 1.7" stores
    // {"epp_version", "1.7"}. The port numbers are added in run_new.
    for (const PortOption& option : port_options) {
        const std::string key = option.key;
        const bool yes_no = option.yes_no;
        make->add_option_function<std::string>(
                option.name,
                [&made, key, yes_no](const std::string& v) {
                    made.port_values.emplace_back(key, !yes_no ? v : v == "yes" ? "true" : "false");
                },
                option.help)
            ->check(CLI::IsMember(option_values(option)));
    }
    // This and the next option set keys of the whole bench, so they go to made.values and not to
    // the port values.
    make->add_option_function<std::string>(
            "--kernel-fifo",
            [&made](const std::string& v) {
                made.values.emplace_back("kernel_fifo", v == "yes" ? "true" : "false");
            },
            "the kernel is built with CONFIG_PARPORT_PC_FIFO: yes, or no (the default, as Debian's): only with yes "
            "and an interrupt does an ecp-epp port list ECP")
        ->check(CLI::IsMember({"yes", "no"}));
    make->add_option_function<std::string>(
            "--card-epp-handshake",
            [&made](const std::string& v) {
                made.values.emplace_back("card_epp_handshake", v == "yes" ? "true" : "false");
            },
            "the card drives nWait in EPP cycles: yes (the default), or no (every hardware EPP cycle ends in the "
            "port's time-out, the data moved all the same; the kernel's software handshake never ends)")
        ->check(CLI::IsMember({"yes", "no"}));
    make->add_flag(
        "--no-epp", made.no_epp,
        "EPP is switched off on the card's port (as in the BIOS set-up): its chip works as an spp chip");
    make->add_flag("--no-spp", made.no_spp, "SPP cycles do not work on the card's port");
    make->add_option("--clock", made.clock,
                     "an MBC3's clock reads D:HH:MM:SS (days 0-511) now and runs on from there with the "
                     "host's time (default 0:00:00:00)")
        ->type_name("D:HH:MM:SS");
    // The range starts at 1, which leaves 0 to mean that no photos were asked for.
    make->add_option("--photos", made.photos,
                     "a Pocket Camera's SRAM holds an album of N photos of test patterns (1 to 30)")
        ->type_name("N")
        ->check(CLI::Range(1u, sim::camera_slots));
    // Makes the options for faults and busy reads from the key table itself, with the key's own
    // help. A boolean key becomes a flag that stores "true"; any other key takes a value. The name
    // is copied into the callbacks, as they run after this loop has ended.
    for (const sim::ConfigKey& key : sim::config_keys()) {
        if (!named_by_option(key)) continue;
        std::string name = key.name;
        if (key.kind == sim::ConfigKey::Kind::boolean)
            make->add_flag_callback(
                option_for(name), [&made, name] { made.values.emplace_back(name, "true"); },
                key.help + " (" + name + ")");
        else
            make->add_option_function<std::string>(
                    option_for(name),
                    [&made, name](const std::string& v) { made.values.emplace_back(name, v); },
                    key.help + " (" + name + ")")
                ->type_name("N");
    }
    // CLI11 runs the callbacks in the order the options were added, not as they stand on the
    // command line. Added last, --set appends its pairs last, and run_new lets them override the
    // rest.
    make->add_option_function<std::vector<std::string>>(
            "--set",
            [&made](const std::vector<std::string>& items) {
                for (const std::string& item : items) {
                    size_t eq = item.find('=');
                    // Without '=' the whole item becomes the key with an empty value, which is
                    // left for set_config_value to judge.
                    made.values.emplace_back(item.substr(0, eq),
                                             eq == std::string::npos ? "" : item.substr(eq + 1));
                }
            },
            "any key of config.toml, applied after the other options")
        ->type_name("KEY=VALUE");

    std::string shown;
    CLI::App* show =
        app.add_subcommand("show", "print what a bench holds, then its settings and its card's state");
    show->add_option("DIR", shown, "bench directory")->required();

    std::string set_dir, set_first;
    std::vector<std::string> set_rest;
    CLI::App* set =
        app.add_subcommand("set", "change keys of a bench's config.toml: KEY VALUE, or KEY=VALUE pairs");
    set->add_option("DIR", set_dir, "bench directory")->required();
    set->add_option("KEY", set_first,
                    "key, as in config.toml: card_port, port1.epp, faults.mx_erase_fail, ...; or KEY=VALUE")
        ->required();
    // Not marked as required, because a single KEY=VALUE needs nothing after it; run_set checks
    // the count for the other form.
    set->add_option("VALUE", set_rest, "new value; or more KEY=VALUE pairs");

    SwapOptions swapped;
    CLI::App* swap = app.add_subcommand(
        "swap", "put another cartridge into a bench: its ports, card and faults stay, its SRAM is blank");
    swap->add_option("DIR", swapped.dir, "bench directory")->required();
    // The flag true makes the help name the bench's own chip and SRAM size as the defaults.
    add_cartridge_options(swap, swapped.cartridge, true);

    std::string reset_dir;
    bool reset_faults = false;
    CLI::App* reset = app.add_subcommand(
        "reset", "switch a bench's card off and on: the next run finds it as just powered on");
    reset->add_option("DIR", reset_dir, "bench directory")->required();
    reset->add_flag("--faults", reset_faults, "also clear every faults.* key of config.toml");

    std::string dat_dir;
    CLI::App* dat = app.add_subcommand(
        "dat",
        "print a DAT (Logiqx XML, as No-Intro's) that lists the game in a bench's cartridge: "
        "kfl14-sim dat DIR > bench.dat, then kfl14 -b backup.gb --dat bench.dat");
    dat->add_option("DIR", dat_dir, "bench directory")->required();

    simtool::MkromOptions rom;
    CLI::App* mkrom = app.add_subcommand(
        "mkrom", "write a Game Boy test image: valid header and checksums, every bank different");
    mkrom->add_option("FILE", rom.file, "image file to write (a new one, unless --force)")->required();
    mkrom->add_option("--size", rom.size, simtool::mkrom_size_help())->required();
    mkrom->add_option("--type", rom.type, simtool::mkrom_type_help());
    mkrom->add_option("--title", rom.title, "title, at most 16 bytes (default KFL14 TEST)");
    mkrom->add_option("--ram", rom.ram, simtool::mkrom_ram_help());
    mkrom->add_option("--seed", rom.seed,
                      "number from 0 to 0xFFFFFFFF the banks' contents follow (default 0)");
    mkrom->add_flag("--force", rom.force, "overwrite FILE when it exists");

    // An empty first argument is caught here as well, since it neither starts with '-' nor names a
    // subcommand.
    if (argc > 1 && argv[1][0] != '-' && !is_subcommand(app, argv[1])) {
        std::fprintf(stderr,
                     "kfl14-sim: %s is not a subcommand: give new, show, set, swap, reset, dat or mkrom (see "
                     "kfl14-sim --help)\n",
                     argv[1]);
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version end the run with 0; every usage error with 2.
        const int code = app.exit(e);
        // CLI11 has codes of 100 and up for its errors; they are folded into the one status 2.
        return code == 0 ? 0 : 2;
    }
    // An empty value is a mistake (an unset shell variable), never "not
    // given": --rom '' would make a blank cartridge. --ports "" is the one
    // that means something: no printer port.
    for (const CLI::App* command : app.get_subcommands())
        for (const CLI::Option* option : command->get_options())
            for (const std::string& value : option->results())
                if (value.empty() && option != ports_option) {
                    const std::string name = option->get_name().empty() ? "a value" : option->get_name();
                    std::fprintf(stderr,
                                 "kfl14-sim: %s is an empty string: give it a value, or leave the option out "
                                 "(see kfl14-sim %s --help)\n",
                                 name.c_str(), command->get_name().c_str());
                    return 2;
                }
    // Taken from the count, as the stored values alone cannot tell a given option from its
    // default.
    made.ports_given = ports_option->count() > 0;
    made.card_port_given = card_port_option->count() > 0;

    // Exactly one subcommand was parsed, so the last branch can only be mkrom.
    int status = 0;
    if (make->parsed())
        status = run_new(made);
    else if (show->parsed())
        status = run_show(shown);
    else if (set->parsed())
        status = run_set(set_dir, set_first, set_rest);
    else if (swap->parsed())
        status = run_swap(swapped);
    else if (reset->parsed())
        status = run_reset(reset_dir, reset_faults);
    else if (dat->parsed())
        status = run_dat(dat_dir);
    else
        status = simtool::run_mkrom(rom);
    // The check comes after the command, so that even a successful one ends with 1 when its output
    // was lost.
    return checked_output(status);
}
