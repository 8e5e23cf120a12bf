// Backup targets where a backup used to be lost or to land where it does
// not belong, on the real kfl14: each is refused before anything is
// written, with one line on standard error, and the file under the name
// keeps what it held; a replacement that changes what it cannot keep (the
// owner, other hard links) says so.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/reliability/bench_run.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"

namespace {

namespace fs = std::filesystem;
using Ran = test::Result;
using test::one_whole_line;

const std::string header = test::banner + test::found_at_port1 + test::header_64k;
// A target that cannot be written is refused before the card is touched:
// the banner alone, and the backup does not run.
const std::string refused_out = test::banner;
const std::string old_text = "an older backup, which must stay whole";
const char* const setpriv = "/usr/bin/setpriv";
constexpr uid_t nobody = 65534;

// Where the user nobody can reach a scratch directory: the tests' scratch
// folder when every folder above it lets others through (a clone in a
// folder of mode 0700 does not), else /tmp.
std::string reachable_scratch_base()
{
    for (fs::path p = fs::absolute(testing::TempDir()); !p.empty(); p = p.parent_path()) {
        struct stat st;
        if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return "/tmp";
        if (p == p.root_path()) break;
    }
    return "";
}

class BackupTarget : public test::BenchRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(make_bench("kfl14-target", "work", reachable_scratch_base()));
    }

    // Every file in the work folder whose name is a temporary file's.
    std::vector<std::string> temporaries(const std::string& dir)
    {
        std::vector<std::string> found;
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(".kfl14-", 0) == 0) found.push_back(e.path());
        return found;
    }
    // kfl14 as the user nobody (root only): the scratch folders opened to it.
    Ran as_nobody(const std::vector<std::string>& args)
    {
        fs::permissions(root_, fs::perms::all);
        fs::permissions(path("work"), fs::perms::all);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(path("bench")))
            fs::permissions(e.path(), fs::perms::all);
        fs::permissions(path("bench"), fs::perms::all);
        std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                        bin_ + "/kfl14"};
        all.insert(all.end(), args.begin(), args.end());
        return run(setpriv, all, {"KFL14_SIM=" + path("bench")});
    }
    bool can_be_nobody() const { return ::geteuid() == 0 && ::access(setpriv, X_OK) == 0; }
};

// `kfl14 -b /dev/stdout > back.gb` mixed the messages into the backup; a
// pipe is the same file as standard output too.
TEST_F(BackupTarget, TheFileStandardOutputWritesToIsRefused)
{
    std::ofstream(path("work/back.gb")) << old_text;
    for (const char* target : {"/dev/stdout", "back.gb", "/dev/stderr"}) {
        SCOPED_TRACE(target);
        test::Streams streams;
        streams.out = test::to_file(path("work/back.gb"));
        const Ran r = kfl14({"-b", target}, {}, streams);
        EXPECT_EQ(r.code, 255);
        EXPECT_NE(r.err.find("standard output or standard error writes to"), std::string::npos) << r.err;
        EXPECT_TRUE(one_whole_line(r.err)) << r.err;
        EXPECT_EQ(test::read_text(path("work/back.gb")), refused_out) << "only the messages";
    }
    test::Streams errors;
    errors.err = test::to_file(path("work/errors.txt"));
    const Ran r = kfl14({"-b", "errors.txt"}, {}, errors);
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, refused_out);
    EXPECT_EQ(
        test::read_text(path("work/errors.txt")).rfind("kfl14: cannot create errors.txt: it is the file", 0),
        0u);
    EXPECT_TRUE(temporaries(path("work")).empty());
}

// The bench's own names: state.tmp was deleted by the state's save after a
// backup's success, and `-l B/rom.bin` erased the image it was writing.
TEST_F(BackupTarget, TheBenchsNamesAreRefusedAsTargetsAndAsInputs)
{
    const std::string rom = test::read_text(path("bench/rom.bin"));
    for (const char* name : {"state.tmp", "config.toml.tmp", "misuse.log.tmp", "sram.bin.tmp"}) {
        SCOPED_TRACE(name);
        const Ran r = kfl14({"-b", path(std::string("bench/") + name)});
        EXPECT_EQ(r.code, 255);
        EXPECT_EQ(r.out, refused_out);
        EXPECT_NE(r.err.find("is a file of the bench this run is on"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(path(std::string("bench/") + name)));
    }
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-l", path("bench/rom.bin")},
                                               {"-v", path("bench/rom.bin")},
                                               {"-lsa", path("bench/sram.bin")}}) {
        SCOPED_TRACE(args[0]);
        const Ran r = kfl14(args);
        EXPECT_EQ(r.code, 255);
        EXPECT_EQ(r.out.find("erase ok"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("open error !!!"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("which the command changes as it reads it"), std::string::npos) << r.err;
        EXPECT_TRUE(one_whole_line(r.err)) << r.err;
    }
    EXPECT_TRUE(test::read_text(path("bench/rom.bin")) == rom);
}

TEST_F(BackupTarget, AnEmptyNameIsRefused)
{
    const Ran r = kfl14({"-b", ""});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, refused_out);
    EXPECT_EQ(r.err, "kfl14: the file name is empty: name a file, as in kfl14 -b back.gb\n");
    EXPECT_TRUE(temporaries(path("work")).empty());
}

