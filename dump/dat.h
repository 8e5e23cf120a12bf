// Dump databases in the Logiqx XML format (No-Intro's DAT files) or the
// ClrMamePro text form (dump/clrmamepro.h), plain or inside the .zip
// archive they are downloaded in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A rom element's status; absent means good.
enum class RomStatus { good, verified, baddump, nodump };

const char* status_name(RomStatus status);

// One rom element and the game that holds it. A hash the entry does not
// give is marked absent.
struct DatRom {
    std::string game;
    std::string name;  // the rom's own name, a file name; may be empty
    uint64_t size = 0;
    RomStatus status = RomStatus::good;
    bool has_crc32 = false, has_md5 = false, has_sha1 = false, has_sha256 = false;
    uint32_t crc32 = 0;
    std::array<uint8_t, 16> md5{};
    std::array<uint8_t, 20> sha1{};
    std::array<uint8_t, 32> sha256{};
};

struct Dat {
    std::string path;     // as it was named
    std::string name;     // header/name, or the path where there is none
    std::string version;  // header/version, may be empty
    std::vector<DatRom> roms;
};

// The memory all DATs of one run may take: the text of the DAT being read
// (a plain file, or a zip archive's member at the size the archive claims,
// checked before anything is allocated), the parser's tree of it (its
// allocations are counted) and the entries of every DAT. A DAT of 200 MB
// takes about 1 GiB so; No-Intro's Game Boy DAT is about 2 MB.
inline constexpr uint64_t dat_memory_limit = uint64_t{1} << 30;
// Names and the other strings of a DAT are kept to this many bytes.
inline constexpr size_t dat_text_limit = 256;

// "Nintendo - Game Boy (20261201-000000)".
std::string dat_title(const Dat& dat);

// Reads the DAT at path through the files seam (process/files.h). False
// when it cannot be used: missing, unreadable, a zip archive without a DAT
// in it, not XML nor a ClrMamePro text DAT, not the Logiqx format, a text
// DAT cut short, or no rom
// entry at all; error then says so and what to do, beginning with the
// path. budget: the bytes of dat_memory_limit that the DATs loaded before
// have left; a DAT that would take more is refused.
bool load_dat(const std::string& path, Dat& dat, std::string& error, uint64_t budget = dat_memory_limit);

// The same for a DAT's bytes already in memory (a plain file or a zip
// archive). The bytes are changed: the XML is parsed in place.
bool read_dat(std::vector<char>& bytes, const std::string& path, Dat& dat, std::string& error,
              uint64_t budget = dat_memory_limit);

// The memory the entries of a loaded DAT take, as the budget counts it.
uint64_t dat_memory(const Dat& dat);
