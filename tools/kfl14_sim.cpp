// kfl14-sim: makes, shows and changes simulated benches, and writes Game Boy
// test images. kfl14 runs on a bench when KFL14_SIM names its directory.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/standard_descriptors.h"
#include "sim/bench.h"
#include "sim/bench_config.h"
#include "sim/bench_rom.h"
#include "sim/config_keys.h"
#include "sim/flash_kind.h"
#include "sim/header_sram.h"
#include "sim/mapper.h"
#include "sim/sram.h"
#include "sim/text.h"

namespace {

const sim::Config defaults;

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

std::vector<std::string> mapper_names(bool on_flash)
{
    std::vector<std::string> names;
    for (const sim::MapperKind& kind : sim::mapper_kinds())
        if (kind.on_flash == on_flash) names.push_back(kind.name);
    return names;
}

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

std::string flash_option_help()
{
    std::vector<std::string> choices;
    for (const sim::FlashKind& kind : sim::flash_kinds()) {
        std::string choice = kind.name;
        if (kind.id == defaults.flash) choice += " (default)";
        if (!kind.present()) choice += " (" + sim::flash_description(kind) + ")";
        choices.push_back(choice);
    }
    return "flash chip: " + sim::one_of(choices);
}

std::string mapper_option_help()
{
    return sim::one_of(mapper_names(true)) + " (the default with a chip); " + sim::one_of(mapper_names(false)) +
           " with --flash none (default: from the ROM's cartridge type)";
}

std::string hex_byte(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string padded(const char* name)
{
    std::string text = "  " + std::string(name);
    text.resize(10, ' ');
    return text;
}

// The tables the choices of `new` come from.
std::string new_footer()
{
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
        if (kind.rom_limit != 0) text += "; ROM up to " + sim::size_text(kind.rom_limit);
        text += "; SRAM up to " + sim::size_text(kind.sram.limit);
        if (kind.large_rom != 0)
            text += " (" + sim::size_text(kind.large_rom_sram.limit) + " with " + sim::size_text(kind.large_rom) +
                    " of ROM or more)";
        if (!kind.cart_types.empty()) {
            text += "; cartridge types";
            for (uint8_t type : kind.cart_types) text += " " + hex_byte(type);
        }
        text += "\n";
    }
    return text;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "kfl14-sim: %s\n", message.c_str());
    return 1;
}

bool read_file(const std::string& path, std::vector<uint8_t>& data, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": check that the file exists and is readable";
        return false;
    }
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}


// "0x378,0x278" into bases; an empty text is an empty table.
bool parse_ports(const std::string& text, std::vector<sim::Port>& ports, std::string& error)
{
    ports.clear();
    if (text.empty()) return true;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::optional<int64_t> base = sim::parse_number(item);
        if (!base || *base < 0 || *base > sim::port_base_max) {
            error = "--ports " + text + ": \"" + item +
                    "\" is not a port base: give one or two bases such as 0x378,0x278, or \"\" for none";
            return false;
        }
        ports.push_back(sim::Port{static_cast<uint16_t>(*base), true, true});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (ports.size() > sim::max_ports) {
        error = "--ports " + text + ": the printer-port table holds at most " + std::to_string(sim::max_ports) +
                " ports";
        return false;
    }
    return true;
}

// The option of `new` for a config key: "faults.mx_erase_fail" gives --mx-erase-fail.
std::string option_for(const std::string& key)
{
    std::string name = key.substr(key.find('.') + 1);
    for (char& c : name)
        if (c == '_') c = '-';
    return "--" + name;
}

bool named_by_option(const sim::ConfigKey& key)
{
    return key.name.starts_with("faults.") || key.name.ends_with("_busy_reads");
}

struct NewOptions {
    std::string dir;
    std::string flash = sim::flash_kind(defaults.flash).name;
    std::string mapper;
    std::string rom;
    std::string sram;  // empty: 128K with flash, from the header with a mask ROM
    std::string ports;
    bool ports_given = false;
    unsigned card_port = 0;
    bool card_port_given = false;
    bool no_epp = false;
    bool no_spp = false;
    std::string port_chip;  // empty: ecp-epp
    std::vector<std::pair<std::string, std::string>> values;  // config keys in the order given
};

