// One file named in two roles of a run (the image, the backup, the save, a
// DAT, the report, the trace, the counters file), on the real kfl14: each
// is refused before the card is touched, with one line on standard error
// naming both roles, exit 1, and every file as it was.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/bench_run.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"

namespace {

namespace fs = std::filesystem;

// Written to both v.dat and w.dat, so the two hold the same bytes. The cases that name both still
// expect only one of them in the message: two roles clash over one file, not over equal contents.
const std::string dat_text =
    "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"T\"><rom name=\"t.gb\" size=\"65536\" "
    "crc=\"00000000\"/></game>\n</datafile>\n";

// One run of the program and the refusal it must give. The name becomes the last part of the
// test's name, so it must be unique in the table and hold only letters, digits and underscores.
struct RoleCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string said;  // the one line on standard error, after "kfl14: "
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoleCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.name; }

// The closing newline is part of the exact comparison, so a second line on standard error fails
// the test.
const std::string tail = ": writing one would destroy the other; name a different file for each\n";

// The order of roles in a message is fixed: the options (--dat, then --report), the file argument,
// then the environment (KFL14_DAT, trace, counters). One spelling gives "X is named both as"; two
// spellings give "X and Y are one file", each path in the order of its role. So --report g.gb with
// the backup link.gb reads "g.gb and link.gb".
const RoleCase role_cases[] = {
    {"image_and_report",
     {"-v", "g.gb", "--report", "g.gb"},
     {},
     "g.gb is named both as the report (--report) and as the image"},
    {"backup_and_report",
     {"-b", "back.gb", "--report", "back.gb"},
     {},
     "back.gb is named both as the report (--report) and as the backup"},
    {"dat_and_report",
     {"-b", "new.gb", "--dat", "v.dat", "--report", "v.dat"},
     {},
     "v.dat is named both as a DAT (--dat) and as the report (--report)"},
    {"backup_and_dat",
     {"-b", "v.dat", "--dat", "v.dat"},
     {},
     "v.dat is named both as a DAT (--dat) and as the backup"},
    {"backup_and_second_dat",
     {"-ba", "w.dat", "--dat", "v.dat", "--dat=w.dat"},
     {},
     "w.dat is named both as a DAT (--dat) and as the backup"},
    {"image_and_dat_by_another_path",
     {"-c", "./v.dat", "--dat", "v.dat"},
     {},
     "v.dat and ./v.dat are one file, named as a DAT (--dat) and as the image"},
    {"image_and_trace",
     {"-l", "g.gb"},
     {"KFL14_TRACE=g.gb"},
     "g.gb is named both as the image and as the trace (KFL14_TRACE)"},
    {"save_and_trace",
     {"-lsa", "s.sav"},
     {"KFL14_TRACE=s.sav"},
     "s.sav is named both as the save and as the trace (KFL14_TRACE)"},
    {"save_and_counters",
     {"-bsa", "s.sav"},
     {"KFL14_SIM_COUNTERS=s.sav"},
     "s.sav is named both as the save and as the counters file (KFL14_SIM_COUNTERS)"},
    {"report_and_trace",
     {"-b", "new.gb", "--report", "r.txt"},
     {"KFL14_TRACE=r.txt"},
     "r.txt is named both as the report (--report) and as the trace (KFL14_TRACE)"},
    {"backup_and_a_dat_of_the_environment",
     {"-b", "w.dat"},
     {"KFL14_DAT=v.dat:w.dat"},
     "w.dat is named both as the backup and as a DAT (KFL14_DAT)"},
    {"trace_and_counters",
     {"-i"},
     {"KFL14_TRACE=c.txt", "KFL14_SIM_COUNTERS=c.txt"},
     "c.txt is named both as the trace (KFL14_TRACE) and as the counters file (KFL14_SIM_COUNTERS)"},
    {"new_backup_and_new_report",
     {"-b", "new.gb", "--report", "sub/../new.gb"},
     {},
     "sub/../new.gb and new.gb are one file, named as the report (--report) and as the backup"},
    {"backup_and_hard_link_of_the_image",
     {"-b", "link.gb", "--report", "g.gb"},
     {},
     "g.gb and link.gb are one file, named as the report (--report) and as the backup"},
    {"image_and_counters_through_a_symbolic_link",
     {"-v", "g.gb"},
     {"KFL14_SIM_COUNTERS=sym.gb"},
     "g.gb and sym.gb are one file, named as the image and as the counters file (KFL14_SIM_COUNTERS)"},
};

