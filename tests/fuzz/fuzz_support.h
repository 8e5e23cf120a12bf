// What the bounded fuzz runs share: the seeded generator, the catalogue of
// every message kfl14 may print, and a case directory with a bench in which
// the real binary runs under a guard against hangs.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/program_texts.h"
#include "tests/support/temp_dir.h"

namespace fuzz {

using test::banner;
using test::usage_text;

// The seed (KFL14_FUZZ_SEED, else the given one) and the number of cases
// (KFL14_FUZZ_CASES, else the given one) of a run; the defaults keep the
// suite bounded, the variables make longer runs.
uint64_t seed(uint64_t fixed);
int cases(int bounded);

class Random {
public:
    explicit Random(uint64_t seed) : engine_(seed) {}
    uint64_t below(uint64_t n) { return n == 0 ? 0 : engine_() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }
    uint8_t byte() { return static_cast<uint8_t>(engine_()); }
    std::string bytes(size_t n)
    {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(byte());
        return s;
    }
    template <typename T>
    const T& pick(const std::vector<T>& from)
    {
        return from[below(from.size())];
    }

private:
    std::mt19937_64 engine_;
};

// Checks that standard output is made only of kfl14's own messages and
// progress letters, in any order. titles: the game names that may be shown
// (the title bytes up to the first zero). Returns "" when it is, else where
// and what the first unknown text is.
std::string unknown_text(const std::string& out, const std::vector<std::string>& titles);

// Checks standard error against standard output: one "kfl14: " line for
// each failure message that is followed by its reason (a file that is not
// found or cannot be opened or read, a size or bank number refused, no
// printer port), and besides those only warnings (an image without the
// logo, banks that read differently during a backup). Returns "" when it
// holds, else what is wrong.
std::string unexplained_errors(const std::string& out, const std::string& err);

// The title shown for an image or header whose title bytes (0x134-0x143) are at offset in data.
std::string title_of(const std::string& data, size_t offset = 0x134);

// A directory with work/ (the runs' working directory) and bench/.
class CaseDir {
public:
    CaseDir();

    const std::string& root() const { return root_.path(); }
    std::string work(const std::string& name = "") const { return root_ / ("work/" + name); }
    std::string bench(const std::string& name = "") const { return root_ / ("bench/" + name); }
    void keep() { root_.keep(); }

    // kfl14-sim with these arguments; false, with error set, when it fails.
    bool sim_tool(const std::vector<std::string>& args, std::string& error);
    // kfl14 on the bench, in work/. A run that has not ended after a minute
    // is killed and comes back with signal 9.
    test::Result kfl14(const std::vector<std::string>& args);

    void write(const std::string& path, const std::string& data) const;
    std::string read(const std::string& path) const;

private:
    test::TempDir root_;
};

}  // namespace fuzz
