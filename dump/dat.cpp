/*
 * Reads a game database into a list of ROM entries under one memory budget. load_dat reads the
 * named file whole and passes it to read_dat, which swaps a zip archive for its chosen member,
 * hands ClrMamePro text to read_clrmamepro and parses what remains as Logiqx XML. Size checks come
 * before the big allocations, and the XML parser's own memory goes through counted_allocate and
 * counted_deallocate. Their counters are file-wide and unlocked, and pugixml's memory hooks are
 * process-wide, so XML parses must not run at the same time.
 */
#include "dump/dat.h"

#include <zip.h>

#include <pugixml.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/shown_text.h"
#include "dump/clrmamepro.h"
#include "process/files.h"

namespace {

// Memory an entry takes beyond its game name: the entry itself and the
// list's room for it.
constexpr uint64_t entry_cost = sizeof(DatRom) + 32;

// A name or any other string of a DAT as it is kept: at most
// dat_text_limit bytes, cut at the start of a UTF-8 character.
std::string kept_text(const char* text)
{
    size_t length = std::strlen(text);
    if (length > dat_text_limit) {
        // text[length] is the first byte dropped; while it is a continuation byte the cut would
        // split a character, so it moves back. With a two-byte character at 255 and 256, length
        // goes from 256 to 255 and the whole character is left out.
        length = dat_text_limit;
        while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) --length;
    }
    return std::string(text, length);
}

// The same, as it may be shown: control bytes as dots.
std::string shown_text(const char* text)
{
    std::string kept = kept_text(text);
    for (char& c : kept) c = shown_char(c);
    return kept;
}

// The parser's own memory (its tree of the DAT), counted against the
// budget: an allocation beyond dom_limit fails, and the parse with it.
constexpr size_t dom_header = 16;  // keeps the size; malloc's alignment
// Bytes in blocks not yet freed, each block's header included.
uint64_t dom_bytes = 0;
// Compared with the running total dom_bytes, not with one parse's share; UINT64_MAX means no limit
// outside a parse.
uint64_t dom_limit = UINT64_MAX;
// Set when the budget, not malloc, refused a block: pugixml reports both as out of memory, and
// read_dat picks its message by this.
bool dom_over = false;

// The block starts with its size, and the caller gets the address dom_header bytes further on. A
// request for 100 bytes thus counts as 116, and counted_deallocate can take off the same 116
// without being told the size.
void* counted_allocate(size_t size)
{
    if (dom_bytes + size + dom_header > dom_limit) {
        dom_over = true;
        return nullptr;
    }
    void* block = std::malloc(size + dom_header);
    if (block == nullptr) return nullptr;
    *static_cast<size_t*>(block) = size;
    dom_bytes += size + dom_header;
    return static_cast<char*>(block) + dom_header;
}

// Takes only pointers that counted_allocate returned: it steps back to the header to find the size
// and the address malloc gave.
void counted_deallocate(void* pointer)
{
    if (pointer == nullptr) return;
    char* block = static_cast<char*>(pointer) - dom_header;
    dom_bytes -= *reinterpret_cast<size_t*>(block) + dom_header;
    std::free(block);
}

std::string over_budget(const std::string& path)
{
    return path + " takes more memory to read than the " + std::to_string(dat_memory_limit) +
           " bytes that the DATs of one run may take: name the DAT of the cartridge's system alone";
}

// The argument what is the verb phrase between the path and the size, such as "holds"; budget is
// what is left for this DAT, which may be less than dat_memory_limit.
std::string too_large(const std::string& path, const std::string& what, uint64_t size, uint64_t budget)
{
    return path + " " + what + " " + std::to_string(size) + " bytes, more than the " +
           std::to_string(budget) + " bytes left of the " + std::to_string(dat_memory_limit) +
           " that the DATs of one run may take: name the DAT of the cartridge's system alone";
}

