/*
 * Carries out the kfl14-sim commands that make a bench directory, show it, change its values, swap
 * its cartridge and reset it. Each command works on the directory alone: it reads or builds a
 * configuration, hands it to the bench library, then prints one result to standard output and
 * returns 0. Any failure goes through one helper that prints to standard error and yields the exit
 * code 1. Making a bench is the longest path: the cartridge, ports, single values, SRAM contents
 * and clock are settled in that order, and the directory is created only after they have all been
 * accepted.
 */
#include "sim/tool/bench_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <span>

#include "platform/port_table.h"
#include "sim/bench/bench.h"
#include "sim/bench/bench_config.h"
#include "sim/bench/bench_swap.h"
#include "sim/bench/camera_album.h"
#include "sim/bench/config_keys.h"
#include "sim/bench/text.h"
#include "sim/hardware/flash_kind.h"
#include "sim/hardware/mapper.h"
#include "sim/hardware/rtc.h"
#include "sim/tool/dat.h"
#include "sim/tool/files.h"
#include "sim/tool/show.h"
#ifdef KFL14_HAVE_MGBA
#include "sim/mgba/mgba_cartridge.h"
#endif

namespace simtool {

namespace {

// Returns the exit code as well as printing, so a command can end with a single return fail(...).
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
    // The list given replaces the ports already in the table, so an empty text leaves a bench with
    // no printer port.
    ports.clear();
    if (text.empty()) return true;
    std::vector<NamedPort> named;
    // The parser's messages name the environment variable. They are reworded to name the option
    // the user typed, and the loop ends because the replacement text does not contain the searched
    // one.
    if (!parse_port_list(text, named, error)) {
        const std::string variable = "KFL14_PORTS=";
        for (size_t at; (at = error.find(variable)) != std::string::npos;)
            error.replace(at, variable.size(), "--ports ");
        error += ", or \"\" for none";
        return false;
    }
    // Only the two addresses come from the text. The chip, EPP and SPP settings keep the defaults
    // of sim::Port until run_new applies its own options.
    for (const NamedPort& port : named) {
        sim::Port entry;
        entry.base = port.base;
        entry.ecp_base = port.ecp_base;
        ports.push_back(entry);
    }
    return true;
}

}  // namespace

