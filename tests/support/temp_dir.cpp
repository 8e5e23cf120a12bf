/*
 * Makes a uniquely named directory for a test and deletes it in the destructor, unless keep() was
 * called, or keep_after_failure() was and the running test has failed. A kept directory goes
 * through keep_scratch, which shrinks big files, marks it and prints its path.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "tests/support/files.h"

namespace test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::path(testing::TempDir()) / "kfl14-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer with its
    // terminating zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const char* made = ::mkdtemp(name.data());
    if (made == nullptr) ADD_FAILURE() << "cannot make a directory from " << pattern;
    path_ = made ? made : pattern;
}

void keep_scratch(const std::string& path)
{
    // 16 << 20 is 16777216 bytes; a file of exactly that size is not cut.
    constexpr uintmax_t most = uintmax_t{16} << 20;
    std::error_code ignored;
    unsigned cut = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(path, ignored))
        if (e.is_regular_file(ignored) && e.file_size(ignored) > most) {
            fs::resize_file(e.path(), most, ignored);
            cut++;
        }
    write_text(path + "/.kept", "");
    if (cut == 0)
        std::printf("kept %s\n", path.c_str());
    else
        std::printf("kept %s (%u files in it cut to 16 MiB)\n", path.c_str(), cut);
}

TempDir::~TempDir()
{
    if (keep_ || (keep_after_failure_ && testing::Test::HasFailure())) {
        keep_scratch(path_);
        return;
    }
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& text) const
{
    const fs::path file = fs::path(path_) / name;
    // "a/b.txt" first makes the folder a.
    fs::create_directories(file.parent_path());
    write_text(file.string(), text);
}

std::string TempDir::read(const std::string& name) const { return read_text(*this / name); }

}  // namespace test
