// The kinds of printer-port chip a bench port can have, and how a chip
// clears its EPP time-out flag (status bit 0). One row per kind.
//
//   spp      no EPP hardware and data lines that only drive: base+3 and
//            base+4 decode nothing
//   ps2      no EPP hardware, data lines that control bit 5 turns round
//            (tristate): the kernel's software EPP handshake can run on it
//   epp      EPP address and data registers at base+3 and base+4
//   ecp-epp  the usual Super I/O chip: EPP registers that work only while
//            the extended control register (ECR, at the ECP high base + 2)
//            holds mode 100 in bits 7-5
//   ecp      an ECP chip without EPP (a BIOS set to "ECP"): an ECR, data
//            lines that turn round, base+3 and base+4 decode nothing
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sim {

enum class PortChip : uint8_t { spp, epp, ecp_epp, ps2, ecp };

// The IEEE 1284 EPP version the chip follows. A 1.9 chip turns its data
// lines round by itself for an EPP read cycle. A 1.7 chip (some SMSC parts)
// makes an EPP read cycle only while control bit 5 has turned them round,
// and an EPP write cycle with bit 5 set drives nothing: the card takes the
// floating lines, 0xFF.
enum class EppVersion : uint8_t { v1_9, v1_7 };

inline constexpr EppVersion epp_versions[] = {EppVersion::v1_9, EppVersion::v1_7};
std::string_view epp_version_name(EppVersion version);  // "1.9", "1.7"
std::optional<EppVersion> parse_epp_version(std::string_view text);

// What clears the EPP time-out flag once it is set; chips differ.
enum class TimeoutClear : uint8_t { status_read, write_one, write_zero };

struct PortChipKind {
    PortChip chip;
    std::string_view name;  // as in config.toml and `kfl14-sim new --port-chip`
    bool epp;               // EPP registers at base+3/base+4
    bool ecr;               // an extended control register
    bool bidirectional;     // control bit 5 turns the data lines round
    unsigned modes;         // the kernel's capability bits (PARPORT_MODE_*) with its FIFO in use
};

// The capability bits as /proc/sys/dev/parport/parportN/modes lists them:
// "PCSPP,TRISTATE,COMPAT,EPP,ECP,DMA", in that order.
std::string modes_text(unsigned modes);

const PortChipKind& port_chip_kind(PortChip chip);
std::span<const PortChipKind> port_chip_kinds();
std::optional<PortChip> parse_port_chip(std::string_view text);

inline constexpr TimeoutClear timeout_clears[] = {TimeoutClear::status_read, TimeoutClear::write_one,
                                                  TimeoutClear::write_zero};
std::string_view timeout_clear_name(TimeoutClear clear);
std::optional<TimeoutClear> parse_timeout_clear(std::string_view text);

// The lines a control register value drives, as the card sees them
// (bits 0, 1 and 3 are inverted at the connector): "0x04 (nWrite high,
// nDataStrobe high, nAddrStrobe high, nInit high)", with the interrupt
// enable and the data direction named when set.
std::string control_lines_text(uint8_t control);

// ECR values: parport_pc leaves the chip in PS2 mode (mode 001, with the
// error and service interrupts masked); bits 7-5 hold the mode.
inline constexpr uint8_t ecr_reset = 0x34;
inline constexpr uint8_t ecr_mode_mask = 0xE0;
inline constexpr uint8_t ecr_mode_ps2 = 0x20;
inline constexpr uint8_t ecr_mode_epp = 0x80;
// A mainboard port's ECP high base.
inline constexpr uint16_t ecp_offset = 0x400;

}  // namespace sim