namespace {

// --deleted: each slot named must hold one of the test photos.
bool delete_photos(const NewOptions& o, std::span<uint8_t> sram, std::string& album, std::string& error)
{
    // Photo numbers and album slots are different things: the slots that can be deleted are those
    // camera_test_slot gives for photos 1 to o.photos.
    std::vector<unsigned> used;
    for (unsigned number = 1; number <= o.photos; ++number) used.push_back(sim::camera_test_slot(number));
    std::vector<unsigned> deleted = o.deleted;
    std::sort(deleted.begin(), deleted.end());
    // unique drops only neighbouring repeats, hence the sort before it. A slot named twice is then
    // deleted once and appears once in the message.
    deleted.erase(std::unique(deleted.begin(), deleted.end()), deleted.end());
    std::sort(used.begin(), used.end());
    std::string slots;
    for (unsigned slot : used) slots += (slots.empty() ? "" : ", ") + std::to_string(slot);
    for (unsigned slot : deleted) {
        // A bad slot can turn up after earlier ones were already deleted in sram. That does no
        // harm, as run_new then gives up before it writes a bench.
        if (std::find(used.begin(), used.end(), slot) == used.end()) {
            error = "--deleted " + std::to_string(slot) + ": slot " + std::to_string(slot) +
                    " holds none of the " + std::to_string(o.photos) + " test photos; they are in slot" +
                    (used.size() == 1 ? " " : "s ") + slots;
            return false;
        }
        sim::delete_camera_photo(sram, slot);
    }
    std::string named;
    // Builds the list for the final message: slots 2, 5 and 9 become "2, 5 and 9", and two slots
    // are joined by "and" alone.
    for (size_t n = 0; n < deleted.size(); ++n)
        named += (n == 0 ? "" : n + 1 == deleted.size() ? " and " : ", ") + std::to_string(deleted[n]);
    album +=
        ", " + std::string(deleted.size() == 1 ? "the one of slot " : "those of slots ") + named + " deleted";
    return true;
}

// "D:HH:MM:SS", days 0-511.
std::optional<sim::RtcTime> parse_clock(const std::string& text)
{
    unsigned d = 0, h = 0, m = 0, sec = 0;
    char end = 0;
    // The trailing %c catches text after the seconds: "3:07:15:00" converts four items and passes,
    // "3:07:15:00x" converts five and is refused, as is anything with fewer than four.
    if (std::sscanf(text.c_str(), "%u:%u:%u:%u%c", &d, &h, &m, &sec, &end) != 4) return std::nullopt;
    // The ranges are checked while the values are still unsigned int, as the casts below would cut
    // a large number down to one that looks valid. 511 is the largest day count that fits in nine
    // bits.
    if (d > 511 || h > 23 || m > 59 || sec > 59) return std::nullopt;
    return sim::RtcTime{.days = static_cast<uint16_t>(d),
                        .hours = static_cast<uint8_t>(h),
                        .minutes = static_cast<uint8_t>(m),
                        .seconds = static_cast<uint8_t>(sec)};
}

// An mGBA save's clock trailer (after the RAM's ram_size bytes: the clock
// and its latched copy, five 32-bit words each, then the Unix time as 64
// bits, little-endian) set to read clock now. False when the save has none.
[[maybe_unused]] bool set_trailer_clock(std::vector<uint8_t>& save, size_t ram_size,
                                        const sim::RtcTime& clock)
{
    // 48 is two sets of five 4-byte words (40 bytes) plus the 8-byte time. A save of exactly
    // ram_size bytes has no trailer and is left unchanged.
    if (save.size() != ram_size + 48) return false;
    // The day count is split over two words: day 300 (0x12C) gives 0x2C in the fourth word and 1
    // in bit 0 of the fifth, which also carries the halt flag in bit 6 and the carry flag in bit
    // 7.
    const uint32_t words[5] = {
        clock.seconds, clock.minutes, clock.hours, static_cast<uint32_t>(clock.days & 0xFF),
        static_cast<uint32_t>((clock.days >> 8 & 1) | (clock.halt ? 0x40 : 0) | (clock.carry ? 0x80 : 0))};
    auto put = [&save](size_t at, uint64_t value, int bytes) {
        for (int n = 0; n < bytes; ++n)
            save[at + static_cast<size_t>(n)] = static_cast<uint8_t>(value >> (8 * n));
    };
    // The clock and its latched copy, 20 bytes further on, get the same values, so a read before
    // the first latch shows the time that was set too.
    for (size_t n = 0; n < 5; ++n) {
        put(ram_size + 4 * n, words[n], 4);
        put(ram_size + 20 + 4 * n, words[n], 4);
    }
    // The stamp is the host's present time, because mGBA moves the clock on by the time passed
    // since the stamp when it loads the save.
    put(ram_size + 40, static_cast<uint64_t>(std::time(nullptr)), 8);
    return true;
}

}  // namespace

