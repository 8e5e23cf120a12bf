// The real kfl14 and kfl14-sim on a bench whose files are not what a bench
// holds, or that a run is asked to write into: no crash, no hang, no write
// through a planted name, and the bench's flash, SRAM and settings as they
// were. Each refusal is one line on standard error.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/reliability/bench_run.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"

namespace {

namespace fs = std::filesystem;
using Ran = test::Result;
using test::slurp;
using test::Streams;

using test::header_64k;

using test::one_whole_line;

// What a directory holds, a link or special file told by its kind, a file
// of more than 4 MB by its size, without opening anything but regular files.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        const fs::file_status st = fs::symlink_status(e.path());
        if (fs::is_symlink(st))
            files[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (fs::is_regular_file(st) && fs::file_size(e.path()) > (1u << 22))
            files[name] = "<" + std::to_string(fs::file_size(e.path())) + " bytes>";
        else if (fs::is_regular_file(st))
            files[name] = slurp(e.path().string());
        else
            files[name] = "<special>";
    }
    return files;
}

class BenchFiles : public test::BenchRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(make_bench("kfl14-bench-files", ""));
        rom_ = slurp(path("bench/rom.bin"));
        sram_ = slurp(path("bench/sram.bin"));
        config_ = slurp(path("bench/config.toml"));
    }
    // The bench's flash, SRAM and settings as made.
    void expect_storage_intact()
    {
        EXPECT_TRUE(slurp(path("bench/rom.bin")) == rom_) << "rom.bin changed";
        EXPECT_TRUE(slurp(path("bench/sram.bin")) == sram_) << "sram.bin changed";
        EXPECT_EQ(slurp(path("bench/config.toml")), config_);
    }
    void expect_next_run_works()
    {
        const Ran next = kfl14({"-i"});
        EXPECT_EQ(next.code, 0) << next.err;
        EXPECT_EQ(next.out, test::banner + test::found_at_port1 + test::macronix_codes);
    }

    std::string rom_;
    std::string sram_;
    std::string config_;
};

// A backup into one of the bench's own files, under its name, a link or a
// hard link, is refused before anything is written: emptying the mapped
// flash would end the run with SIGBUS.
TEST_F(BenchFiles, ABackupIntoTheBenchIsRefused)
{
    fs::create_symlink("bench/rom.bin", path("link.gb"));
    fs::create_hard_link(path("bench/sram.bin"), path("hard.sav"));
    struct Case {
        std::vector<std::string> args;
        std::string out;
        const char* file;
    };
    const Case cases[] = {
        {{"-b", "bench/rom.bin"}, header_64k + "open error !!!\a\n", "bench/rom.bin"},
        {{"-ba", "link.gb"}, header_64k + "open error !!!\a\n", "bench/rom.bin"},
        {{"-bsa", "bench/sram.bin"}, "open error !!!\a\n", "bench/sram.bin"},
        {{"-bs0", "hard.sav"}, "open error !!!\a\nwrite file 64kbits error\a\n", "bench/sram.bin"},
        {{"-bsc", "bench/state"}, "open error !!!\a\n", "bench/state"},
        {{"-bs2", "bench/config.toml"},
         "open error !!!\a\nwrite file 64kbits error\a\n",
         "bench/config.toml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Ran r = kfl14(c.args);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.code, 255);
        // Refused before the card is touched: the command does not run.
        EXPECT_EQ(r.out, test::banner) << "the command's own refusal would have been " << c.out;
        EXPECT_TRUE(one_whole_line(r.err)) << r.err;
        EXPECT_EQ(
            r.err,
            "kfl14: " + c.args[1] +
                " is a file of the bench this run is on: writing it would destroy the bench; name a file "
                "outside it\n");
        expect_storage_intact();
        EXPECT_TRUE(fs::is_symlink(path("link.gb")));
        EXPECT_EQ(fs::hard_link_count(path("bench/sram.bin")), 2u);
    }
    expect_next_run_works();
}

// The trace, the counters and standard output or error are checked when the
// bench is opened, before they are written at all.
TEST_F(BenchFiles, OtherOutputsIntoTheBenchAreRefusedAtTheStart)
{
    struct Case {
        const char* name;
        std::vector<std::string> env;
        Streams streams;
        const char* said;  // part of the line on standard error; "" when that is the bench file itself
    };
    Streams out_into_sram;
    out_into_sram.out = test::appended_to(path("bench/sram.bin"));
    Streams err_into_rom;
    err_into_rom.err = test::appended_to(path("bench/rom.bin"));
    const Case cases[] = {
        {"trace", {"KFL14_TRACE=bench/rom.bin"}, {}, "the trace file named by KFL14_TRACE is bench/rom.bin"},
        {"counters", {"KFL14_SIM_COUNTERS=bench/state"}, {}, "KFL14_SIM_COUNTERS is bench/state"},
        {"stdout", {}, out_into_sram, "standard output is bench/sram.bin"},
        {"stderr", {}, err_into_rom, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string state = slurp(path("bench/state"));
        const Ran r = kfl14({"-i"}, c.env, c.streams);
        EXPECT_EQ(r.code, 1);
        // The banner, as every run begins with it, unless standard output is
        // the bench's file.
        EXPECT_EQ(r.out, std::string(c.name) == "stdout" ? "" : test::banner);
        if (*c.said) {
            EXPECT_TRUE(one_whole_line(r.err)) << r.err;
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        }
        expect_storage_intact();
        EXPECT_EQ(slurp(path("bench/state")), state);
    }
    expect_next_run_works();
}

// A name planted where the bench makes its temporary files is removed, not
// followed: the file it names stays as it was.
TEST_F(BenchFiles, PlantedNamesAreNotFollowed)
{
    const std::string victim = "victim's own text\n";
    std::ofstream(path("victim.txt")) << victim;
    fs::create_symlink(path("victim.txt"), path("bench/state.tmp"));
    fs::create_symlink(path("victim.txt"), path("bench/config.toml.tmp"));
    fs::create_symlink(path("made-by-a-lock"), path("bench/lock"));

    const Ran r = kfl14({"-i"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, test::banner + test::found_at_port1 + test::macronix_codes);
    const Ran set = run(bin_ + "/kfl14-sim", {"set", "bench", "faults.mx_erase_fail", "true"});
    EXPECT_EQ(set.code, 0) << set.err;

    EXPECT_EQ(slurp(path("victim.txt")), victim);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("made-by-a-lock"))));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("bench/state"))));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("bench/config.toml"))));
    EXPECT_NE(slurp(path("bench/config.toml")).find("mx_erase_fail = true"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("bench/state.tmp"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("bench/config.toml.tmp"))));
}

