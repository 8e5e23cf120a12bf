/*
 * Gives tests whole-file reads and writes, directory snapshots, and checks on file locks and open
 * descriptors. Files are opened in binary mode, so bytes pass through unchanged, and the other
 * content helpers build on read_text. A failed read just looks like empty content, while a failed
 * write is recorded as a gtest failure. The lock and descriptor checks read /proc, so they need
 * Linux.
 */
#include "tests/support/files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace test {

namespace fs = std::filesystem;

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::string text = read_text(path);
    return {text.begin(), text.end()};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // ASSERT_TRUE leaves the function with a plain return on failure, so the function must return
    // void.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

bool replace_in_file(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = read_text(path);
    size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    write_text(path, text);
    return true;
}

bool file_exists(const std::string& path)
{
    // With an error_code, a path that cannot be examined gives false instead of an exception.
    std::error_code ignored;
    return fs::exists(path, ignored);
}

bool poke(const std::string& path, uint64_t offset, uint8_t value)
{
    // Opening with both in and out keeps the existing bytes and fails on a missing file; out alone
    // would empty it. A failed open or seek sticks in the stream, so the one check at the end
    // covers each step.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.put(static_cast<char>(value));
    return f.good();
}

std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return files;
    if (!fs::is_directory(dir, ec)) {
        // A path that is not a directory becomes a single entry under the empty name; a missing
        // one gives an empty map.
        files[""] = read_text(dir);
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
        std::string name = fs::relative(entry.path(), dir).string();
        files[name] = entry.is_directory() ? std::string("<dir>") : read_text(entry.path().string());
    }
    return files;
}

// The kernel lists every lock in /proc/locks as "N: FLOCK ADVISORY WRITE PID
// MAJ:MIN:INODE 0 EOF" (device numbers in hexadecimal); a waiting request's
// line begins "N: -> " and holds nothing. Reading the list never takes the
// lock, so a run started beside the check is not refused. A lock that this
// process holds counts too, as it would for a second flock.
bool locked_elsewhere(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    char id[64];
    // Must match the kernel's text exactly, since it is compared as a string: device 8:1 with
    // inode 42 gives "08:01:42".
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        fields >> number >> kind;
        // On a waiting request's line the second field is "->", so it is skipped here too.
        if (kind != "FLOCK") continue;
        fields >> mode >> access >> pid >> file;
        if (file == id) return true;
    }
    return false;
}

bool one_line(const std::string& text) { return !text.empty() && text.find('\n') == std::string::npos; }

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // "a\n\nb\n" gives "a", "" and "b": blank lines are kept, but the final newline adds none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int open_fd_count()
{
    int count = 0;
    // The descriptor the iterator itself holds on this directory is counted too, so compare two
    // counts rather than rely on one.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) count++;
    return count;
}

}  // namespace test
