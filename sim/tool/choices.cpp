/*
 * Builds the accepted names and the help texts of the command line from the simulator's own tables
 * of chips, mappers, port chips and SRAM sizes, so that an entry added to a table appears in the
 * check and in the help together. The options that set a key on every port are a table written out
 * here, while their values come from the config key's choices. The parser set-up calls these
 * functions before it parses; add_cartridge_options ties four options to the caller's
 * CartridgeOptions.
 */
#include "sim/tool/choices.h"

#include <cstdint>
#include <cstdio>

#include "sim/bench/text.h"
#include "sim/hardware/flash_kind.h"
#include "sim/hardware/mapper.h"
#include "sim/hardware/port_chip.h"
#include "sim/hardware/sram.h"

namespace simtool {

namespace {

// The defaults named in the help are read from a default Config, so the text cannot drift from the
// values.
const sim::Config defaults;

// Each key must exist as "port1." plus the key, and must list its choices there unless yes_no is
// set, because option_values looks it up that way.
const PortOption port_option_table[] = {
    {.name = "--port-irq",
     .key = "irq",
     .help = "interrupt of every port, N or none (the default, as the kernel gives ISA-probed ports)"},
    {.name = "--port-epp-wide",
     .key = "epp_wide",
     .help =
         "a 32-bit access at every port's EPP data register reaches the card as four byte cycles: yes (the "
         "default), or no (only base+4 is decoded)",
     .yes_no = true},
    {.name = "--port-dma",
     .key = "dma",
     .help =
         "every port has a DMA channel: yes, or no (the default); with the kernel's FIFO in use it lists DMA",
     .yes_no = true},
    {.name = "--port-epp",
     .key = "epp_version",
     .help = "EPP version of every port's chip: 1.9 (the default) or 1.7 (EPP reads only with the data lines "
             "turned round, control bit 5)"},
};

}  // namespace

std::vector<std::string> port_chip_names()
{
    std::vector<std::string> names;
    for (const sim::PortChipKind& kind : sim::port_chip_kinds()) names.emplace_back(kind.name);
    return names;
}

namespace {

// The table also has the entry for no chip, so --flash none passes the same check as a real chip.
std::vector<std::string> flash_names()
{
    std::vector<std::string> names;
    for (const sim::FlashKind& kind : sim::flash_kinds()) names.push_back(kind.name);
    return names;
}

std::vector<std::string> mapper_names(bool on_flash)
{
    std::vector<std::string> names;
    for (const sim::MapperKind& kind : sim::mapper_kinds())
        if (kind.on_flash == on_flash) names.push_back(kind.name);
    return names;
}

// --mapper accepts both sorts of mapper, because the check sees one option at a time and cannot
// know what --flash says.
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
        // The description is added for the entry without a chip, whose bare name would not tell
        // the user that it means a mask ROM.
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
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Two spaces and the name, filled or cut to 10 characters: "none" gets four spaces after it, and a
// name longer than 8 would lose its end.
std::string padded(const char* name)
{
    std::string text = "  " + std::string(name);
    text.resize(10, ' ');
    return text;
}

}  // namespace

std::string new_footer()
{
    std::string text = "Flash chips (--flash):\n";
    for (const sim::FlashKind& kind : sim::flash_kinds()) {
        text += padded(kind.name);
        if (kind.present()) {
            char codes[32];
            // Two two-digit codes make 11 characters, well within the buffer.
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
        // A limit of 0 is left out of the line, not printed as a size.
        if (kind.rom_limit != 0) text += "; ROM up to " + sim::size_text(kind.rom_limit);
        // A mapper with RAM of its own gets no "SRAM up to", since its size is fixed and not a
        // choice.
        if (kind.own_ram == 0) text += "; SRAM up to " + sim::size_text(kind.sram.limit);
        // large_rom is the ROM size from which the second SRAM limit holds; 0 means the mapper has
        // just one.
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

std::span<const PortOption> port_options() { return port_option_table; }

// port1 stands for every port here. The names are what the user may type; for a yes/no option the
// caller has to turn them into true and false.
std::vector<std::string> option_values(const PortOption& option)
{
    if (option.yes_no) return {"yes", "no"};
    std::vector<std::string> names;
    for (const sim::ConfigKey::Choice& c : sim::config_key(std::string("port1.") + option.key)->choices)
        names.push_back(c.name);
    return names;
}

std::string option_for(const std::string& key)
{
    // Without a dot find gives npos, and npos + 1 wraps to 0, so the whole key is kept. Two keys
    // that differ only before the dot would give the same option, which CLI11 refuses to add
    // twice.
    std::string name = key.substr(key.find('.') + 1);
    for (char& c : name)
        if (c == '_') c = '-';
    return "--" + name;
}

// Keys chosen here get an option of their own from the loop in main; the others are reached
// through --set or a hand-written option.
bool named_by_option(const sim::ConfigKey& key)
{
    return key.name.starts_with("faults.") || key.name.ends_with("_busy_reads");
}

// CLI11 keeps references to the strings and fills them while parsing, so cartridge must outlive
// the parse. An option not given leaves its string as it was, empty by default. The values of
// --rom and --sram are not checked here but in choose_cartridge.
void add_cartridge_options(CLI::App* command, CartridgeOptions& cartridge, bool swapping)
{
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

}  // namespace simtool