// The order of the steps decides which option wins. Later steps write over the same configuration,
// and the checks on the Camera and the clock come after every option has been applied, so they
// judge the final mapper and SRAM size.
int run_new(const NewOptions& o)
{
    sim::Config config;
    std::string error;
    CartridgeOptions cartridge = o.cartridge;
    // mGBA's cartridge is a mask ROM; any other, the default chip's.
    if (cartridge.flash.empty())
        cartridge.flash = cartridge.mgba ? "none" : sim::flash_kind(sim::Config{}.flash).name;
    // Tells choose_cartridge that the SRAM size comes from a KEY=VALUE option, which is applied
    // only further down.
    for (const auto& [key, value] : o.values) cartridge.sram_given_elsewhere |= key == "sram_size";
    std::vector<uint8_t> image;
    CartridgeNotes notes;
    if (!choose_cartridge(cartridge, config, image, notes, error)) return fail(error);

    if (o.ports_given && !parse_ports(o.ports, config.ports, error)) return fail(error);
    if (!o.port_chip.empty())
        for (sim::Port& p : config.ports) p.chip = *sim::parse_port_chip(o.port_chip);
    // Keys count ports from 1 while the table counts from 0, so ports[0] is set through "port1.".
    // Entries with base 0 are passed over.
    for (const auto& [key, value] : o.port_values)
        for (size_t n = 0; n < config.ports.size(); ++n)
            if (config.ports[n].base != 0 &&
                !sim::set_config_value(config, "port" + std::to_string(n + 1) + "." + key, value, error))
                return fail(error);
    // card_port also counts from 1, with 0 for a bench without a card. By default the card sits on
    // the first port if there is one.
    if (o.card_port_given)
        config.card_port = o.card_port;
    else
        config.card_port = !config.ports.empty() && config.ports[0].base != 0 ? 1 : 0;
    if (o.no_epp || o.no_spp) {
        // This test must come before the indexing below: card_port 0 would wrap around, and a
        // number given by the user may lie beyond the table.
        if (config.card_port == 0 || config.card_port > config.ports.size())
            return fail("--no-epp and --no-spp set the card's port, and this bench has no card");
        if (o.no_epp) config.ports[config.card_port - 1].epp = false;
        if (o.no_spp) config.ports[config.card_port - 1].spp = false;
    }
    // Applied last among the settings, so a KEY=VALUE option overrides what the dedicated options
    // and the cartridge chose.
    for (const auto& [key, value] : o.values)
        if (!sim::set_config_value(config, key, value, error)) return fail(error);

    // A Camera's SRAM holds an album: the test photos, or the empty album of
    // a new Camera.
    const bool camera = config.mapper == sim::Mapper::camera && config.sram_size == sim::camera_sram_size;
    // Stays empty for any cartridge but a Camera with the full SRAM size, and is handed on empty
    // in that case.
    std::vector<uint8_t> sram;
    std::string album;
    if (o.photos != 0 && !camera)
        return fail(
            "--photos fills a Pocket Camera's 128K SRAM: give the Camera's ROM with --flash none "
            "--rom FILE (kfl14-sim mkrom FILE --size 1M --type camera)");
    if (!o.deleted.empty() && o.photos == 0)
        return fail("--deleted deletes test photos: give --photos N as well");
    if (camera) {
        sram.resize(config.sram_size);
        sim::write_camera_album(sram, o.photos);
        album = o.photos != 0 ? ", " + std::to_string(o.photos) + " test photos in the SRAM"
                              : ", the empty album of a new Camera in the SRAM";
    }
    // The album has to be written first, as deletion changes an existing album in sram. The checks
    // above ensure that it is there and holds at least one photo.
    if (!o.deleted.empty() && !delete_photos(o, sram, album, error)) return fail(error);

    // Without --clock this stays empty, and the bench is then created with a null clock.
    std::optional<sim::RtcTime> clock;
    if (!o.clock.empty()) {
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
    if (config.cartridge == sim::CartridgeModel::mgba) {
#ifdef KFL14_HAVE_MGBA
        // mGBA's blank save, its RAM as the bench's own starts (zeros, or a
        // Camera's album), its clock (if any) as mGBA starts it or as
        // --clock sets it.
        std::unique_ptr<sim::MgbaCartridge> blank = sim::MgbaCartridge::open(image, {}, error);
        if (!blank) return fail("--rom " + cartridge.rom + ": " + error);
        // The first cartridge is opened only to learn the size and layout of mGBA's save. Its
        // bytes are edited here, and a second cartridge is opened from the result.
        std::vector<uint8_t> save = blank->save_file();
        // Only the RAM part is cleared and filled, so a clock trailer behind it survives. The
        // smaller of the two sizes keeps both writes inside the save.
        const size_t ram = std::min(blank->ram_size(), save.size());
        std::fill_n(save.begin(), ram, uint8_t{0});
        std::copy_n(sram.begin(), std::min(sram.size(), ram), save.begin());
        if (clock && !set_trailer_clock(save, ram, *clock))
            return fail("--clock " + o.clock + ": mGBA gives the cartridge of " + cartridge.rom +
                        " no clock: give the ROM of an MBC3 with timer (cartridge type 0x0F or 0x10)");
        blank.reset();
        std::unique_ptr<sim::MgbaCartridge> cart = sim::MgbaCartridge::open(image, save, error);
        if (!cart) return fail("--rom " + cartridge.rom + ": " + error);
        // The clock argument is null because the time is already in the save's trailer. The open
        // cartridge goes along, so the bench starts from the one that took this save.
        if (!sim::create_bench(o.dir, config, image, error, save, nullptr, cart.get())) return fail(error);
        std::printf("made the bench %s: %s, save file of %zu bytes%s\n", o.dir.c_str(),
                    describe_cartridge(config, cartridge, image.size(), notes).c_str(), save.size(),
                    album.c_str());
        return 0;
#else
        return fail(
            "--cartridge mgba needs a kfl14-sim built with libmgba: install libmgba-dev and build again");
#endif
    }
    if (!sim::create_bench(o.dir, config, image, error, sram, clock ? &*clock : nullptr)) return fail(error);
    std::printf("made the bench %s: %s%s\n", o.dir.c_str(),
                describe_cartridge(config, cartridge, image.size(), notes).c_str(), album.c_str());
    return 0;
}

int run_show(const std::string& dir)
{
    sim::Config config;
    std::string error;
    if (!sim::read_bench_config(dir, config, error)) return fail(error);
    std::string state;
    std::string misuse;
    // A missing state or misuse file is normal and gets a text of its own. Only a file that exists
    // but can't be read ends the command.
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
    std::printf("bench %s\n%s\n%s", dir.c_str(), bench_summary(dir, config).c_str(),
                sim::format_config(config, false).c_str());
    // The state of mGBA's cartridge is mGBA's own, tens of kilobytes: its size stands for it.
    const std::string other = "\ncartridge.other ";
    // The added newline lets the key match on the first line as well, and only at the start of a
    // line. It also shifts positions by one, which the "- 1" below takes back.
    if (size_t at = ("\n" + state).find(other); at != std::string::npos) {
        const size_t from = at - 1 + other.size();
        // On a last line without a newline, find returns npos and min turns it into the end of the
        // text.
        const size_t end = std::min(state.find('\n', from), state.size());
        std::string size = "(";
        // The state is written as two hex digits per byte, so the digits are halved to give bytes.
        size += std::to_string((end - from) / 2);
        size += " bytes of mGBA's cartridge state)";
        state.replace(from, end - from, size);
    }
    std::printf("\n[state]\n%s", state.c_str());
    if (!state.empty() && state.back() != '\n') std::printf("\n");
    std::printf("\n[port lines]\n");
    for (size_t n = 0; n < config.ports.size(); ++n) {
        // The saved state counts ports from 0, while the output counts them from 1 as the
        // configuration keys do.
        std::string key = "\nport" + std::to_string(n) + ".control 0x";
        size_t at = ("\n" + state).find(key);
        if (config.ports[n].base == 0) continue;
        // Parsing starts right after "0x" and stops at the end of the line. A port that the state
        // doesn't mention counts as control 0x00, the value a port has at power-on.
        unsigned long control =
            at == std::string::npos ? 0 : std::strtoul(state.c_str() + at + key.size() - 1, nullptr, 16);
        std::printf("port%zu control %s\n", n + 1,
                    sim::control_lines_text(static_cast<uint8_t>(control)).c_str());
    }
    std::printf("\n[misuse in the last run]\n%s", misuse.c_str());
    return 0;
}

int run_dat(const std::string& dir)
{
    std::string error;
    const std::string text = bench_dat(dir, error);
    // An empty text is the sign of failure here, with the reason in error.
    if (text.empty()) return fail(error);
    std::fputs(text.c_str(), stdout);
    return 0;
}

// `set DIR KEY VALUE`, or `set DIR KEY=VALUE...`.
int run_set(const std::string& dir, const std::string& first, const std::vector<std::string>& rest)
{
    std::vector<std::pair<std::string, std::string>> values;
    // An equals sign in the first argument selects the pair form. Without one, the single value is
    // taken as it stands, so it may contain an equals sign itself.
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
            // The split is at the first equals sign: "a=b=c" sets a to "b=c", and "a=" gives an
            // empty value. An empty key is refused.
            size_t eq = item.find('=');
            if (eq == std::string::npos || eq == 0)
                return fail("set " + dir + ": \"" + item +
                            "\" is not KEY=VALUE: give every change as KEY=VALUE");
            values.emplace_back(item.substr(0, eq), item.substr(eq + 1));
        }
    }
    std::string error;
    bool powered_off = false;
    // All pairs are parsed before this one call, so a malformed item stops the command before the
    // bench is touched.
    if (!sim::set_bench_values(dir, values, error, &powered_off)) return fail(error);
    for (const auto& [key, value] : values) std::printf("%s = %s\n", key.c_str(), value.c_str());
    if (powered_off)
        std::printf("the card's saved state does not fit this change: it starts as just powered on\n");
    return 0;
}

