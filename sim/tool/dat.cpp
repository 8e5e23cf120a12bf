/*
 * Prints a one-game DAT for the image a bench holds. bench_dat reads the bench's config for the
 * ROM size, reads the ROM file up to that size, takes title and length from the Game Boy header,
 * and puts digests of exactly that length into the XML. An empty result means failure, with the
 * reason in error.
 */
#include "sim/tool/dat.h"

#include <cstdint>
#include <vector>

#include "dump/digest.h"
#include "dump/header_facts.h"
#include "sim/bench/bench.h"
#include "sim/bench/bench_dir.h"
#include "sim/tool/files.h"

namespace simtool {

namespace {

// Works in one pass over the input, so the & of an entity it has just written is not escaped
// again. An apostrophe may stay, as the attributes are in double quotes.
std::string xml_text(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string bench_dat(const std::string& dir, std::string& error)
{
    sim::Config config;
    if (!sim::read_bench_config(dir, config, error)) return "";
    std::vector<uint8_t> rom;
    const std::string path = dir + "/" + sim::bench_rom_file;
    // config.rom_size is the limit, so a ROM file that has grown beyond the bench's cartridge is
    // refused.
    if (!read_regular_file(path, path, config.rom_size, "restore it or make a new bench", rom, error))
        return "";
    const HeaderFacts header = header_facts(rom.data(), rom.size());
    // 0 stands for "no usable size", whether the header is missing or announces none.
    const uint64_t size = header.present ? announced_size(header.rom_size) : 0;
    // The last test also keeps the digests inside the buffer: a header that announces 65536 bytes
    // in a ROM of 32768 is refused.
    if (!header.present || header.header_stored != header.header_computed || size == 0 || size > rom.size()) {
        error = "the cartridge of the bench " + dir +
                " holds no Game Boy image whose header gives its size: write one first (kfl14 game.gb)";
        return "";
    }
    // Bytes after the announced size are left out: a 32768-byte game on a larger chip is hashed as
    // 32768 bytes, without the erased rest.
    const Digests d = digests_of(rom.data(), static_cast<size_t>(size));
    // Escaped once here and then used three times below: the title A&B becomes A&amp;B, followed
    // by the bench's suffix.
    const std::string game =
        xml_text((header.title.empty() ? std::string("Untitled") : header.title) + " (kfl14-sim bench)");
    std::string text;
    text += "<?xml version=\"1.0\"?>\n";
    text +=
        "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
        "\"http://www.logiqx.com/Dats/datafile.dtd\">\n";
    text += "<datafile>\n";
    text += "\t<header>\n";
    text += "\t\t<name>kfl14-sim bench</name>\n";
    text += "\t\t<description>The game in the cartridge of a kfl14-sim bench</description>\n";
    text += "\t\t<version>1</version>\n";
    text += "\t\t<author>kfl14-sim</author>\n";
    text += "\t</header>\n";
    text += "\t<game name=\"" + game + "\">\n";
    text += "\t\t<description>" + game + "</description>\n";
    text += "\t\t<rom name=\"" + game + ".gb\" size=\"" + std::to_string(size) + "\" crc=\"" +
            crc32_text(d.crc32) + "\" md5=\"" + hex_digits(d.md5) + "\" sha1=\"" + hex_digits(d.sha1) +
            "\" sha256=\"" + hex_digits(d.sha256) + "\" status=\"verified\"/>\n";
    text += "\t</game>\n";
    text += "</datafile>\n";
    return text;
}

}  // namespace simtool
