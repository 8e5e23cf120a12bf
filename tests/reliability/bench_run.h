// The real kfl14 and kfl14-sim run on a fresh bench in a scratch directory:
// a 64 KB MBC5 image with 32 KB of RAM written into a 16-Mbit flash
// cartridge. The directory is removed after a test that passed and kept,
// with its path printed, after one that failed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"
#include "tests/support/temp_dir.h"

namespace test {

// The whole file at path ("" when it cannot be read).
inline std::string slurp(const std::string& path) { return read_text(path); }

// One line, ended by its newline: what a program says on standard error.
inline bool one_whole_line(const std::string& text)
{
    return !text.empty() && text.find('\n') == text.size() - 1;
}

class BenchRun : public testing::Test {
protected:
    // Makes the scratch directory (named after prefix, in base: the tests'
    // scratch folder when empty) with the image and the bench in its folder
    // work ("" for the directory itself); the programs run there.
    void make_bench(const char* prefix, const std::string& work, const std::string& base = "")
    {
        const char* bin = std::getenv("KFL14_BIN");
        ASSERT_NE(bin, nullptr) << "KFL14_BIN names the build's bin directory";
        bin_ = bin;
        std::string pattern = (base.empty() ? testing::TempDir() : base + "/") + prefix + "-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        work_ = work;
        std::filesystem::create_directories(path(work_));
        const std::string image = work_.empty() ? "game.gb" : work_ + "/game.gb";
        ASSERT_NO_FATAL_FAILURE(tool({"mkrom", image, "--size", "64K", "--type", "0x1B", "--ram", "3"}));
        ASSERT_NO_FATAL_FAILURE(tool({"new", "bench", "--flash", "mx16", "--rom", image}));
    }
    void TearDown() override
    {
        if (root_.empty()) return;
        namespace fs = std::filesystem;
        for (const std::string& dir : {path("bench"), path(work_)})
            if (fs::exists(dir)) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        if (HasFailure())
            keep_scratch(root_);
        else
            fs::remove_all(root_);
    }

    std::string path(const std::string& below) const { return below.empty() ? root_ : root_ + "/" + below; }

    // program in the work folder, its output captured in a folder of its own.
    Result run(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}, const Streams& streams = {})
    {
        const std::string capture = path("capture" + std::to_string(runs_++));
        std::filesystem::create_directories(capture);
        return run_program_with(program, args, path(work_), env, streams, capture);
    }
    // kfl14 on the bench (named as the work folder sees it).
    Result kfl14(const std::vector<std::string>& args, std::vector<std::string> env = {},
                 const Streams& streams = {})
    {
        env.push_back(work_.empty() ? "KFL14_SIM=bench" : "KFL14_SIM=" + path("bench"));
        return run(bin_ + "/kfl14", args, env, streams);
    }
    // kfl14-sim in the scratch directory, which must succeed.
    void tool(const std::vector<std::string>& args)
    {
        const Result r = run_program_with(bin_ + "/kfl14-sim", args, root_, {}, {}, root_);
        ASSERT_EQ(r.code, 0) << "kfl14-sim " << args[0] << ": " << r.err;
    }

    std::string bin_;
    std::string root_;
    std::string work_;
    unsigned runs_ = 0;
};

}  // namespace test