class FileRoles : public test::BenchRun, public testing::WithParamInterface<RoleCase> {
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper leaves only the helper. The macro ends SetUp too, before
        // the copy below needs work/game.gb.
        ASSERT_NO_FATAL_FAILURE(make_bench("kfl14-roles", "work"));
        fs::copy_file(path("work/game.gb"), path("work/g.gb"));
        // Files that a run would write start with known contents, so that truncating or
        // overwriting one shows in the comparison.
        test::write_text(path("work/back.gb"), "an older backup");
        test::write_text(path("work/v.dat"), dat_text);
        test::write_text(path("work/w.dat"), dat_text);
        test::write_text(path("work/s.sav"), std::string(32768, 's'));
        test::write_text(path("work/r.txt"), "an older report");
        // Lets sub/../new.gb resolve. Nothing creates new.gb here, so that case must be caught
        // with no existing file to compare.
        fs::create_directory(path("work/sub"));
        // Both names lead to one inode, which comparing the paths as text would not reveal.
        fs::create_hard_link(path("work/g.gb"), path("work/link.gb"));
        // The target is relative to the link's own directory, so it means work/g.gb.
        fs::create_symlink("g.gb", path("work/sym.gb"));
    }

    // Every file below work and the bench, with what it holds.
    std::vector<std::pair<std::string, std::string>> files()
    {
        std::vector<std::pair<std::string, std::string>> all;
        for (const char* dir : {"work", "bench"})
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(path(dir)))
                if (e.is_regular_file()) all.emplace_back(e.path().string(), test::slurp(e.path()));
        // Directory iteration has no set order; sorting makes two listings comparable. As paths
        // are listed too, a file added or removed also shows. Links to regular files count, so a
        // change to g.gb appears under link.gb and sym.gb as well.
        std::sort(all.begin(), all.end());
        return all;
    }
};

TEST_P(FileRoles, AreRefusedBeforeTheCardIsTouched)
{
    const RoleCase& c = GetParam();
    // Must be taken before the run, as it is the state the last check compares with.
    const auto before = files();
    const test::Result r = kfl14(c.args, c.env);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "kfl14: " + c.said + tail);
    EXPECT_EQ(r.out, test::banner) << "the banner, then nothing: the card is not looked for";
    EXPECT_EQ(files(), before) << "every file as it was, the bench's too";
}

INSTANTIATE_TEST_SUITE_P(Cases, FileRoles, testing::ValuesIn(role_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The same DAT named twice is one role, not two; a trace beside a backup
// of another name is none of the above.
class FileRolesApart : public test::BenchRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(make_bench("kfl14-roles", "work"));
        // The entry of the bench's image.
        test::write_text(path("work/v.dat"),
                         "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"T\"><rom name=\"t.gb\" "
                         "size=\"65536\" crc=\"bb0ba151\"/></game>\n</datafile>\n");
    }
};

TEST_F(FileRolesApart, DifferentFilesRunAndTheSameDatTwiceIsOne)
{
    // v.dat and ./v.dat are one file under two spellings, but both in the DAT role, so the run
    // must go ahead.
    const test::Result r = kfl14({"-b", "back.gb", "--dat", "v.dat", "--dat", "./v.dat", "--report", "r.txt"},
                                 {"KFL14_TRACE=t.txt", "KFL14_SIM_COUNTERS=/dev/null"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Backup Rom success"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(path("work/r.txt")));
    EXPECT_GT(fs::file_size(path("work/t.txt")), 0u);
    // The older roles' checks must not stop a real backup: the bytes written have to equal the
    // bench's image.
    EXPECT_EQ(test::slurp(path("work/back.gb")), test::slurp(path("work/game.gb")));
}

}  // namespace
