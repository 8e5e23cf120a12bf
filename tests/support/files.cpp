#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace benchtest {

namespace fs = std::filesystem;

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::path(testing::TempDir()) / "kfl14-bench-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const char* made = ::mkdtemp(name.data());
    EXPECT_NE(made, nullptr) << "cannot make a scratch directory from " << pattern;
    path_ = made ? made : pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string text(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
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

std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return files;
    if (!fs::is_directory(dir, ec)) {
        files[""] = read_text(dir);
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
        std::string name = fs::relative(entry.path(), dir).string();
        files[name] = entry.is_directory() ? std::string("<dir>") : read_text(entry.path().string());
    }
    return files;
}

bool one_line(const std::string& text)
{
    return !text.empty() && text.find('\n') == std::string::npos;
}

}  // namespace benchtest