const char* failure_text(int reason)
{
    if (reason == EISDIR) return "it is a directory";
    if (reason == not_regular_file) return "it is not a regular file";
    return std::strerror(reason);
}

// Takes the size from file_stat first, so a file over the budget is refused before it is opened or
// room is made for it. An empty file passes here and is reported by read_dat.
bool read_whole(const std::string& path, std::vector<char>& bytes, uint64_t budget, std::string& error)
{
    uint64_t size = 0;
    if (!file_stat(path.c_str(), size)) {
        const int reason = file_failure();
        // ENOTDIR means that a part of the path before the last is no directory, so the named file
        // cannot exist either.
        const bool absent = reason == ENOENT || reason == ENOTDIR;
        error = path + ": " + failure_text(reason) +
                (absent ? ": check the name, or download the DAT (the XML one) and name it"
                        : ": name the DAT file itself");
        return false;
    }
    if (size > budget) {
        error = too_large(path, "holds", size, budget);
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
    // Taken before file_close, so that the reason reported is that of the read.
    const int reason = file_failure();
    file_close(file);
    // Fewer bytes than file_stat promised, with no failure recorded, means that the file shrank in
    // between.
    if (got != bytes.size()) {
        error = "cannot read " + path + ": " +
                (reason == 0 ? std::string("it changed while it was read") : failure_text(reason)) +
                ": check the disk, or copy the DAT elsewhere";
        return false;
    }
    return true;
}

// A zip archive begins with its first member's local header, or, holding
// no member, with the end of its central directory.
bool is_zip(const std::vector<char>& bytes)
{
    return bytes.size() >= 4 &&
           (std::memcmp(bytes.data(), "PK\3\4", 4) == 0 || std::memcmp(bytes.data(), "PK\5\6", 4) == 0);
}

// Letter case does not matter: "GAMES.DAT" counts. Names under four bytes are turned away first,
// as tail would point before their start.
bool ends_with_dat(const char* name)
{
    const size_t length = std::strlen(name);
    if (length < 4) return false;
    const char* tail = name + length - 4;
    return strcasecmp(tail, ".dat") == 0 || strcasecmp(tail, ".xml") == 0;
}

// The archive's first .dat (or .xml) member.
bool unzip(std::vector<char>& bytes, const std::string& path, uint64_t budget, std::string& error)
{
    zip_error_t problem;
    zip_error_init(&problem);
    // The 0 leaves the buffer with bytes: libzip reads from it without owning it, so bytes must
    // stay unchanged until the archive is discarded.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &problem);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &problem) : nullptr;
    if (archive == nullptr) {
        error = path + " is not a zip archive that can be read (" + zip_error_strerror(&problem) +
                "): download it again";
        // zip_open_from_source takes over the source only when it succeeds; after a failure it is
        // still ours to free.
        if (source) zip_source_free(source);
        zip_error_fini(&problem);
        return false;
    }
    zip_error_fini(&problem);
    const zip_int64_t members = zip_get_num_entries(archive, 0);
    zip_int64_t chosen = -1;
    // Stops at the first match in archive order; chosen stays -1 when no name fits.
    for (zip_int64_t n = 0; n < members && chosen < 0; ++n) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(n), 0);
        if (name && ends_with_dat(name)) chosen = n;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    // The valid bits tell which fields of st were filled in; without ZIP_STAT_SIZE there would be
    // no size to hold against the budget.
    if (chosen < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(chosen), 0, &st) != 0 ||
        (st.valid & ZIP_STAT_SIZE) == 0) {
        error = path + " is a zip archive without a .dat file in it: download No-Intro's DAT again";
        zip_discard(archive);
        return false;
    }
    // The size the archive claims, checked before anything is allocated.
    if (st.size > budget) {
        error = too_large(path, "holds a DAT (" + shown_text(st.name ? st.name : "") + ") that unpacks to",
                          st.size, budget);
        zip_discard(archive);
        return false;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE) {
        error = path + ": the DAT in the archive (" + shown_text(st.name ? st.name : "") +
                ") is encrypted: unpack it with its password and name the DAT itself";
        zip_discard(archive);
        return false;
    }
    std::vector<char> member(static_cast<size_t>(st.size));
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(chosen), 0);
    // -1 stands for a member that would not open as well as for a failed read, so one test below
    // covers both.
    const zip_int64_t got = file ? zip_fread(file, member.data(), member.size()) : -1;
    if (file) zip_fclose(file);
    zip_discard(archive);
    if (got < 0 || static_cast<uint64_t>(got) != st.size) {
        error =
            path + ": the DAT in the archive cannot be unpacked (the archive is damaged): download it again";
        return false;
    }
    // Only now, with the archive discarded, may the buffer be replaced. The archive's bytes go to
    // member and are freed on return.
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
    // The low digit is looked at only after the high one proved to be a digit, so a text that is
    // too short stops at its terminating zero and is not read beyond it. For count 4, "5956AADE"
    // gives 59 56 AA DE, and text[8] must then be the end. On failure out may be partly written.
    for (size_t n = 0; n < count; ++n) {
        const int high = hex_value(text[2 * n]);
        if (high < 0) return false;
        const int low = hex_value(text[2 * n + 1]);
        if (low < 0) return false;
        out[n] = static_cast<uint8_t>(high << 4 | low);
    }
    return text[2 * count] == '\0';
}

