/*
 * Maps the port chip settings between enum values, their names in text and the hardware traits
 * that a simulated port acts on. Chip lookups scan one constant table by value or by name, while
 * the EPP version and time-out names sit in arrays indexed by the enum's number. Parsers give
 * nullopt for text they don't know, so the caller decides how to report it. Two formatters turn
 * capability bits and a control register value into readable text.
 */
#include "sim/hardware/port_chip.h"

#include <linux/parport.h>

#include <cstdio>
#include <utility>

namespace sim {

namespace {

// Rows are found by their chip field, so their order is free except for the first, which
// port_chip_kind falls back on. PrinterPort keeps a reference to its row, so the table must
// outlive every port.
constexpr PortChipKind kinds[] = {
    {.chip = PortChip::spp,
     .name = "spp",
     .epp = false,
     .ecr = false,
     .bidirectional = false,
     .modes = PARPORT_MODE_PCSPP},
    {.chip = PortChip::epp,
     .name = "epp",
     .epp = true,
     .ecr = false,
     .bidirectional = true,
     .modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE | PARPORT_MODE_EPP},
    {.chip = PortChip::ecp_epp,
     .name = "ecp-epp",
     .epp = true,
     .ecr = true,
     .bidirectional = true,
     .modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE | PARPORT_MODE_COMPAT | PARPORT_MODE_EPP |
              PARPORT_MODE_ECP},
    {.chip = PortChip::ps2,
     .name = "ps2",
     .epp = false,
     .ecr = false,
     .bidirectional = true,
     .modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE},
    {.chip = PortChip::ecp,
     .name = "ecp",
     .epp = false,
     .ecr = true,
     .bidirectional = true,
     .modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE | PARPORT_MODE_COMPAT | PARPORT_MODE_ECP},
};

// Both arrays follow the order of their enumerators: write_one is 1 and so "write1". Reordering
// either side alone would swap meanings in both directions.
constexpr std::string_view clear_names[] = {"read", "write1", "write0"};
constexpr std::string_view version_names[] = {"1.9", "1.7"};

}  // namespace

const PortChipKind& port_chip_kind(PortChip chip)
{
    for (const PortChipKind& k : kinds)
        if (k.chip == chip) return k;
    return kinds[0];
}

std::span<const PortChipKind> port_chip_kinds() { return kinds; }

// procfs.c's do_hardware_modes.
std::string modes_text(unsigned modes)
{
    // The output order comes from this table, not from the bit values. Bits without an entry are
    // dropped, and 0 gives an empty text.
    static constexpr std::pair<unsigned, const char*> words[] = {
        {PARPORT_MODE_PCSPP, "PCSPP"}, {PARPORT_MODE_TRISTATE, "TRISTATE"}, {PARPORT_MODE_COMPAT, "COMPAT"},
        {PARPORT_MODE_EPP, "EPP"},     {PARPORT_MODE_ECP, "ECP"},           {PARPORT_MODE_DMA, "DMA"}};
    std::string text;
    for (const auto& [bit, word] : words)
        if ((modes & bit) != 0) {
            if (!text.empty()) text += ',';
            text += word;
        }
    return text;
}

std::optional<PortChip> parse_port_chip(std::string_view text)
{
    // The match is exact, including case: "ecp-epp" is found, "ECP-EPP" is not.
    for (const PortChipKind& k : kinds)
        if (k.name == text) return k.chip;
    return std::nullopt;
}

std::string_view epp_version_name(EppVersion version)
{
    return version_names[static_cast<unsigned>(version)];
}

std::optional<EppVersion> parse_epp_version(std::string_view text)
{
    for (unsigned n = 0; n < std::size(version_names); ++n)
        if (version_names[n] == text) return static_cast<EppVersion>(n);
    return std::nullopt;
}

std::string_view timeout_clear_name(TimeoutClear clear) { return clear_names[static_cast<unsigned>(clear)]; }

std::optional<TimeoutClear> parse_timeout_clear(std::string_view text)
{
    for (unsigned n = 0; n < std::size(clear_names); ++n)
        if (clear_names[n] == text) return static_cast<TimeoutClear>(n);
    return std::nullopt;
}

std::string control_lines_text(uint8_t control)
{
    // An inverted line is high while its bit is clear: 0x05 gives nWrite low from bit 0, but nInit
    // high from bit 2.
    auto level = [control](uint8_t bit, bool inverted) {
        return ((control & bit) != 0) != inverted ? "high" : "low";
    };
    char text[160];
    // The number shows the four line bits alone; bits 4 and 5 appear as words, so 0x34 prints as
    // 0x04 with both phrases.
    std::snprintf(text, sizeof text, "0x%02x (nWrite %s, nDataStrobe %s, nAddrStrobe %s, nInit %s%s%s)",
                  control & 0x0F, level(0x01, true), level(0x02, true), level(0x08, true), level(0x04, false),
                  (control & 0x10) != 0 ? "; interrupt enabled" : "",
                  (control & 0x20) != 0 ? "; data lines turned round" : "");
    return text;
}

}  // namespace sim
