// Scratch directories and file helpers for the bench tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace benchtest {

// A directory of its own under the test temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> read_bytes(const std::string& path);
std::string read_text(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& data);
void write_text(const std::string& path, const std::string& text);
// Replaces the first occurrence of from in the file; false when there is none.
bool replace_in_file(const std::string& path, const std::string& from, const std::string& to);

// Every entry under dir (recursively) with its contents ("<dir>" for
// directories), for checking that something changed nothing.
std::map<std::string, std::string> snapshot(const std::string& dir);

// One line of text: not empty, with no newline in it.
bool one_line(const std::string& text);

}  // namespace benchtest