// The kernel's own files take no file beside them: the message names the
// kernel's answer, not "No such file or directory".
TEST_F(BackupTarget, AFileOfTheKernelGivesItsOwnReason)
{
    const Ran r = kfl14({"-b", "/proc/self/status"});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.err.find("No such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("kfl14: cannot ", 0), 0u) << r.err;
    EXPECT_TRUE(one_whole_line(r.err)) << r.err;
}

// A folder where no temporary file can be made: the backup used to be
// written in place, and a stop or a size limit cut the old file.
TEST_F(BackupTarget, AReadOnlyFolderIsRefusedAndTheOldFileStays)
{
    if (::geteuid() == 0 && !can_be_nobody()) GTEST_SKIP() << "root, and no setpriv to run as a plain user";
    std::ofstream(path("work/mine.gb")) << old_text;
    fs::permissions(path("work/mine.gb"), fs::perms::all);
    fs::permissions(path("work"), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    fs::permissions(path("work"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Ran r;
    if (::geteuid() == 0) {
        fs::permissions(root_, fs::perms::all);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(path("bench")))
            fs::permissions(e.path(), fs::perms::all);
        fs::permissions(path("bench"), fs::perms::all);
        r = run(setpriv,
                {"--reuid=65534", "--regid=65534", "--clear-groups", "--", bin_ + "/kfl14", "-b", "mine.gb"},
                {"KFL14_SIM=" + path("bench")});
    } else {
        r = kfl14({"-b", "mine.gb"});
    }
    fs::permissions(path("work"), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, refused_out);
    EXPECT_EQ(
        r.err,
        "kfl14: cannot create mine.gb: no temporary file can be made in its folder (Permission denied), and "
        "a backup is written beside its file and renamed over it, so that a failed one leaves the old file "
        "whole: make the folder writable for you, or name a file in another folder\n");
    EXPECT_EQ(test::read_text(path("work/mine.gb")), old_text);
}

// The system's temporary folder: another user's world-writable file there
// could be written but not replaced, and the rename failed after the whole
// transfer.
TEST_F(BackupTarget, AnotherUsersFileInAStickyFolderIsRefusedAtTheStart)
{
    if (!can_be_nobody()) GTEST_SKIP() << "needs root and setpriv, to have a file of another user";
    fs::create_directory(path("work/tmp"));
    fs::permissions(path("work/tmp"), fs::perms::all | fs::perms::sticky_bit);
    std::ofstream(path("work/tmp/theirs.gb")) << old_text;
    fs::permissions(path("work/tmp/theirs.gb"), fs::perms::all);
    const Ran r = as_nobody({"-b", "tmp/theirs.gb"});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, refused_out);
    EXPECT_NE(r.err.find("it belongs to another user in a sticky folder"), std::string::npos) << r.err;
    EXPECT_TRUE(one_whole_line(r.err)) << r.err;
    EXPECT_EQ(test::read_text(path("work/tmp/theirs.gb")), old_text);
    EXPECT_TRUE(temporaries(path("work/tmp")).empty());
}

// What a replacement cannot keep is said: another user's file in the
// user's own folder becomes the user's, and other hard links keep the old
// content.
TEST_F(BackupTarget, AReplacementSaysWhatItCouldNotKeep)
{
    std::ofstream(path("work/linked.gb")) << old_text;
    fs::create_hard_link(path("work/linked.gb"), path("work/other-name.gb"));
    const Ran linked = kfl14({"-b", "linked.gb"});
    EXPECT_EQ(linked.code, 0) << linked.err;
    EXPECT_NE(linked.err.find("kfl14: linked.gb had other hard links (1), which keep its old content"),
              std::string::npos)
        << linked.err;
    EXPECT_EQ(test::read_text(path("work/other-name.gb")), old_text);
    EXPECT_TRUE(test::read_text(path("work/linked.gb")) == test::read_text(path("work/game.gb")));

    if (!can_be_nobody()) GTEST_SKIP() << "needs root and setpriv for a file of another user";
    std::ofstream(path("work/roots.gb")) << old_text;
    fs::permissions(path("work/roots.gb"), fs::perms::all);
    const Ran given = as_nobody({"-b", "roots.gb"});
    EXPECT_EQ(given.code, 0) << given.err;
    EXPECT_NE(given.err.find("kfl14: roots.gb now belongs to user 65534"), std::string::npos) << given.err;
    struct stat st {};
    ASSERT_EQ(::stat(path("work/roots.gb").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);

    // Root keeps the owner and says nothing.
    std::ofstream(path("work/nobodys.gb")) << old_text;
    ASSERT_EQ(::chown(path("work/nobodys.gb").c_str(), nobody, nobody), 0);
    const Ran kept = kfl14({"-b", "nobodys.gb"});
    EXPECT_EQ(kept.code, 0) << kept.err;
    EXPECT_EQ(kept.err.find("belongs to"), std::string::npos) << kept.err;
    ASSERT_EQ(::stat(path("work/nobodys.gb").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_gid, nobody);
}

// A file mounted over its name (a bind mount) cannot be renamed over; a
// small tmpfs in a mount namespace of the test's own holds the folder.
TEST_F(BackupTarget, AMountPointIsRefusedAtTheStart)
{
    const Ran probe = run("/usr/bin/unshare", {"-Urm", "true"});
    if (probe.code != 0) GTEST_SKIP() << "no mount namespace here (unshare -Urm): " << probe.err;
    std::ofstream(path("work/mounted.gb")) << old_text;
    std::ofstream(path("work/source.gb")) << old_text;
    const std::string script =
        "mount --bind source.gb mounted.gb && KFL14_SIM=" + path("bench") + " \"$0\" -b mounted.gb";
    const Ran r = run("/usr/bin/unshare", {"-Urm", "/bin/sh", "-c", script, bin_ + "/kfl14"});
    EXPECT_EQ(r.code, 255) << r.err;
    EXPECT_NE(r.err.find("cannot create mounted.gb: it is a mount point"), std::string::npos) << r.err;
    EXPECT_TRUE(one_whole_line(r.err)) << r.err;
    EXPECT_EQ(test::read_text(path("work/source.gb")), old_text);
    EXPECT_TRUE(temporaries(path("work")).empty());
}

}  // namespace
