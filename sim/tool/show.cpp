/*
 * Describes a bench as lines of text: its chip, mapper, ports, ROM, RAM, card state, clock and
 * faults. bench_summary puts the lines together from the config and from the files in the bench's
 * directory, which it only reads; a file that is absent or doesn't fit changes the text of its
 * line and doesn't stop the summary. active_faults and cleared_faults take a default-built
 * sim::Config as the bench without faults, so a changed default changes what counts as a fault.
 */
#include "sim/tool/show.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "sim/bench/bench_dir.h"
#include "sim/bench/config_keys.h"
#include "sim/bench/test_rom.h"
#include "sim/bench/text.h"
#include "sim/hardware/flash_kind.h"
#include "sim/hardware/machine.h"
#include "sim/hardware/mapper.h"
#include "sim/hardware/port_chip.h"
#include "sim/tool/files.h"

namespace simtool {

namespace {

constexpr uint32_t bank_bytes = 0x4000;
constexpr uint32_t smallest_rom = 32 * 1024;

std::string hex(unsigned value, int digits)
{
    char text[16];
    // digits is a least width: hex(5, 2) gives 0x05, and a larger value is not cut.
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string line(const char* what, const std::string& value)
{
    std::string text = "  " + std::string(what);
    // Pads the label so that the values line up in column 10, but also cuts it there. A label can
    // have 7 characters at most to keep a blank before its value.
    text.resize(10, ' ');
    return text + value + "\n";
}

std::string chip_text(const sim::FlashKind& flash)
{
    if (!flash.present()) return "none: a mask ROM cartridge";
    char codes[32];
    std::snprintf(codes, sizeof codes, "codes %02x %02x", flash.manufacturer, flash.device);
    return std::string(flash.part) + " (" + flash.name + "), " + sim::flash_description(flash) + ", " + codes;
}

std::string ports_text(const sim::Config& config)
{
    if (config.ports.empty()) return "none: the printer-port table is empty";
    std::string text;
    for (size_t n = 0; n < config.ports.size(); ++n) {
        const sim::Port& port = config.ports[n];
        if (n > 0) text += "; ";
        text += "port" + std::to_string(n + 1) + " ";
        // A base of 0 marks an empty slot. It still counts in the numbering, so the port after an
        // empty port1 is port2.
        if (port.base == 0) {
            text += "empty";
            continue;
        }
        const sim::PortChipKind& chip = sim::port_chip_kind(port.chip);
        text += hex(port.base, 3) + " " + std::string(chip.name) + " chip";
        // The ECR lies 2 above the ECP base, which is the port's own ecp_base or, when that is 0,
        // its base plus ecp_offset. An ecp_base of 0x778 gives 0x77A.
        if (chip.ecr)
            text += " (ECR at " +
                    hex((port.ecp_base != 0 ? port.ecp_base : port.base + sim::ecp_offset) + 2u, 3) + ")";
        text += ": ";
        // EPP needs both the port's setting and a chip that can do it; SPP goes by the port's
        // setting alone.
        const bool epp = port.epp && chip.epp;
        if (port.spp && epp)
            text += "EPP and SPP";
        else if (epp)
            text += "EPP only";
        else if (port.spp)
            text += "SPP only";
        else
            text += "neither EPP nor SPP";
        if (port.base == 0x3BC) text += " (no EPP registers at 0x3BC)";
        // card_port counts from 1, with 0 for no card, while n counts from 0.
        if (config.card_port == n + 1) text += ", with the card on it";
    }
    if (config.card_port == 0) text += "; no card";
    return text;
}

bool has_logo(const std::vector<uint8_t>& rom)
{
    // The size is tested first, which keeps the comparison inside the vector. rom_text relies on
    // it too: after a true result it reads header bytes up to 0x148 without a check of its own.
    return rom.size() >= 0x150 &&
           std::equal(sim::game_boy_logo.begin(), sim::game_boy_logo.end(), rom.begin() + 0x104);
}

std::string title_of(const std::vector<uint8_t>& rom)
{
    // Call it only after has_logo has returned true, as the loop indexes up to 0x143 unchecked. A
    // zero byte ends the title before its 16 bytes are up, and bytes outside printable ASCII
    // become dots so that they can't upset the terminal.
    std::string title;
    for (size_t a = 0x134; a < 0x144 && rom[a] != 0; ++a)
        title += rom[a] >= 0x20 && rom[a] < 0x7F ? static_cast<char>(rom[a]) : '.';
    return title;
}

std::string rom_text(const std::vector<uint8_t>& rom)
{
    if (!has_logo(rom)) return "no Game Boy header (no logo at 0x104)";
    std::string text = "title ";
    text += '"';
    text += title_of(rom);
    text += "\", ";
    uint8_t code = rom[0x148];
    // Code 8 gives 32K << 8 = 8M. Larger codes are not shifted, since the byte can be anything up
    // to 0xFF and a shift that wide is undefined.
    if (code <= 8)
        text += sim::size_text(smallest_rom << code) + " by its header (ROM size code " + hex(code, 2) + ")";
    else
        text += "ROM size code " + hex(code, 2) + ", no size kfl14 knows";
    const sim::MapperKind* mapper = sim::mapper_for_cart_type(rom[0x147]);
    text += ", cartridge type " + hex(rom[0x147], 2) +
            (mapper ? " (" + std::string(mapper->name) + ")" : std::string(" (no simulated mapper)"));
    return text;
}

std::string banks_text(const std::vector<uint8_t>& rom, bool flash)
{
    // Counts whole banks; bytes after the last whole bank are left out.
    const size_t banks = rom.size() / bank_bytes;
    if (!flash) return std::to_string(banks) + " of mask ROM";
    size_t erased = 0;
    for (size_t b = 0; b < banks; ++b) {
        auto first = rom.begin() + static_cast<long>(b * bank_bytes);
        // Goes by content alone, so a bank programmed with nothing but 0xFF counts as erased. For
        // 32 banks with 2 of them blank the text is "30 of 32 programmed, 2 erased (all 0xFF)".
        if (std::all_of(first, first + bank_bytes, [](uint8_t x) { return x == 0xFF; })) erased++;
    }
    return std::to_string(banks - erased) + " of " + std::to_string(banks) + " programmed, " +
           std::to_string(erased) + " erased (all 0xFF)";
}

// Searching backwards from position 0 can match only at the start of the name, which makes this a
// prefix test.
bool is_fault(const sim::ConfigKey& key) { return key.name.rfind("faults.", 0) == 0; }

std::string value_text(const sim::ConfigKey& key, int64_t value)
{
    if (key.kind == sim::ConfigKey::Kind::boolean) return value != 0 ? "true" : "false";
    if (key.kind == sim::ConfigKey::Kind::choice)
        if (const sim::ConfigKey::Choice* choice = key.choice(value)) return choice->name;
    return std::to_string(value);
}

// The MBC3's clock as it runs now, from the saved state.
std::string clock_text(const sim::Config& config, const std::vector<uint8_t>& state)
{
    // The machine is built only to decode the saved state. Its ROM and RAM are blanks of the
    // configured sizes, as only the clock is read from it and the bench's files are not needed.
    std::vector<uint8_t> rom(config.rom_size, 0xFF);
    std::vector<uint8_t> sram(config.sram_size, 0x00);
    sim::Machine machine(config, rom, sram);
    // An empty state is how bench_summary says that there is none; it is caught before load_state
    // is tried.
    if (state.empty() || !machine.load_state(std::string(state.begin(), state.end())))
        return "unknown (no saved state that fits the bench)";
    const std::optional<sim::RtcTime> t = machine.clock_time();
    if (!t) return "none";
    char text[96];
    std::snprintf(text, sizeof text, "%u:%02u:%02u:%02u, %s%s", t->days, t->hours, t->minutes, t->seconds,
                  t->halt ? "halted" : "running", t->carry ? ", day counter carry set" : "");
    return text;
}

std::string faults_text(const std::string& dir, const sim::Config& config)
{
    const std::vector<std::string> faults = active_faults(config);
    if (faults.empty()) return "none";
    std::string text;
    for (const std::string& fault : faults) text += (text.empty() ? "" : ", ") + fault;
    return text + " (clear them: kfl14-sim reset " + dir + " --faults)";
}

}  // namespace

std::vector<std::string> active_faults(const sim::Config& config)
{
    const sim::Config none;
    std::vector<std::string> faults;
    for (const sim::ConfigKey& key : sim::config_keys()) {
        // Faults are compared by value with the defaults, so a fault set explicitly to its default
        // is not listed.
        if (!is_fault(key) || key.get(config) == key.get(none)) continue;
        faults.push_back(key.name + "=" + value_text(key, key.get(config)));
    }
    return faults;
}

std::vector<std::pair<std::string, std::string>> cleared_faults()
{
    const sim::Config none;
    std::vector<std::pair<std::string, std::string>> values;
    for (const sim::ConfigKey& key : sim::config_keys())
        if (is_fault(key)) values.emplace_back(key.name, value_text(key, key.get(none)));
    return values;
}

std::string bench_summary(const std::string& dir, const sim::Config& config)
{
    const sim::FlashKind& flash = sim::flash_kind(config.flash);
    const sim::MapperKind& mapper = sim::mapper_kind(config.mapper);
    std::string text;
    text += line("chip", chip_text(flash));
    text += line("mapper", std::string(mapper.name) + ": " + mapper.description);
    text += line("ports", ports_text(config));

    std::vector<uint8_t> rom;
    std::string error;
    const std::string path = dir + "/" + sim::bench_rom_file;
    // The limit stops a file that is too large; the size test catches one that is too short. In
    // that second case error is empty, which is how the line below picks its text.
    if (read_regular_file(path, path, config.rom_size, "restore it or make a new bench", rom, error) &&
        rom.size() == config.rom_size) {
        text += line("ROM", rom_text(rom));
        text += line("banks", banks_text(rom, flash.present()));
    } else {
        text += line("ROM", error.empty() ? path + " is not rom_size bytes long" : error);
    }
    std::string sram = config.sram_size == 0 ? std::string("none") : sim::size_text(config.sram_size);
    // Tested ahead of the general case for a mapper's own RAM, which would otherwise describe the
    // MBC7's EEPROM as cells.
    if (config.mapper == sim::Mapper::mbc7 && config.sram_size == mapper.own_ram)
        sram = "none; its save is the EEPROM's " + std::to_string(mapper.own_ram) + " bytes (93LC56)";
    else if (mapper.own_ram != 0 && config.sram_size == mapper.own_ram)
        sram = std::to_string(mapper.own_ram) + " cells of " + std::to_string(mapper.ram_bits) +
               " bits, the mapper's own";
    // Comes last because it replaces whatever was worked out above: with mGBA's cartridge the save
    // file counts, not sram_size. If stat fails, the size is left out.
    if (config.cartridge == sim::CartridgeModel::mgba) {
        struct stat st {};
        const std::string save = sim::in_dir(dir, sim::bench_sram_file);
        sram =
            "mGBA's save file in " + save +
            (::stat(save.c_str(), &st) == 0 ? ", " + std::to_string(st.st_size) + " bytes" : std::string()) +
            " (its MBC3 clock, if any, in the trailer mGBA writes after the RAM)";
    }
    text += line("SRAM", sram);

    std::vector<uint8_t> state;
    const std::string state_path = dir + "/" + sim::bench_state_file;
    // Reads at most 1 MiB. A failure is not reported on its own: the card is then described as
    // just powered on.
    bool saved = read_regular_file(state_path, state_path, 1 << 20, "remove it", state, error);
    text += line("card", saved ? "as the last run (or `kfl14-sim new`) left it"
                               : "as just powered on (no saved state)");
    // Left out for mGBA's cartridge, whose clock is kept in its save file and not in this state.
    if (config.mapper == sim::Mapper::mbc3 && config.cartridge == sim::CartridgeModel::bench)
        text += line("clock", clock_text(config, saved ? state : std::vector<uint8_t>{}));
    text += line("faults", faults_text(dir, config));
    return text;
}

}  // namespace simtool