// A bench file that is a link, a FIFO, a device, a directory or far too
// large: every program that reads it refuses at once, naming it.
TEST_F(BenchFiles, FilesThatAreNotABenchsAreRefusedAtOnce)
{
    struct Case {
        const char* name;
        const char* file;                               // below bench/
        std::function<void(const std::string&)> spoil;  // given the file's path
        bool kfl14 = true;                              // kfl14 -i refuses
        bool set = true;                                // kfl14-sim set refuses
    };
    const auto fifo = [](const std::string& p) {
        fs::remove(p);
        ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
    };
    const auto linked_to = [](const std::string& target) {
        return [target](const std::string& p) {
            fs::remove(p);
            fs::create_symlink(target, p);
        };
    };
    const auto copy_then_link = [](const std::string& p) {
        fs::copy_file(p, p + ".copy");
        fs::remove(p);
        fs::create_symlink(fs::path(p).filename().string() + ".copy", p);
    };
    const Case cases[] = {
        {"state_fifo", "state", fifo},
        {"state_to_dev_zero", "state", linked_to("/dev/zero")},
        {"state_directory", "state",
         [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
         }},
        {"state_sparse_5_gb", "state", [](const std::string& p) { fs::resize_file(p, 5ull << 30); }},
        {"config_fifo", "config.toml", fifo},
        {"config_link", "config.toml", copy_then_link},
        {"rom_link", "rom.bin", copy_then_link, true, false},
        {"sram_fifo", "sram.bin", fifo, true, false},
        {"sram_to_dev_zero", "sram.bin", linked_to("/dev/zero"), true, false},
        {"misuse_fifo", "misuse.log", fifo, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path("bench"));
        ASSERT_NO_FATAL_FAILURE(tool({"new", "bench", "--flash", "mx16", "--rom", "game.gb"}));
        const std::string file = path(std::string("bench/") + c.file);
        ASSERT_NO_FATAL_FAILURE(c.spoil(file));
        const auto before = snapshot(path("bench"));
        const std::string named = std::string("bench/") + c.file;

        const Ran shown = run(bin_ + "/kfl14-sim", {"show", "bench"});
        EXPECT_FALSE(shown.signal == SIGKILL) << "kfl14-sim show hangs";
        const bool show_reads = std::string(c.file) != "rom.bin" && std::string(c.file) != "sram.bin";
        if (show_reads) {
            EXPECT_EQ(shown.code, 1);
            EXPECT_EQ(shown.out, "");
            EXPECT_TRUE(one_whole_line(shown.err)) << shown.err;
            EXPECT_NE(shown.err.find(named), std::string::npos) << shown.err;
        }
        const Ran r = kfl14({"-i"});
        EXPECT_FALSE(r.signal == SIGKILL) << "kfl14 hangs";
        EXPECT_EQ(r.signal, 0);
        if (c.kfl14) {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.out, test::banner);
            EXPECT_TRUE(one_whole_line(r.err)) << r.err;
            EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.code, 0) << r.err;
        }
        const Ran set = run(bin_ + "/kfl14-sim", {"set", "bench", "faults.mx_erase_fail", "true"});
        EXPECT_FALSE(set.signal == SIGKILL) << "kfl14-sim set hangs";
        if (c.set) {
            EXPECT_EQ(set.code, 1);
            EXPECT_NE(set.err.find(named), std::string::npos) << set.err;
            auto after = snapshot(path("bench"));
            EXPECT_EQ(after, before);
        }
    }
}

