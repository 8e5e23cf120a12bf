/*
 * Makes a uniquely named directory on construction, reads and writes files by names relative to
 * it, and deletes the whole tree on destruction unless a keep flag applies.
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
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable buffer that ends in NUL.
    name.push_back('\0');
    const char* made = ::mkdtemp(name.data());
    if (made == nullptr) ADD_FAILURE() << "cannot make a directory from " << pattern;
    path_ = made ? made : pattern;
}

TempDir::~TempDir()
{
    if (keep_ || (keep_after_failure_ && testing::Test::HasFailure())) {
        std::printf("kept %s\n", path_.c_str());
        return;
    }
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& text) const
{
    const fs::path file = fs::path(path_) / name;
    fs::create_directories(file.parent_path());
    write_text(file.string(), text);
}

std::string TempDir::read(const std::string& name) const { return read_text(*this / name); }

}  // namespace test