int run_new(const NewOptions& o)
{
    sim::Config config;
    std::string error;
    const sim::FlashKind& flash = *sim::flash_kind(o.flash);
    config.flash = flash.id;
    config.rom_size = flash.capacity;

    std::vector<uint8_t> image;
    std::string guessed;
    if (!o.rom.empty() && !read_file(o.rom, image, error)) return fail(error);

    if (!flash.present()) {
        if (o.rom.empty()) return fail("a cartridge without flash holds a mask ROM: give it with --rom FILE");
        if (image.size() > UINT32_MAX) return fail(o.rom + " is too large for a mask ROM");
        config.rom_size = static_cast<uint32_t>(image.size());
        if (o.mapper.empty()) {
            if (image.size() < 0x150) return fail(o.rom + " has no Game Boy header: give the mapper with --mapper");
            const sim::MapperKind* mapper = sim::mapper_for_cart_type(image[0x147]);
            std::string type = hex_byte(image[0x147]);
            if (!mapper)
                return fail("cartridge type " + type + " of " + o.rom +
                            " has no simulated mapper: give one with --mapper " +
                            sim::joined(mapper_names(false), "|"));
            config.mapper = mapper->id;
            guessed = " (from cartridge type " + type + ")";
        }
    }
    if (!o.mapper.empty()) config.mapper = sim::mapper_kind(o.mapper)->id;
    if (flash.present() && o.mapper.empty()) config.mapper = defaults.mapper;

    bool sram_given = !o.sram.empty();
    for (const auto& [key, value] : o.values) sram_given = sram_given || key == "sram_size";
    std::string sram_note;
    if (!o.sram.empty()) {
        std::optional<uint32_t> sram = sim::parse_size(o.sram);
        if (!sram) return fail("--sram " + o.sram + ": give " + sim::one_of(sram_size_names()));
        config.sram_size = *sram;
    } else if (flash.present()) {
        config.sram_size = defaults.sram_size;
    } else if (!sram_given && image.size() >= 0x150) {
        std::optional<uint32_t> sram = sim::sram_from_header(config.mapper, image[0x149], sram_note);
        if (!sram)
            return fail(o.rom + ": " + sram_note + ": give the SRAM size with --sram " +
                        sim::joined(sram_size_names(), "|"));
        uint32_t limit = sim::mapper_kind(config.mapper).sram_reach(config.rom_size).limit;
        if (*sram > limit)
            return fail("the header of " + o.rom + " gives " + sim::size_text(*sram) + " of SRAM (" + sram_note +
                        "), more than mapper " + sim::mapper_kind(config.mapper).name + " reaches with " +
                        std::to_string(config.rom_size) + " bytes of ROM: give --sram " + sim::size_text(limit) +
                        " or less");
        config.sram_size = *sram;
    } else {
        config.sram_size = 0;
    }

    if (o.ports_given && !parse_ports(o.ports, config.ports, error)) return fail(error);
    if (!o.port_chip.empty())
        for (sim::Port& p : config.ports) p.chip = *sim::parse_port_chip(o.port_chip);
    if (o.card_port_given) config.card_port = o.card_port;
    else config.card_port = !config.ports.empty() && config.ports[0].base != 0 ? 1 : 0;
    if (o.no_epp || o.no_spp) {
        if (config.card_port == 0 || config.card_port > config.ports.size())
            return fail("--no-epp and --no-spp set the card's port, and this bench has no card");
        if (o.no_epp) config.ports[config.card_port - 1].epp = false;
        if (o.no_spp) config.ports[config.card_port - 1].spp = false;
    }
    for (const auto& [key, value] : o.values)
        if (!sim::set_config_value(config, key, value, error)) return fail(error);

    if (!sim::create_bench(o.dir, config, image, error)) return fail(error);
    std::string cartridge;
    if (!flash.present())
        cartridge = "mask ROM of " + std::to_string(config.rom_size) + " bytes, mapper " +
                    sim::mapper_kind(config.mapper).name + guessed + ", SRAM " +
                    sim::size_text(config.sram_size) + (sram_note.empty() ? "" : " (" + sram_note + ")");
    else if (image.empty())
        cartridge = "flash " + std::string(flash.name) + ", erased";
    else
        cartridge = "flash " + std::string(flash.name) + ", " + std::to_string(image.size()) +
                    " bytes of " + o.rom + " loaded";
    std::printf("made the bench %s: %s\n", o.dir.c_str(), cartridge.c_str());
    return 0;
}

