/*
 * Tests a bench's settings against the tables of flash chips, mappers and port chips, and words
 * the first conflict found as one line with its remedy. The checks run in a fixed order,
 * cartridge, SRAM, ports, faults, and stop at the first failure, so later ones can build on what
 * earlier ones settled, such as a rom_size that suits the mapper. The error text is written only
 * on failure. The ROM image has a check of its own, which compares its length with rom_size and
 * does not repeat the other rules.
 */
#include "sim/bench/config_check.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "sim/bench/text.h"
#include "sim/hardware/flash_kind.h"
#include "sim/hardware/mapper.h"
#include "sim/hardware/port_chip.h"
#include "sim/hardware/sram.h"

namespace sim {

namespace {

// Gives 888 as "0x378"; the buffer has room for a full 32-bit value.
std::string hex16(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

// mGBA's cartridge is a mask ROM with the mapper its header names: the
// mapper and sram_size keys say what the bench's own model would take it
// for (mapper "none" where it has no such mapper), and sram.bin is mGBA's.
bool check_mgba_cartridge(const Config& config, std::string& error)
{
    // Tested before the size, so a bench with a flash chip hears about the chip and not about a
    // rom_size that was right for it.
    if (flash_kind(config.flash).present()) {
        error = "cartridge = \"mgba\" does not go with flash = \"" +
                std::string(flash_kind(config.flash).name) +
                "\": mGBA's cartridge is a mask ROM (flash = \"none\")";
        return false;
    }
    // n & (n - 1) clears the lowest set bit, which leaves 0 for a power of two: 65536 & 65535 is
    // 0, but 49152 & 49151 is 32768. Zero would pass that test as well and is excluded first.
    bool power_of_two = config.rom_size != 0 && (config.rom_size & (config.rom_size - 1)) == 0;
    if (!power_of_two || config.rom_size < smallest_mask_rom || config.rom_size > mgba_rom_limit) {
        error = "rom_size = " + std::to_string(config.rom_size) +
                " is not allowed with cartridge = \"mgba\": a mask ROM holds 32 KB << n bytes, " +
                std::to_string(smallest_mask_rom) + " to " + std::to_string(mgba_rom_limit);
        return false;
    }
    return true;
}

bool check_cartridge(const Config& config, std::string& error)
{
    // mGBA's cartridge is held to mgba_rom_limit alone; the mapper's own limit and its match with
    // the flash chip are not looked at.
    if (config.cartridge == CartridgeModel::mgba) return check_mgba_cartridge(config, error);
    const FlashKind& flash = flash_kind(config.flash);
    const MapperKind& mapper = mapper_kind(config.mapper);
    std::string rom_size = std::to_string(config.rom_size);
    // A flash cartridge is settled inside this block: its mapper must be one for flash and its
    // rom_size exactly the chip's capacity, so the power-of-two rule further down concerns mask
    // ROMs only.
    if (flash.present()) {
        if (!mapper.on_flash) {
            error = "mapper = " + quoted(mapper.name) + " does not go with flash = " + quoted(flash.name) +
                    ": a flash cartridge has mapper = \"flash\" (mask-ROM mappers need flash = \"none\")";
            return false;
        }
        if (config.rom_size != flash.capacity) {
            error = "rom_size = " + rom_size + " does not match flash = " + quoted(flash.name) +
                    ": the chip holds " + std::to_string(flash.capacity) + " bytes";
            return false;
        }
        return true;
    }
    if (mapper.on_flash) {
        // The names come from the mapper table, so a mask-ROM mapper added there appears in the
        // message by itself.
        std::vector<std::string> mask;
        for (const MapperKind& kind : mapper_kinds())
            if (!kind.on_flash) mask.push_back(kind.name);
        error = "mapper = " + quoted(mapper.name) + " needs a flash chip: with flash = \"none\" use " +
                one_of(mask);
        return false;
    }
    bool power_of_two = config.rom_size != 0 && (config.rom_size & (config.rom_size - 1)) == 0;
    // Both ends are allowed: 32768 passes, and so does a rom_size equal to the mapper's rom_limit.
    if (!power_of_two || config.rom_size < smallest_mask_rom || config.rom_size > mapper.rom_limit) {
        error = "rom_size = " + rom_size + " is not allowed with mapper = " + quoted(mapper.name) +
                ": a mask ROM holds 32 KB << n bytes, " + std::to_string(smallest_mask_rom) + " to " +
                std::to_string(mapper.rom_limit);
        return false;
    }
    return true;
}

// Works in two steps for a mapper without RAM of its own: the size must be one from sram_sizes,
// then within what the mapper reaches. The reach depends on rom_size, so the same SRAM may fit
// with one ROM size and not with another.
bool check_sram(const Config& config, std::string& error)
{
    if (config.cartridge == CartridgeModel::mgba) return true;
    const MapperKind& mapper = mapper_kind(config.mapper);
    // RAM that is part of the mapper has one possible size; it is compared here and returns before
    // the general list, which need not contain it.
    if (mapper.own_ram != 0) {
        if (config.sram_size == mapper.own_ram) return true;
        error = "sram_size = " + std::to_string(config.sram_size) +
                " is not allowed with mapper = " + quoted(mapper.name) + ": " + mapper.sram.reason +
                "; use sram_size = " + std::to_string(mapper.own_ram);
        return false;
    }
    if (std::find(sram_sizes.begin(), sram_sizes.end(), config.sram_size) == sram_sizes.end()) {
        std::vector<std::string> sizes;
        for (uint32_t size : sram_sizes)
            sizes.push_back(size == 0 ? "0" : std::to_string(size) + " (" + size_text(size) + ")");
        error = "sram_size = " + std::to_string(config.sram_size) + " is not allowed: use " + one_of(sizes);
        return false;
    }
    const SramReach& reach = mapper.sram_reach(config.rom_size);
    // A size equal to the limit passes.
    if (config.sram_size > reach.limit) {
        error = "sram_size = " + std::to_string(config.sram_size) +
                " is more than mapper = " + quoted(mapper.name) +
                " reaches with rom_size = " + std::to_string(config.rom_size) + ": " + reach.reason +
                "; make the bench with --sram " + size_text(reach.limit) + " or less";
        return false;
    }
    return true;
}

// A base of 0 marks an empty entry, which takes no addresses and is left out of the overlap and
// ECR rules. The order matters: the table's length and the bases are bounded first, and the card's
// port is looked up last. Messages count ports from 1, so ports[0] is port1.
bool check_ports(const Config& config, std::string& error)
{
    if (config.ports.size() > max_ports) {
        error = "the printer-port table has " + std::to_string(config.ports.size()) +
                " entries: it holds at most " + std::to_string(max_ports) + " (port1 and port2)";
        return false;
    }
    for (size_t n = 0; n < config.ports.size(); ++n) {
        if (config.ports[n].base > port_base_max) {
            error = "port" + std::to_string(n + 1) + ".base = " + hex16(config.ports[n].base) +
                    " is out of range: use 0x0 to " + hex16(port_base_max);
            return false;
        }
    }
    if (config.ports.size() == 2 && config.ports[0].base != 0 && config.ports[1].base != 0) {
        unsigned a = config.ports[0].base;
        unsigned b = config.ports[1].base;
        // The smaller base is taken from the larger because an unsigned difference would wrap:
        // 0x278 and 0x378 are 0x100 apart in either order. A distance of exactly port_addresses is
        // enough, as the second port then starts right after the first one's last address.
        if ((a > b ? a - b : b - a) < port_addresses) {
            std::string span = std::to_string(port_addresses);
            error = "port2.base = " + hex16(b) + " overlaps port1 (" + hex16(a) + " to " +
                    hex16(a + port_addresses - 1) + "): a port takes " + span +
                    " addresses, give the ports bases at least " + span + " apart";
            return false;
        }
    }
    for (size_t n = 0; n < config.ports.size(); ++n) {
        const Port& p = config.ports[n];
        // Chips without an ECR have no further address to place, so an ecp_base set for one is not
        // checked.
        if (p.base == 0 || !port_chip_kind(p.chip).ecr) continue;
        // The ECR lies 2 above the ECP high base, which is ecp_base when set and otherwise follows
        // from the port's base: an ecp_base of 0x778 puts it at 0x77A.
        unsigned ecr = (p.ecp_base != 0 ? p.ecp_base : p.base + ecp_offset) + 2u;
        // An ecp_base of 0xFFFD gives 0xFFFF and passes; 0xFFFE gives 0x10000 and is refused.
        if (ecr > 0xFFFF) {
            error = "port" + std::to_string(n + 1) + " at " + hex16(p.base) + " puts its ECR at " +
                    hex16(ecr) + ", beyond the last I/O port 0xFFFF: give a base up to " +
                    hex16(0xFFFD - ecp_offset) + ", or an ECP high base (port" + std::to_string(n + 1) +
                    ".ecp_base) up to 0xFFFD";
            return false;
        }
        // The port itself is among those compared, so its ECR may not fall on its own registers
        // either.
        for (const Port& other : config.ports)
            if (other.base != 0 && ecr >= other.base && ecr < other.base + port_addresses) {
                error = "port" + std::to_string(n + 1) + ".ecp_base puts the ECR at " + hex16(ecr) +
                        ", among the registers of the port at " + hex16(other.base) +
                        ": give an ECP high base whose + 2 lies outside every port, or 0 for base + 0x400";
                return false;
            }
    }
    // A number no table could hold gets its own message; one that is merely not set up yet is told
    // below to set the base first.
    if (config.card_port > max_ports) {
        error = "card_port = " + std::to_string(config.card_port) +
                " is beyond the printer-port table, which holds " + std::to_string(max_ports) +
                " ports: use 1 or 2, or card_port = 0 for no card";
        return false;
    }
    if (config.card_port != 0) {
        // The length is compared before the entry is read, so card_port = 2 with a single port
        // does not index past the end.
        if (config.card_port > config.ports.size() || config.ports[config.card_port - 1].base == 0) {
            error = "card_port = " + std::to_string(config.card_port) +
                    " names an empty word of the printer-port table: set port" +
                    std::to_string(config.card_port) + ".base first, or use card_port = 0 for no card";
            return false;
        }
    }
    return true;
}

bool check_faults(const Config& config, std::string& error)
{
    const Faults& faults = config.faults;
    const FlashKind& flash = flash_kind(config.flash);
    // A negative bad_page means no such fault and passes with or without a flash chip.
    if (faults.bad_page >= 0) {
        if (!flash.present()) {
            error = "faults.bad_page = " + std::to_string(faults.bad_page) +
                    " needs a flash chip: use -1 with flash = \"none\"";
            return false;
        }
        // Pages count from 0: a rom_size of 1048576 with 65536-byte pages has 16 units, so 15 is
        // the last one accepted. The division comes after the test for a chip, as the page size is
        // the chip's.
        int64_t units = config.rom_size / flash.page_size;
        if (faults.bad_page >= units) {
            error = "faults.bad_page = " + std::to_string(faults.bad_page) +
                    " is beyond the chip: " + flash.name + " has " + std::to_string(units) + " units of " +
                    std::to_string(flash.page_size) + " bytes, use -1 to " + std::to_string(units - 1);
            return false;
        }
    }
    // Compared as signed numbers, so -1, which turns the fault off, is below every size. Unlike a
    // bad page, this fault needs no flash chip.
    if (faults.flaky_rom_byte >= static_cast<int64_t>(config.rom_size)) {
        error = "faults.flaky_rom_byte = " + std::to_string(faults.flaky_rom_byte) +
                " is beyond the ROM: use -1 to " + std::to_string(config.rom_size - 1);
        return false;
    }
    return true;
}

}  // namespace

bool check_config(const Config& config, std::string& error)
{
    // The && chain stops at the first failure, so error describes one problem even when several
    // settings are wrong. The cartridge goes first because the SRAM's reach and the fault limits
    // are worked out from rom_size.
    return check_cartridge(config, error) && check_sram(config, error) && check_ports(config, error) &&
           check_faults(config, error);
}

// A flash chip may be partly filled, so a shorter image passes, even an empty one. A mask ROM must
// match to the byte: with a rom_size of 65536 an image of 65535 bytes is refused.
bool check_rom_image(const Config& config, std::span<const uint8_t> rom_image, std::string& error)
{
    const FlashKind& flash = flash_kind(config.flash);
    if (flash.present() && rom_image.size() > config.rom_size) {
        error = "the ROM image is " + std::to_string(rom_image.size()) + " bytes, more than the " +
                flash.name + " chip holds (" + std::to_string(config.rom_size) +
                " bytes): give a smaller image";
        return false;
    }
    if (!flash.present() && rom_image.size() != config.rom_size) {
        error = "the mask ROM image is " + std::to_string(rom_image.size()) + " bytes but rom_size is " +
                std::to_string(config.rom_size) + ": give an image of rom_size bytes";
        return false;
    }
    return true;
}

}  // namespace sim