// A missing attribute is no error and leaves has false; one that is present but unreadable, an
// empty one included, returns false and costs the whole entry.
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
    // pugixml gives an empty string for a missing attribute; status then keeps the value the
    // caller set, which is good in a new DatRom.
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
bool read_rom(const pugi::xml_node& node, const std::string& game, DatRom& rom)
{
    rom.game = game;
    rom.name = node.attribute("name").value();
    const char* size = node.attribute("size").value();
    // strtoull would accept leading blanks and a sign, and would turn "-1" into a huge number, so
    // the first character must be a digit.
    if (*size < '0' || *size > '9') return false;
    char* end = nullptr;
    errno = 0;
    rom.size = std::strtoull(size, &end, 10);
    // Refuses trailing text such as "65536 B" and, through errno, numbers too large for the type;
    // errno is zeroed above because strtoull does not clear it.
    if (*end != '\0' || errno != 0) return false;
    const pugi::xml_attribute crc = node.attribute("crc");
    if (crc) {
        std::array<uint8_t, 4> bytes{};
        if (!read_hex(crc.value(), bytes.data(), 4)) return false;
        rom.has_crc32 = true;
        // The first two digits are the highest byte: 59 56 AA DE becomes 0x5956AADE.
        rom.crc32 = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    }
    // Stops at the first unreadable value, leaving rom half filled; the caller must drop it when
    // this returns false.
    return read_hash(node, "md5", rom.has_md5, rom.md5) && read_hash(node, "sha1", rom.has_sha1, rom.sha1) &&
           read_hash(node, "sha256", rom.has_sha256, rom.sha256) &&
           read_status(node.attribute("status").value(), rom.status);
}

}  // namespace

// The ClrMamePro reader compares its status words with these strings, so changing one changes what
// that reader accepts. read_status has its own table, to be kept in step.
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

// The name and version are stored with their control bytes, so they are replaced here, in the copy
// to be shown.
std::string dat_title(const Dat& dat)
{
    std::string title = dat.version.empty() ? dat.name : dat.name + " (" + dat.version + ")";
    for (char& c : title) c = shown_char(c);
    return title;
}