int run_show(const std::string& dir)
{
    sim::Config config;
    std::string error;
    if (!sim::read_bench_config(dir, config, error)) return fail(error);
    std::string state;
    std::string misuse;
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
    std::printf("bench %s\n\n%s", dir.c_str(), sim::format_config(config, false).c_str());
    std::printf("\n[state]\n%s", state.c_str());
    if (!state.empty() && state.back() != '\n') std::printf("\n");
    std::printf("\n[port lines]\n");
    for (size_t n = 0; n < config.ports.size(); ++n) {
        std::string key = "\nport" + std::to_string(n) + ".control 0x";
        size_t at = ("\n" + state).find(key);
        if (config.ports[n].base == 0) continue;
        unsigned long control =
            at == std::string::npos ? 0 : std::strtoul(state.c_str() + at + key.size() - 1, nullptr, 16);
        std::printf("port%zu control %s\n", n + 1, sim::control_lines_text(static_cast<uint8_t>(control)).c_str());
    }
    std::printf("\n[misuse in the last run]\n%s", misuse.c_str());
    return 0;
}

int run_set(const std::string& dir, const std::string& key, const std::string& value)
{
    std::string error;
    bool powered_off = false;
    if (!sim::set_bench_value(dir, key, value, error, &powered_off)) return fail(error);
    std::printf("%s = %s\n", key.c_str(), value.c_str());
    if (powered_off) std::printf("the card's saved state does not fit this change: it starts as just powered on\n");
    return 0;
}

// The first cartridge type without a mapper for an image the no-mapper
// cartridge holds, else MBC5's first.
uint8_t default_cart_type(uint32_t size)
{
    const sim::MapperKind& plain = sim::mapper_kind(sim::Mapper::none);
    return size <= plain.rom_limit ? plain.cart_types[0] : sim::mapper_kind(sim::Mapper::mbc5).cart_types[0];
}

std::string type_option_help()
{
    const sim::MapperKind& plain = sim::mapper_kind(sim::Mapper::none);
    const sim::MapperKind& mbc5 = sim::mapper_kind(sim::Mapper::mbc5);
    return "cartridge type code (default " + hex_byte(plain.cart_types[0]) + " up to " +
           std::to_string(plain.rom_limit / 1024) + " KB, else " + hex_byte(mbc5.cart_types[0]) + ", MBC5)";
}

struct MkromOptions {
    std::string file;
    std::string size;
    std::string type;
    std::string ram = "0";
    std::string title = "KFL14 TEST";
};

