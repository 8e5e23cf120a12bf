#include "dump/dat.h"

#include <zip.h>

#include <pugixml.hpp>

#include <cerrno>
#include <cstring>

#include "common/shown_text.h"
#include "dump/clrmamepro.h"
#include "process/files.h"

namespace {

// No DAT comes near this; a larger file is not one.
constexpr uint64_t largest_dat = uint64_t{1} << 30;

const char* failure_text(int reason)
{
    if (reason == EISDIR) return "it is a directory";
    if (reason == not_regular_file) return "it is not a regular file";
    return std::strerror(reason);
}

bool read_whole(const std::string& path, std::vector<char>& bytes, std::string& error)
{
    uint64_t size = 0;
    if (!file_stat(path.c_str(), size)) {
        const int reason = file_failure();
        const bool absent = reason == ENOENT || reason == ENOTDIR;
        error = path + ": " + failure_text(reason) +
                (absent ? ": check the name, or download the DAT (the XML one) and name it"
                        : ": name the DAT file itself");
        return false;
    }
    if (size > largest_dat) {
        error = path + " holds " + std::to_string(size) + " bytes, more than any DAT: name a DAT file";
        return false;
    }
    File* file = file_open(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open " + path + " for reading: " + failure_text(file_failure()) +
                ": check its permissions";
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    const size_t got = file_read(file, bytes.data(), bytes.size());
    const int reason = file_failure();
    file_close(file);
    if (got != bytes.size()) {
        error = "cannot read " + path + ": " +
                (reason == 0 ? std::string("it changed while it was read") : failure_text(reason)) +
                ": check the disk, or copy the DAT elsewhere";
        return false;
    }
    return true;
}

bool is_zip(const std::vector<char>& bytes)
{
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "PK\3\4", 4) == 0;
}

bool ends_with_dat(const char* name)
{
    const size_t length = std::strlen(name);
    if (length < 4) return false;
    const char* tail = name + length - 4;
    return strcasecmp(tail, ".dat") == 0 || strcasecmp(tail, ".xml") == 0;
}

// The archive's first .dat (or .xml) member.
bool unzip(std::vector<char>& bytes, const std::string& path, std::string& error)
{
    zip_error_t problem;
    zip_error_init(&problem);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &problem);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &problem) : nullptr;
    if (archive == nullptr) {
        error = path + " is not a zip archive that can be read (" + zip_error_strerror(&problem) +
                "): download it again";
        if (source) zip_source_free(source);
        zip_error_fini(&problem);
        return false;
    }
    zip_error_fini(&problem);
    const zip_int64_t members = zip_get_num_entries(archive, 0);
    zip_int64_t chosen = -1;
    for (zip_int64_t n = 0; n < members && chosen < 0; ++n) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(n), 0);
        if (name && ends_with_dat(name)) chosen = n;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (chosen < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(chosen), 0, &st) != 0 ||
        (st.valid & ZIP_STAT_SIZE) == 0) {
        error = path + " is a zip archive without a .dat file in it: download No-Intro's DAT again";
        zip_discard(archive);
        return false;
    }
    if (st.size > largest_dat) {
        error = path + " holds a member larger than any DAT: name a DAT file";
        zip_discard(archive);
        return false;
    }
    std::vector<char> member(static_cast<size_t>(st.size));
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(chosen), 0);
    const zip_int64_t got = file ? zip_fread(file, member.data(), member.size()) : -1;
    if (file) zip_fclose(file);
    zip_discard(archive);
    if (got < 0 || static_cast<uint64_t>(got) != st.size) {
        error =
            path + ": the DAT in the archive cannot be unpacked (the archive is damaged): download it again";
        return false;
    }
    bytes.swap(member);
    return true;
}