int run_swap(const SwapOptions& o)
{
    sim::Config config;
    std::string error;
    // Refuses mGBA benches before anything in the directory changes. A configuration that can't be
    // read is not reported yet, because a stopped swap is finished first and the second read
    // reports what is still wrong.
    if (sim::read_bench_config(o.dir, config, error) && config.cartridge == sim::CartridgeModel::mgba)
        return fail("the bench " + o.dir +
                    " holds mGBA's cartridge, whose save file is mGBA's: make a new bench "
                    "for another cartridge (kfl14-sim new DIR ...)");
    // The bench's own chip and SRAM are the ones a stopped swap meant.
    if (!sim::end_stopped_swap(o.dir, error)) return fail(error);
    // Read again because finishing a stopped swap can change the chip and SRAM size that serve as
    // defaults below.
    if (!sim::read_bench_config(o.dir, config, error)) return fail(error);
    // Another cartridge of the same kind keeps the chip and the SRAM size.
    CartridgeOptions cartridge = o.cartridge;
    const sim::FlashKind& flash = sim::flash_kind(config.flash);
    // Filled in before the SRAM test, so leaving out the chip counts as keeping it. The old SRAM
    // size carries over only for the same flash chip; with another chip, or none, the size is left
    // for choose_cartridge to settle.
    if (cartridge.flash.empty()) cartridge.flash = flash.name;
    if (cartridge.sram.empty() && flash.present() && cartridge.flash == flash.name)
        cartridge.sram = sim::size_text(config.sram_size);
    std::vector<uint8_t> image;
    CartridgeNotes notes;
    if (!choose_cartridge(cartridge, config, image, notes, error)) return fail(error);
    if (!sim::swap_cartridge(o.dir, config, image, error)) return fail(error);
    std::printf(
        "the bench %s holds another cartridge: %s; its SRAM is blank and the card starts as just powered "
        "on\n",
        o.dir.c_str(), describe_cartridge(config, cartridge, image.size(), notes).c_str());
    return 0;
}

int run_reset(const std::string& dir, bool faults)
{
    std::string error;
    // The faults are cleared before the power cycle, and if that fails the card isn't reset.
    // Without the flag, the faults stay set across the reset.
    if (faults && !sim::set_bench_values(dir, cleared_faults(), error)) return fail(error);
    if (!sim::reset_bench(dir, error)) return fail(error);
    std::printf(
        "the card of the bench %s was switched off and on: the next run finds it and the cartridge as just "
        "powered on%s\n",
        dir.c_str(), faults ? ", with no fault set" : "");
    return 0;
}

}  // namespace simtool