int run_mkrom(const MkromOptions& o)
{
    std::optional<uint32_t> size = sim::parse_size(o.size);
    if (!size || *size < 0x150)
        return fail("--size " + o.size + ": give a size of at least 336 bytes (0x150, the end of the header), "
                                          "in bytes or with a K or M suffix");
    sim::TestRom spec;
    spec.size = *size;
    spec.type = default_cart_type(*size);
    if (!o.type.empty()) {
        std::optional<int64_t> type = sim::parse_number(o.type);
        if (!type || *type < 0 || *type > 0xFF) return fail("--type " + o.type + ": give a code from 0 to 0xFF");
        spec.type = static_cast<uint8_t>(*type);
    }
    std::optional<int64_t> ram = sim::parse_number(o.ram);
    if (!ram || *ram < 0 || *ram > 0xFF) return fail("--ram " + o.ram + ": give a code from 0 to 0xFF");
    spec.ram = static_cast<uint8_t>(*ram);
    if (o.title.size() > 16) return fail("--title " + o.title + ": a title has at most 16 characters");
    spec.title = o.title;

    std::vector<uint8_t> image = sim::make_test_rom(spec);
    std::ofstream out(o.file, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot create " + o.file + ": check that its folder exists and is writable");
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) return fail("cannot write " + o.file);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    open_standard_descriptors();
    CLI::App app{"kfl14-sim: simulated benches for kfl14 (run kfl14 with KFL14_SIM=DIR) and Game Boy test images"};
    app.require_subcommand(1);

    NewOptions made;
    CLI::App* make = app.add_subcommand("new", "make a bench in DIR (a new or empty directory)");
    make->add_option("DIR", made.dir, "bench directory")->required();
    make->footer(new_footer());
    make->add_option("--flash", made.flash, flash_option_help())->check(CLI::IsMember(flash_names()));
    make->add_option("--mapper", made.mapper, mapper_option_help())->check(CLI::IsMember(all_mapper_names()));
    make->add_option("--rom", made.rom, "image copied to the start of the erased flash, or the mask ROM");
    make->add_option("--sram", made.sram,
                     "SRAM size: " + sim::one_of(sram_size_names()) + ", as far as the mapper reaches (default: " +
                         sim::size_text(defaults.sram_size) + " with flash, from the ROM's header with --flash none)");
    CLI::Option* ports_option =
        make->add_option("--ports", made.ports, "printer-port table, such as 0x378,0x278; \"\" for none (default 0x378)");
    CLI::Option* card_port_option = make->add_option(
        "--card-port", made.card_port, "position of the card's port in the table; 0: no card (default 1)");
    make->add_option("--port-chip", made.port_chip,
                     "chip of every port: spp (no EPP hardware), epp (EPP registers) or ecp-epp (EPP registers "
                     "behind the ECR's mode, the default)")
        ->check(CLI::IsMember(port_chip_names()));
    make->add_flag("--no-epp", made.no_epp,
                   "EPP is switched off on the card's port (as in the BIOS set-up): its chip works as an spp chip");
    make->add_flag("--no-spp", made.no_spp, "SPP cycles do not work on the card's port");
    for (const sim::ConfigKey& key : sim::config_keys()) {
        if (!named_by_option(key)) continue;
        std::string name = key.name;
        if (key.kind == sim::ConfigKey::Kind::boolean)
            make->add_flag_callback(option_for(name), [&made, name] { made.values.emplace_back(name, "true"); },
                                    key.help + " (" + name + ")");
        else
            make->add_option_function<std::string>(
                option_for(name), [&made, name](const std::string& v) { made.values.emplace_back(name, v); },
                key.help + " (" + name + ")")
                ->type_name("N");
    }
    make->add_option_function<std::vector<std::string>>(
            "--set",
            [&made](const std::vector<std::string>& items) {
                for (const std::string& item : items) {
                    size_t eq = item.find('=');
                    made.values.emplace_back(item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1));
                }
            },
            "any key of config.toml, applied after the other options")
        ->type_name("KEY=VALUE");

    std::string shown;
    CLI::App* show = app.add_subcommand("show", "print a bench's settings and its card's state");
    show->add_option("DIR", shown, "bench directory")->required();

    std::string set_dir, set_key, set_value;
    CLI::App* set = app.add_subcommand("set", "change one key of a bench's config.toml");
    set->add_option("DIR", set_dir, "bench directory")->required();
    set->add_option("KEY", set_key, "key, as in config.toml: card_port, port1.epp, faults.mx_erase_fail, ...")
        ->required();
    set->add_option("VALUE", set_value, "new value")->required();

    MkromOptions rom;
    CLI::App* mkrom = app.add_subcommand(
        "mkrom", "write a Game Boy test image: valid header and checksums, every bank different");
    mkrom->add_option("FILE", rom.file, "image file to write")->required();
    mkrom->add_option("--size", rom.size,
                      "bytes, or with a K or M suffix; any size from 336 bytes, the ROM size code being "
                      "the smallest 32 KB << n that holds it")
        ->required();
    mkrom->add_option("--type", rom.type, type_option_help());
    mkrom->add_option("--title", rom.title, "title, at most 16 characters (default KFL14 TEST)");
    mkrom->add_option("--ram", rom.ram, "RAM size code (default 0)");

    CLI11_PARSE(app, argc, argv);
    made.ports_given = ports_option->count() > 0;
    made.card_port_given = card_port_option->count() > 0;

    if (make->parsed()) return run_new(made);
    if (show->parsed()) return run_show(shown);
    if (set->parsed()) return run_set(set_dir, set_key, set_value);
    return run_mkrom(rom);
}