// The index of the first byte from at on that is not a blank.
size_t past_blanks(const std::vector<char>& bytes, size_t at)
{
    while (at < bytes.size() &&
           (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
        ++at;
    return at;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly 2 * count hexadecimal digits, either case.
bool read_hex(const char* text, uint8_t* out, size_t count)
{
    for (size_t n = 0; n < count; ++n) {
        const int high = hex_value(text[2 * n]);
        if (high < 0) return false;
        const int low = hex_value(text[2 * n + 1]);
        if (low < 0) return false;
        out[n] = static_cast<uint8_t>(high << 4 | low);
    }
    return text[2 * count] == '\0';
}

template <size_t n>
bool read_hash(const pugi::xml_node& rom, const char* name, bool& has, std::array<uint8_t, n>& out)
{
    const pugi::xml_attribute attribute = rom.attribute(name);
    if (!attribute) return true;
    has = read_hex(attribute.value(), out.data(), n);
    return has;
}

bool read_status(const char* text, RomStatus& status)
{
    static constexpr struct {
        const char* name;
        RomStatus status;
    } names[] = {{"good", RomStatus::good},
                 {"verified", RomStatus::verified},
                 {"baddump", RomStatus::baddump},
                 {"nodump", RomStatus::nodump}};
    if (*text == '\0') return true;
    for (const auto& entry : names)
        if (std::strcmp(text, entry.name) == 0) {
            status = entry.status;
            return true;
        }
    return false;
}

// A rom element whose size or hashes cannot be read is left out: it could
// only match by a hash it does not really give.
bool read_rom(const pugi::xml_node& node, const char* game, DatRom& rom)
{
    rom.game = game;
    rom.name = node.attribute("name").value();
    const char* size = node.attribute("size").value();
    if (*size < '0' || *size > '9') return false;
    char* end = nullptr;
    errno = 0;
    rom.size = std::strtoull(size, &end, 10);
    if (*end != '\0' || errno != 0) return false;
    const pugi::xml_attribute crc = node.attribute("crc");
    if (crc) {
        std::array<uint8_t, 4> bytes{};
        if (!read_hex(crc.value(), bytes.data(), 4)) return false;
        rom.has_crc32 = true;
        rom.crc32 = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    }
    return read_hash(node, "md5", rom.has_md5, rom.md5) && read_hash(node, "sha1", rom.has_sha1, rom.sha1) &&
           read_hash(node, "sha256", rom.has_sha256, rom.sha256) &&
           read_status(node.attribute("status").value(), rom.status);
}

}  // namespace

const char* status_name(RomStatus status)
{
    switch (status) {
    case RomStatus::good: return "good";
    case RomStatus::verified: return "verified";
    case RomStatus::baddump: return "baddump";
    case RomStatus::nodump: return "nodump";
    }
    return "good";
}

std::string dat_title(const Dat& dat)
{
    std::string title = dat.version.empty() ? dat.name : dat.name + " (" + dat.version + ")";
    for (char& c : title) c = shown_char(c);
    return title;
}

bool read_dat(std::vector<char>& bytes, const std::string& path, Dat& dat, std::string& error)
{
    if (is_zip(bytes) && !unzip(bytes, path, error)) return false;
    if (past_blanks(bytes, 0) == bytes.size()) {
        error = path + " is empty: download the DAT again";
        return false;
    }
    if (is_clrmamepro(bytes)) return read_clrmamepro(bytes, path, dat, error);
    // Names carry entities (&amp;); nothing else of a DAT needs more than
    // the elements, attributes and text, and a 100,000-entry DAT parses in
    // half the time without the rest.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(bytes.data(), bytes.size(), pugi::parse_minimal | pugi::parse_escapes);
    if (!parsed) {
        error = path + " is not well-formed XML (" + parsed.description() + " at byte " +
                std::to_string(parsed.offset) + "): it may be cut short or not a DAT; download it again";
        return false;
    }
    const pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "datafile") != 0) {
        error = path + " is XML but not a Logiqx DAT: its root element is <" + std::string(root.name()) +
                ">, not <datafile>: name a Logiqx XML DAT such as No-Intro's";
        return false;
    }
    dat.path = path;
    const pugi::xml_node header = root.child("header");
    dat.name = header.child_value("name");
    if (dat.name.empty()) dat.name = path;
    dat.version = header.child_value("version");
    dat.roms.clear();
    for (const pugi::xml_node& game : root.children()) {
        if (std::strcmp(game.name(), "game") != 0 && std::strcmp(game.name(), "machine") != 0) continue;
        const char* game_name = game.attribute("name").value();
        for (const pugi::xml_node& node : game.children("rom")) {
            DatRom rom;
            if (read_rom(node, game_name, rom)) dat.roms.push_back(std::move(rom));
        }
    }
    if (dat.roms.empty()) {
        error = path + " is a Logiqx DAT that lists no ROM: name a DAT of Game Boy games, such as No-Intro's";
        return false;
    }
    return true;
}

bool load_dat(const std::string& path, Dat& dat, std::string& error)
{
    std::vector<char> bytes;
    return read_whole(path, bytes, error) && read_dat(bytes, path, dat, error);
}