// A sparse sram.bin (truncated back to its size, the natural repair) on a
// disk with no room for its blocks: the mapping would end the run with
// SIGBUS at the first write. The blocks are asked for before the mapping.
// The full disk is a small tmpfs in a mount namespace of the test's own.
TEST_F(BenchFiles, ASparseFileOnAFullDiskIsRefusedBeforeItIsMapped)
{
    const std::string script =
        "set -e; mount -t tmpfs -o size=160k kfl14 disk; "
        "\"$0/kfl14-sim\" mkrom disk/game.gb --size 32K --type 0x1B --ram 3 > /dev/null; "
        "\"$0/kfl14-sim\" new disk/b --flash none --rom disk/game.gb --sram 32K > /dev/null; "
        "truncate -s 0 disk/b/sram.bin; truncate -s 32K disk/b/sram.bin; "
        "head -c 32768 /dev/urandom > save.sav; "
        "dd if=/dev/zero of=disk/fill bs=4096 2> /dev/null || true; "
        "set +e; KFL14_SIM=disk/b \"$0/kfl14\" -lsa save.sav; echo \"exit $?\"";
    fs::create_directories(path("disk"));
    const Ran probe = run("/usr/bin/unshare", {"-Urm", "true"});
    if (probe.code != 0)
        GTEST_SKIP() << "no mount namespace for a small tmpfs here (unshare -Urm): " << probe.err;
    const Ran r = run("/usr/bin/unshare", {"-Urm", "/bin/sh", "-c", script, bin_});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, test::banner + "exit 1\n") << "stderr: " << r.err;
    EXPECT_NE(r.err.find("kfl14: cannot allocate the disk blocks of disk/b/sram.bin"), std::string::npos)
        << r.err;
    EXPECT_TRUE(one_whole_line(r.err)) << r.err;
}

// Runs as a user without the power to override file permissions: root
// drops it (CAP_DAC_OVERRIDE) for the run.
std::vector<std::string> as_plain_user(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> all;
    if (::geteuid() == 0) all = {"--bounding-set=-dac_override,-dac_read_search", "--"};
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    return all;
}
const char* const setpriv = "/usr/bin/setpriv";

// A bench the user may not write: refused before the card is touched, as
// the run could not save the card's state.
TEST_F(BenchFiles, AReadOnlyBenchIsRefused)
{
    if (::geteuid() == 0 && ::access(setpriv, X_OK) != 0)
        GTEST_SKIP() << "root, and no setpriv to run as a plain user";
    const auto before = snapshot(path("bench"));
    fs::permissions(path("bench"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::vector<std::string> args = as_plain_user(bin_ + "/kfl14", {"-i"});
    const Ran r = ::geteuid() == 0 ? run(setpriv, args, {"KFL14_SIM=bench"})
                                   : run(bin_ + "/kfl14", {"-i"}, {"KFL14_SIM=bench"});
    fs::permissions(path("bench"), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, test::banner);
    EXPECT_TRUE(one_whole_line(r.err)) << r.err;
    EXPECT_NE(r.err.find("the bench bench is read-only"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(path("bench")), before);
}

// "-c" writes nothing to the bench: a read-only one serves it, with the
// check's own output and status, and is left as it was.
TEST_F(BenchFiles, ACheckRunsOnAReadOnlyBench)
{
    if (::geteuid() == 0 && ::access(setpriv, X_OK) != 0)
        GTEST_SKIP() << "root, and no setpriv to run as a plain user";
    const Ran writable = kfl14({"-c", "game.gb"});
    ASSERT_EQ(writable.code, 0) << writable.err;
    const auto before = snapshot(path("bench"));
    fs::permissions(path("bench"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::vector<std::string> args = as_plain_user(bin_ + "/kfl14", {"-c", "game.gb"});
    const Ran r = ::geteuid() == 0 ? run(setpriv, args, {"KFL14_SIM=bench"})
                                   : run(bin_ + "/kfl14", {"-c", "game.gb"}, {"KFL14_SIM=bench"});
    fs::permissions(path("bench"), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, writable.out);
    EXPECT_EQ(r.err, writable.err);
    EXPECT_EQ(snapshot(path("bench")), before);
}

// The state cannot be saved (its temporary name is taken by a directory):
// the run says so, and its status is a failure.
TEST_F(BenchFiles, AStateThatCannotBeSavedFailsTheRun)
{
    fs::create_directories(path("bench/state.tmp/in-the-way"));
    const Ran r = kfl14({"-i"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, test::banner + test::found_at_port1 + test::macronix_codes);
    EXPECT_TRUE(one_whole_line(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind("kfl14: the card's state was not saved (", 0), 0u) << r.err;
    fs::remove_all(path("bench/state.tmp"));
    expect_next_run_works();
}

}  // namespace
