/*
 * Turns the cartridge options into a sim::Config and an image in memory, then words the result for
 * the user. choose_cartridge goes in a fixed order because each step needs the one before: the
 * chip bounds the image, the image's header can give the mapper, and mapper and ROM size bound the
 * SRAM. What it took from the header goes into CartridgeNotes, which describe_cartridge puts into
 * its line. When it fails, config may already be partly changed, so a caller must not go on with
 * it.
 */
#include "sim/tool/cartridge.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "sim/bench/header_sram.h"
#include "sim/bench/text.h"
#include "sim/hardware/flash_kind.h"
#include "sim/hardware/mapper.h"
#include "sim/hardware/sram.h"
#include "sim/tool/files.h"

namespace simtool {

namespace {

// A default-constructed Config supplies the mapper and SRAM size of a flash cartridge, so these
// fallbacks follow sim::Config when it changes.
const sim::Config defaults;

std::string hex_byte(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::vector<std::string> mask_mapper_names()
{
    std::vector<std::string> names;
    for (const sim::MapperKind& kind : sim::mapper_kinds())
        if (!kind.on_flash) names.push_back(kind.name);
    return names;
}

std::vector<std::string> sram_size_names()
{
    std::vector<std::string> names;
    for (uint32_t size : sim::sram_sizes) names.push_back(sim::size_text(size));
    return names;
}

}  // namespace

// A kind whose rom_limit is 0 adds nothing to the maximum.
uint32_t largest_mask_rom()
{
    uint32_t largest = 0;
    for (const sim::MapperKind& kind : sim::mapper_kinds()) largest = std::max(largest, kind.rom_limit);
    return largest;
}

// o.flash, and o.mapper unless empty, must already be names the tables hold: the results of both
// lookups are used at once.
bool choose_cartridge(const CartridgeOptions& o, sim::Config& config, std::vector<uint8_t>& image,
                      CartridgeNotes& notes, std::string& error)
{
    // An empty o.flash is refused here too, so the caller has to settle it to "none" before it
    // asks for mGBA's cartridge.
    if (o.mgba && (o.rom.empty() || o.flash != "none" || !o.mapper.empty() || !o.sram.empty())) {
        error =
            "--cartridge mgba is mGBA's mask-ROM cartridge with the mapper and save its ROM's header names: "
            "give the ROM with --rom FILE, and leave out --flash, --mapper and --sram";
        return false;
    }
    const sim::FlashKind& flash = *sim::flash_kind(o.flash);
    config.flash = flash.id;
    // Right for a flash chip, whose size does not depend on the image; for a mask ROM the image's
    // own size replaces it below.
    config.rom_size = flash.capacity;

    image.clear();
    if (!o.rom.empty()) {
        // Without a chip the mapper may still have to come from the header, which is not read yet,
        // so the widest limit of all mappers applies.
        const uint64_t limit = flash.present() ? flash.capacity : largest_mask_rom();
        const std::string why =
            flash.present() ? "the " + std::string(flash.name) + " chip holds no more; give a smaller image"
                            : "no cartridge with a simulated mapper holds more; give a smaller image";
        if (!read_regular_file("--rom " + o.rom, o.rom, limit, why, image, error)) return false;
    }

    std::string& guessed = notes.mapper;
    guessed.clear();
    if (!flash.present()) {
        if (o.rom.empty()) {
            error = "a cartridge without flash holds a mask ROM: give it with --rom FILE";
            return false;
        }
        // The cast loses nothing: the image was read with largest_mask_rom(), itself a uint32_t,
        // as its limit.
        config.rom_size = static_cast<uint32_t>(image.size());
        if (o.mapper.empty()) {
            // The header ends at 0x14F, so an image of 0x150 bytes is the smallest in which the
            // type at 0x147 and the RAM size code at 0x149 can both be read.
            if (image.size() < 0x150) {
                error = o.rom + " has no Game Boy header: give the mapper with --mapper";
                return false;
            }
            const sim::MapperKind* mapper = sim::mapper_for_cart_type(image[0x147]);
            std::string type = hex_byte(image[0x147]);
            // For mGBA's cartridge an unlisted type is no error: config records the mapper none,
            // and the report names no mapper.
            if (!mapper && o.mgba) mapper = &sim::mapper_kind(sim::Mapper::none);
            if (!mapper) {
                error = "cartridge type " + type + " of " + o.rom +
                        " has no simulated mapper: give one with --mapper " +
                        sim::joined(mask_mapper_names(), "|");
                return false;
            }
            config.mapper = mapper->id;
            guessed = " (from cartridge type " + type + ")";
        }
    }
    if (!o.mapper.empty()) config.mapper = sim::mapper_kind(o.mapper)->id;
    // config may come in with another cartridge's mapper, so a chip without --mapper sets the
    // default again instead of keeping it.
    if (flash.present() && o.mapper.empty()) config.mapper = defaults.mapper;

    std::string& sram_note = notes.sram;
    sram_note.clear();
    if (o.mgba) config.cartridge = sim::CartridgeModel::mgba;
    const sim::MapperKind& kind = sim::mapper_kind(config.mapper);
    // RAM built into the mapper counts with a mask ROM alone; with a chip the size is checked
    // against the list like any other.
    const uint32_t own_ram = flash.present() ? 0 : kind.own_ram;
    if (!o.sram.empty()) {
        std::optional<uint32_t> sram = sim::parse_size(o.sram);
        // An unreadable size also differs from own_ram, so it ends here with the mapper's reason
        // and not with the list of sizes.
        if (own_ram != 0 && sram != own_ram) {
            error = "--sram " + o.sram + ": " + kind.sram.reason + "; leave --sram out";
            return false;
        }
        // A size equal to own_ram skips the list, which need not contain it.
        if (!sram || (own_ram == 0 && std::find(sim::sram_sizes.begin(), sim::sram_sizes.end(), *sram) ==
                                          sim::sram_sizes.end())) {
            error = "--sram " + o.sram + ": give " + sim::one_of(sram_size_names());
            return false;
        }
        config.sram_size = *sram;
    } else if (flash.present()) {
        config.sram_size = defaults.sram_size;
    } else if (!o.sram_given_elsewhere && image.size() >= 0x150) {
        // sram_note serves both outcomes: the source of the size when there is one, the reason in
        // the error when there is none.
        std::optional<uint32_t> sram = sim::sram_from_header(config.mapper, image[0x149], sram_note);
        if (o.mgba) {
            // mGBA sizes its save from the header itself; the bench's own
            // model would take this.
            config.cartridge = sim::CartridgeModel::mgba;
            config.sram_size = sram.value_or(0);
            return true;
        }
        if (!sram) {
            error = o.rom + ": " + sram_note + ": give the SRAM size with --sram " +
                    sim::joined(sram_size_names(), "|");
            return false;
        }
        // The reach depends on the ROM size as well, since some mappers reach a different amount
        // of SRAM once the ROM is large.
        uint32_t limit = sim::mapper_kind(config.mapper).sram_reach(config.rom_size).limit;
        if (*sram > limit) {
            error = "the header of " + o.rom + " gives " + sim::size_text(*sram) + " of SRAM (" + sram_note +
                    "), more than mapper " + sim::mapper_kind(config.mapper).name + " reaches with " +
                    std::to_string(config.rom_size) + " bytes of ROM: give --sram " + sim::size_text(limit) +
                    " or less";
            return false;
        }
        config.sram_size = *sram;
    } else {
        // Reached when a later --set gives the size, or when --mapper was given for an image too
        // short to have a header.
        config.sram_size = 0;
    }

    return true;
}

std::string describe_cartridge(const sim::Config& config, const CartridgeOptions& o, size_t image_size,
                               const CartridgeNotes& notes)
{
    // mGBA's cartridge is tested first, because its flash is "none" too and it would otherwise be
    // reported as a plain mask ROM.
    const sim::FlashKind& flash = sim::flash_kind(config.flash);
    if (config.cartridge == sim::CartridgeModel::mgba)
        return "mGBA's cartridge, mask ROM of " + std::to_string(config.rom_size) +
               " bytes, the mapper and save mGBA gives it" + notes.mapper;
    if (!flash.present())
        return "mask ROM of " + std::to_string(config.rom_size) + " bytes, mapper " +
               sim::mapper_kind(config.mapper).name + notes.mapper + ", SRAM " +
               sim::size_text(config.sram_size) + (notes.sram.empty() ? "" : " (" + notes.sram + ")");
    // image_size comes separately because with a chip config.rom_size is the chip's capacity, not
    // the length of the image.
    if (image_size == 0) return "flash " + std::string(flash.name) + ", erased";
    return "flash " + std::string(flash.name) + ", " + std::to_string(image_size) + " bytes of " + o.rom +
           " loaded";
}

}  // namespace simtool
