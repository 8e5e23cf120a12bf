/*
 * Turns the text of the mkrom options into a sim::TestRom, has sim::make_test_rom build the image
 * from it, writes the file and prints a one-line summary. The first check that fails ends the run
 * through fail, before a file is written. The order of the steps matters: the RAM code is parsed
 * ahead of the type, because a mapper name can stand for one type with RAM and another without,
 * and the size and type must be settled before the MBC2 limit and the Camera's frames can be
 * judged.
 */
#include "sim/tool/mkrom.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/shown_text.h"
#include "sim/bench/camera_frames.h"
#include "sim/bench/test_rom.h"
#include "sim/bench/text.h"
#include "sim/hardware/mapper.h"
#include "sim/tool/cartridge.h"
#include "sim/tool/files.h"

namespace simtool {

namespace {

constexpr uint32_t header_end = 0x150;
// The size that ROM size code 0 stands for; each code above it doubles the size, so code 5 is 32K
// << 5 = 1M.
constexpr uint32_t smallest_rom = 32 * 1024;

// The cartridge type a mapper name stands for: without RAM, and with RAM
// and a battery (when the RAM size is not 0).
struct NamedType {
    sim::Mapper mapper;
    uint8_t plain;
    // The same code as plain where the mapper has one type in this table, so that --ram does not
    // change it (camera, mbc2, mbc7).
    uint8_t with_ram;
};
// Both parse_type and the help text walk this table: a mapper added here can be given by name and
// is listed at once, in this order.
constexpr NamedType named_types[] = {
    {sim::Mapper::none, 0x00, 0x09}, {sim::Mapper::mbc1, 0x01, 0x03},   {sim::Mapper::mbc3, 0x11, 0x13},
    {sim::Mapper::mbc5, 0x19, 0x1B}, {sim::Mapper::camera, 0xFC, 0xFC}, {sim::Mapper::mbc2, 0x06, 0x06},
    {sim::Mapper::mbc7, 0x22, 0x22},
};

// The RAM sizes of the RAM size codes 0 to 5.
constexpr uint32_t ram_code_sizes[] = {0, 2 * 1024, 8 * 1024, 32 * 1024, 128 * 1024, 64 * 1024};

int fail(const std::string& message)
{
    std::fprintf(stderr, "kfl14-sim: %s\n", message.c_str());
    return 1;
}

std::string hex_byte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string lower(std::string text)
{
    // The cast to unsigned char is needed: std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 0x7F.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string type_names()
{
    std::vector<std::string> names;
    for (const NamedType& t : named_types) names.push_back(sim::mapper_kind(t.mapper).name);
    return sim::one_of(names);
}

std::string ram_size_names()
{
    std::vector<std::string> names;
    // In order of size, unlike ram_code_sizes, where code 4 is 128K and code 5 is 64K. A size
    // added to that table has to be added here by hand.
    for (uint32_t size : {0u, 2u * 1024, 8u * 1024, 32u * 1024, 64u * 1024, 128u * 1024})
        names.push_back(sim::size_text(size));
    return sim::one_of(names);
}

// "0x1B" or "mbc5".
std::optional<uint8_t> parse_type(const std::string& text, bool with_ram)
{
    std::optional<int64_t> code = sim::parse_number(text);
    if (code) {
        // A number out of range is refused here and not tried as a mapper name.
        if (*code < 0 || *code > 0xFF) return std::nullopt;
        return static_cast<uint8_t>(*code);
    }
    const sim::MapperKind* kind = sim::mapper_kind(lower(text));
    if (!kind) return std::nullopt;
    for (const NamedType& t : named_types)
        if (t.mapper == kind->id) return with_ram ? t.with_ram : t.plain;
    // Reached for a mapper that the simulator knows by name but that has no row in named_types.
    return std::nullopt;
}

// A code below 2048 ("3", "0x03"), or a size with a suffix or in bytes
// ("32K", "32768").
std::optional<uint8_t> parse_ram(const std::string& text)
{
    std::optional<int64_t> code = sim::parse_number(text);
    if (code && *code >= 0 && *code <= 0xFF) return static_cast<uint8_t>(*code);
    // Refuses negative numbers and 256 to 2047, which are neither a code nor a RAM size. From 2048
    // (2K, the smallest size but 0) a bare number is read as bytes: "8192" passes this line,
    // parses as a size and matches entry 2, so the code is 2.
    if (code && *code < 2048) return std::nullopt;
    std::optional<uint32_t> size = sim::parse_size(text);
    if (!size) return std::nullopt;
    for (uint8_t n = 0; n < sizeof ram_code_sizes / sizeof ram_code_sizes[0]; n++)
        if (ram_code_sizes[n] == *size) return n;
    return std::nullopt;
}

// "1M (ROM size code 0x05)", or for an odd size what its code says.
std::string rom_size_text(uint32_t size, uint8_t code)
{
    // For 40000 bytes and code 1, coded is 65536, so the text calls the size odd and gives 64K as
    // what the code rounds it up to.
    uint32_t coded = smallest_rom << code;
    if (coded == size) return sim::size_text(size) + ", ROM size code " + hex_byte(code);
    return "an odd size, which ROM size code " + hex_byte(code) + " rounds up to " + sim::size_text(coded);
}

std::string ram_text(uint8_t code)
{
    // --ram takes codes up to 0xFF, more than the table has entries, so the index is checked
    // before use.
    if (code < sizeof ram_code_sizes / sizeof ram_code_sizes[0])
        return "RAM size code " + hex_byte(code) + " (" + sim::size_text(ram_code_sizes[code]) + ")";
    return "RAM size code " + hex_byte(code) + " (no size of its own)";
}

}  // namespace

std::string mkrom_size_help()
{
    return "bytes, or with a K, KB, M or MB suffix: 32768, 32K, 32KB, 2M; from 336 (0x150, the end of the "
           "header) to " +
           sim::size_text(largest_mask_rom()) +
           ". The ROM size code is the smallest 32K << n that holds it, so odd sizes make images that kfl14 refuses";
}

std::string mkrom_type_help()
{
    const sim::MapperKind& plain = sim::mapper_kind(sim::Mapper::none);
    return "cartridge type: a code from 0 to 0xFF, or a mapper name, " + type_names() +
           " (its type with RAM and battery when --ram is not 0); default " + hex_byte(plain.cart_types[0]) +
           " up to " + sim::size_text(plain.rom_limit) + ", else 0x19 (MBC5)";
}

std::string mkrom_ram_help()
{
    return "RAM size: a size, " + ram_size_names() + ", or a RAM size code from 0 to 0xFF (default 0)";
}

int run_mkrom(const MkromOptions& o)
{
    std::optional<uint64_t> size = sim::parse_byte_count(o.size);
    if (!size)
        return fail("--size " + o.size +
                    " is not a size: give bytes, or a number with a K, KB, M or MB suffix "
                    "(32768, 32K, 32KB, 2M)");
    // Has to come before the size is narrowed to 32 bits for spec.size: 4295000064 bytes (4G +
    // 32K) would otherwise turn into 32768 and pass.
    if (*size > largest_mask_rom())
        return fail("--size " + o.size + " is " + std::to_string(*size) +
                    " bytes: no Game Boy cartridge holds more "
                    "than " +
                    sim::size_text(largest_mask_rom()) + " (ROM size code 0x08); give " +
                    sim::size_text(largest_mask_rom()) + " or less");
    if (*size < header_end)
        return fail("--size " + o.size + " is " + std::to_string(*size) +
                    " bytes: an image holds at least 336 " +
                    "(0x150, the end of its header); give 32K for the smallest cartridge");

    std::optional<uint8_t> ram = parse_ram(o.ram);
    if (!ram)
        return fail("--ram " + o.ram + ": give a RAM size, " + ram_size_names() +
                    ", or a code from 0 to 0xFF");

    sim::TestRom spec;
    spec.size = static_cast<uint32_t>(*size);
    spec.ram = *ram;
    const sim::MapperKind& plain = sim::mapper_kind(sim::Mapper::none);
    // The default follows from the ROM size alone. RAM plays a part only when --type gives a
    // mapper name.
    spec.type = spec.size <= plain.rom_limit ? plain.cart_types[0]
                                             : sim::mapper_kind(sim::Mapper::mbc5).cart_types[0];
    if (!o.type.empty()) {
        // The test is on the RAM size code, not on a size in bytes: "mbc5" with --ram 8K (code 2)
        // gives 0x1B, with --ram 0 it gives 0x19.
        std::optional<uint8_t> type = parse_type(o.type, spec.ram != 0);
        if (!type) return fail("--type " + o.type + ": give a code from 0 to 0xFF, or " + type_names());
        spec.type = *type;
    }
    // An MBC2 drives four ROM bank lines: no MBC2 cartridge holds more.
    const sim::MapperKind& mbc2 = sim::mapper_kind(sim::Mapper::mbc2);
    // Looked up from the final type, so that the code 0x06 is held to the same limit as the name
    // mbc2. Kinds are compared by address; a null result, for a type without a simulated mapper,
    // matches none.
    const sim::MapperKind* typed = sim::mapper_for_cart_type(spec.type);
    if (typed == &mbc2 && spec.size > mbc2.rom_limit)
        return fail("--size " + o.size + " is " + std::to_string(spec.size) + " bytes: an MBC2 (type " +
                    hex_byte(spec.type) + ") reaches " + sim::size_text(mbc2.rom_limit) +
                    " of ROM at most (" + std::to_string(mbc2.rom_limit / 0x4000) + " banks); give " +
                    sim::size_text(mbc2.rom_limit) + " or less");
    if (o.title.size() > 16) return fail("--title " + o.title + ": a title has at most 16 bytes");
    spec.title = o.title;
    std::optional<int64_t> seed = sim::parse_number(o.seed);
    if (!seed || *seed < 0 || *seed > 0xFFFFFFFF)
        return fail("--seed " + o.seed + ": give a number from 0 to 0xFFFFFFFF");
    spec.seed = static_cast<uint32_t>(*seed);
    // A Camera's ROM holds the frames of its photos.
    const bool camera = sim::mapper_for_cart_type(spec.type) == &sim::mapper_kind(sim::Mapper::camera);
    // A Camera image too small for the frames is still made, without them, and the summary says
    // so. 1M is enough, as its banks run from 0x00 to 0x3F.
    spec.camera_frames = camera && spec.size >= sim::camera_frames_end;

    std::vector<uint8_t> image = sim::make_test_rom(spec);
    std::string error;
    if (!write_new_file(o.file, image, o.force, error)) return fail(error);

    const sim::MapperKind* mapper = sim::mapper_for_cart_type(spec.type);
    std::string type = "type " + hex_byte(spec.type) + " (" +
                       (mapper ? "mapper " + std::string(mapper->name) : std::string("no simulated mapper")) +
                       ")";
    std::string title = spec.title;
    // Changes only the copy that is printed; the image was built from the title as given.
    for (char& c : title) c = shown_char(c);
    const std::string frames = spec.camera_frames ? ", the Camera's 18 test frames in banks 0x34-0x35"
                               : camera
                                   ? ", no room for the Camera's frames (they need banks 0x34-0x35: give "
                                     "--size 1M)"
                                   : "";
    std::printf("wrote %s: %u bytes (%s), %s, %s, title \"%s\", seed %u%s\n", o.file.c_str(), spec.size,
                rom_size_text(spec.size, sim::rom_size_code(spec.size)).c_str(), type.c_str(),
                ram_text(spec.ram).c_str(), title.c_str(), spec.seed, frames.c_str());
    return 0;
}

}  // namespace simtool