bool read_dat(std::vector<char>& bytes, const std::string& path, Dat& dat, std::string& error,
              uint64_t budget)
{
    // Comes first, so that every check below sees the unpacked member and not the archive.
    if (is_zip(bytes) && !unzip(bytes, path, budget, error)) return false;
    if (past_blanks(bytes, 0) == bytes.size()) {
        error = path + " is empty: download the DAT again";
        return false;
    }
    if (is_clrmamepro(bytes)) return read_clrmamepro(bytes, path, dat, error);
    // Names carry entities (&amp;); nothing else of a DAT needs more than
    // the elements, attributes and text, and a 100,000-entry DAT parses in
    // half the time without the rest.
    // The text and the parser's tree of it both count against the budget.
    pugi::set_memory_management_functions(counted_allocate, counted_deallocate);
    // Needed for callers that pass bytes directly, and it keeps the subtraction below from
    // wrapping round.
    if (bytes.size() > budget) {
        error = too_large(path, "holds", bytes.size(), budget);
        return false;
    }
    // The tree may use what the text leaves over: with a budget of 1000, a text of 300 and
    // dom_bytes at 0, the limit is 700.
    dom_limit = dom_bytes + (budget - bytes.size());
    dom_over = false;
    pugi::xml_document document;
    // The tree's strings point into bytes, which must therefore stay untouched while document
    // lives; whatever goes into dat is copied.
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(bytes.data(), bytes.size(), pugi::parse_minimal | pugi::parse_escapes);
    dom_limit = UINT64_MAX;
    if (parsed.status == pugi::status_out_of_memory) {
        error =
            dom_over
                ? over_budget(path)
                : path + " needs more memory to be read than there is: name a smaller DAT, or free memory";
        return false;
    }
    if (!parsed) {
        error = path + " is not well-formed XML (" + parsed.description() + " at byte " +
                std::to_string(parsed.offset) + "): it may be cut short or not a DAT; download it again";
        return false;
    }
    const pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "datafile") != 0) {
        error = path + " is XML but not a Logiqx DAT: its root element is <" + shown_text(root.name()) +
                ">, not <datafile>: name a Logiqx XML DAT such as No-Intro's";
        return false;
    }
    dat.path = path;
    // A missing header gives a null node, whose child_value is an empty string, so the name falls
    // back to the path and the version stays empty.
    const pugi::xml_node header = root.child("header");
    dat.name = kept_text(header.child_value("name"));
    if (dat.name.empty()) dat.name = path;
    dat.version = kept_text(header.child_value("version"));
    dat.roms.clear();
    // The text and its tree stay in memory while its entries are read.
    uint64_t used = bytes.size() + dom_bytes;
    for (const pugi::xml_node& game : root.children()) {
        if (std::strcmp(game.name(), "game") != 0 && std::strcmp(game.name(), "machine") != 0) continue;
        const std::string game_name = kept_text(game.attribute("name").value());
        for (const pugi::xml_node& node : game.children("rom")) {
            // Made anew for each element, so that no hash flag of a rejected entry carries over to
            // the next.
            DatRom rom;
            if (!read_rom(node, game_name, rom)) continue;
            // Counted before the entry is stored, at the same rate as in dat_memory; the two must
            // change together.
            used += entry_cost + game_name.size();
            if (used > budget) {
                error = over_budget(path);
                // A refused DAT leaves no partial list behind.
                dat.roms.clear();
                return false;
            }
            dat.roms.push_back(std::move(rom));
        }
    }
    if (dat.roms.empty()) {
        error = path + " is a Logiqx DAT that lists no ROM: name a DAT of Game Boy games, such as No-Intro's";
        return false;
    }
    return true;
}

bool load_dat(const std::string& path, Dat& dat, std::string& error, uint64_t budget)
{
    std::vector<char> bytes;
    return read_whole(path, bytes, budget, error) && read_dat(bytes, path, dat, error, budget);
}

// Counts what stays after loading, not the text or the parser's tree, which are needed only during
// the read. Two entries with game names of 20 and 30 bytes come to 2 * entry_cost + 50, plus the
// lengths of path, name and version.
uint64_t dat_memory(const Dat& dat)
{
    uint64_t used = dat.path.size() + dat.name.size() + dat.version.size();
    for (const DatRom& rom : dat.roms) used += entry_cost + rom.game.size();
    return used;
}
