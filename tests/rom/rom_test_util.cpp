/*
 * Builds repeatable cartridge images and gives tests scratch directories, whole-file helpers and a
 * forked runner. An image starts as seeded pseudo-random bytes, then the header is laid over them,
 * and the checksums come last because they cover what was written before. The runner sends the
 * child's standard output to a file, which the parent can read back once the child has ended.
 */
#include "tests/rom/rom_test_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace romtest {

const uint8_t logo[48] = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83,
    0x00, 0x0C, 0x00, 0x0D, 0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E,
    0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99, 0xBB, 0xBB, 0x67, 0x63,
    0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E,
};

Image make_image(const ImageSpec& spec)
{
    Image image(spec.size);
    // Xorshift never leaves a state of zero; the added constant keeps seed 0 from starting there.
    uint32_t state = spec.seed * 0x9E3779B9u + 0x7F4A7C15u;
    for (uint32_t offset = 0; offset < spec.size; offset++) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        image[offset] = static_cast<uint8_t>(state >> 24);
    }

    // From here on the header is written without a bounds check up to 0x14F, so spec.size must be
    // at least 0x150.
    const uint8_t entry[4] = {0x00, 0xC3, 0x50, 0x01};
    std::copy(std::begin(entry), std::end(entry), image.begin() + 0x100);
    std::copy(std::begin(logo), std::end(logo), image.begin() + 0x104);
    // A longer title is cut at 16 bytes and a shorter one is padded with zeros: TESTIMAGE fills
    // nine and leaves seven.
    for (size_t n = 0; n < 16; n++)
        image[0x134 + n] = n < spec.title.size() ? static_cast<uint8_t>(spec.title[n]) : 0;
    image[0x144] = 0x00;
    image[0x145] = 0x00;
    image[0x146] = 0x00;
    image[0x147] = spec.type;
    image[0x148] = spec.rom_code;
    image[0x149] = spec.ram_code;
    image[0x14A] = 0x01;
    image[0x14B] = 0x33;
    image[0x14C] = 0x00;
    fix_checksums(image);
    return image;
}

uint8_t header_complement(const Image& image)
{
    uint8_t x = 0;
    // Arithmetic is modulo 256. With all 25 bytes zero, 25 ones are subtracted and the result is
    // 0xE7.
    for (size_t a = 0x134; a <= 0x14C; a++) x = static_cast<uint8_t>(x - image[a] - 1);
    return x;
}

uint16_t global_checksum(const Image& image)
{
    uint16_t sum = 0;
    for (size_t a = 0; a < image.size(); a++)
        if (a != 0x14E && a != 0x14F) sum = static_cast<uint16_t>(sum + image[a]);
    return sum;
}

void fix_checksums(Image& image)
{
    // The complement must be stored first, since the global sum includes 0x14D. That sum is stored
    // high byte first and skips its own two bytes.
    image[0x14D] = header_complement(image);
    uint16_t sum = global_checksum(image);
    image[0x14E] = static_cast<uint8_t>(sum >> 8);
    image[0x14F] = static_cast<uint8_t>(sum & 0xFF);
}

TempDir::TempDir()
{
    std::string pattern = testing::TempDir() + "kfl14_rom_XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, zero-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
        return;
    }
    path_ = name.data();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const
{
    return (path_ / name).string();
}

void write_file(const std::string& path, const Image& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

Image read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Image(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int open_fd_count()
{
    int count = 0;
    // The iterator's own descriptor is counted too, equally in every call, so compare counts and
    // do not read them as absolute.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        count++;
    return count;
}

int run_in_child(const std::string& out_path, const std::function<void()>& prepare,
                 const std::function<int()>& body)
{
    // Text still buffered at the fork would be copied into the child and written to its output
    // file as well.
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) _exit(120);
        dup2(fd, STDOUT_FILENO);
        close(fd);
        prepare();
        int code = body();
        std::fflush(stdout);
        // _exit skips exit handlers and stdio flushing, hence the explicit flush before it.
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace romtest
