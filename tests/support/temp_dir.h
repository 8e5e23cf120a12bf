// A directory of its own for one test, under the test temporary directory
// (TEST_TMPDIR, else /tmp), removed with everything in it afterwards.
#pragma once

#include <string>

namespace test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Text (any bytes) to the file at the relative path name, its folders made.
    void write(const std::string& name, const std::string& text) const;
    // The file at the relative path name; "" when there is none.
    std::string read(const std::string& name) const;

    // Kept, and named on standard output: always, or when the running
    // test has failed.
    void keep() { keep_ = true; }
    void keep_after_failure() { keep_after_failure_ = true; }

private:
    std::string path_;
    bool keep_ = false;
    bool keep_after_failure_ = false;
};

}  // namespace test
