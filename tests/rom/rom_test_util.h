// Test images with a valid Game Boy header, a per-test scratch directory,
// small file helpers and a way to run a routine in a child process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace romtest {

using Image = std::vector<uint8_t>;

struct ImageSpec {
    uint32_t size = 0x8000;
    uint8_t type = 0x00;      // cartridge type code, 0x147
    uint8_t rom_code = 0x00;  // ROM size code, 0x148
    uint8_t ram_code = 0x00;  // RAM size code, 0x149
    std::string title = "TESTIMAGE";  // up to 16 bytes, zero bytes allowed
    uint32_t seed = 1;        // varies the contents outside the header
};

// Every byte outside the header differs from bank to bank, so a bank read
// from the wrong place never matches.
Image make_image(const ImageSpec& spec);

// Recomputes the header complement (0x14D) and the global checksum
// (0x14E-0x14F) the way the published header format defines them.
void fix_checksums(Image& image);
uint8_t header_complement(const Image& image);
uint16_t global_checksum(const Image& image);

// The bytes of the reference logo at 0x104-0x133.
extern const uint8_t logo[48];

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void write_file(const std::string& path, const Image& bytes);
Image read_file(const std::string& path);
bool file_exists(const std::string& path);

// Descriptors open in this process: a routine that leaves a file open
// raises the count.
int open_fd_count();

// Runs body in a forked child with standard output going to out_path and
// returns its exit code (-1 when it did not exit normally). prepare runs
// first in the child, for limits such as RLIMIT_FSIZE.
int run_in_child(const std::string& out_path, const std::function<void()>& prepare,
                 const std::function<int()>& body);

std::string slurp(const std::string& path);

}  // namespace romtest
