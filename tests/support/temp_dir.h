// A directory of its own for one test, under the test temporary directory
// (TEST_TMPDIR, else /tmp), removed with everything in it afterwards.
#pragma once

#include <string>

namespace test {

// A scratch folder kept after a failure: named on standard output, marked
// as kept (a file .kept in it, which the suite's sweep of its scratch
// folder spares), and small: a file in it of more than 16 MiB is cut to
// its first 16 MiB (a runaway trace, say), and the line says so. Every
// other scratch folder, one of a test that was killed among them, is
// swept when the suite's run ends.
void keep_scratch(const std::string& path);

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
