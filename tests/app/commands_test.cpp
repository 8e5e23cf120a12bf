// The command rows, the card the command line needs, "-c", which checks
// an image file, and "-ta", which writes the cartridge and then tests the
// SRAM.
#include "app/commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run.h"
#include "common/state.h"
#include "tests/sram/sram_fixture.h"
#include "tests/support/files.h"
#include "tests/support/images.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds a C-style argv whose entries point into the strings of args, closed by the null pointer
// that main's argv also ends with. The caller keeps args alive and does not resize it while the
// pointers are in use, and passes args.size() as the count.
std::vector<char*> argv_of(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// Each row's options select it, and one code has one row.
TEST(CommandRows, EveryOptionSelectsItsRow)
{
    for (const command& row : commands) {
        SCOPED_TRACE(row.option);
        // Compares addresses, not contents: if two rows shared a code, the lookup could return
        // just one of them and the comparison would fail for the other.
        EXPECT_EQ(find_command(row.code), &row) << "a code has one row";
        // A row that takes a bank gets the digit 7 appended, so "-ls" is read as "-ls7" and
        // sram_bank_num must come out as 7. Without a digit the parser refuses such an option.
        std::vector<std::string> options = {row.bank_option ? std::string(row.option) + "7" : row.option};
        if (row.camera != nullptr) options.push_back(row.camera);
        for (const std::string& option : options) {
            reset_state();
            // "-l" keeps the code an earlier option set, so it follows
            // one that sets another.
            std::vector<std::string> args = {"kfl14", "-e", option};
            std::vector<char*> argv = argv_of(args);
            ASSERT_EQ(read_options(3, argv.data()), 0) << option;
            EXPECT_EQ(cmd, row.code == cmd_write ? cmd_erase : row.code) << option;
            const bool camera = row.camera != nullptr && option == row.camera;
            EXPECT_EQ(pocket_camera, camera ? 1 : 0);
            EXPECT_EQ(sram_bank_num, row.bank_option ? 7 : 0);
        }
    }
    EXPECT_EQ(find_command('x'), nullptr);
    EXPECT_EQ(find_command('Z'), nullptr);
}

struct NeedsCardCase {
    std::vector<std::string> args;  // without the program name
    bool needs_card;
};

// The last option that sets a command decides: "-e", "-c" ends as the file check and needs no
// card, while "-c", "-e" ends as an erase and needs one. A "-l" behind "-c" leaves the check in
// place. With no arguments at all the card is needed.
const NeedsCardCase needs_card_cases[] = {
    {.args = {}, .needs_card = true},
    {.args = {"-c"}, .needs_card = false},
    {.args = {"-c", "game.gb"}, .needs_card = false},
    {.args = {"game.gb", "-c", "-l"}, .needs_card = false},
    {.args = {"-e", "-c"}, .needs_card = false},
    {.args = {"-c", "-e"}, .needs_card = true},
    {.args = {"-c", "-ls3"}, .needs_card = true},
    {.args = {"game.gb"}, .needs_card = true},
    {.args = {"-i"}, .needs_card = true},
    {.args = {"-v", "game.gb"}, .needs_card = true},
    // The usage text releases the card, so a malformed line needs it.
    {.args = {"-c", "a.gb", "b.gb"}, .needs_card = true},
    {.args = {"-c", "-x"}, .needs_card = true},
    {.args = {"-C"}, .needs_card = true},
};

// The command line is read without touching the state a run reads it into.
TEST(CommandNeedsCard, OnlyTheFileCheckGoesWithoutOne)
{
    for (const NeedsCardCase& c : needs_card_cases) {
        std::vector<std::string> args = {"kfl14"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::Message() << args.size() - 1 << " arguments, last " << args.back());
        std::vector<char*> argv = argv_of(args);
        reset_state();
        // Marks the four globals with values that the rows do not produce, so a parse that wrote
        // to one would show.
        const char* const kept_name = "kept.gb";
        cmd = 'Z';
        file_name = kept_name;
        pocket_camera = 3;
        sram_bank_num = 9;

        EXPECT_EQ(command_needs_card(parse_command_line(static_cast<int>(args.size()), argv.data())),
                  c.needs_card);
        EXPECT_EQ(cmd, 'Z');
        EXPECT_EQ(file_name, kept_name);
        EXPECT_EQ(pocket_camera, 3);
        EXPECT_EQ(sram_bank_num, 9);
        file_name = nullptr;
    }
}

// A Game Boy image with a correct header and global checksum.
std::vector<uint8_t> make_image(uint32_t size, const char* title, uint8_t rom_code)
{
    return test::make_image({.size = size, .rom_code = rom_code, .title = title});
}

// Fixture for the image check: save() writes the bytes and points file_name at them, then check()
// runs and returns the status with the text printed. file_name points into path_, so path_ has to
// stay unchanged until check() is done; a test that assigns path_ itself must set file_name again.
class CheckRomFile : public testing::Test {
protected:
    void SetUp() override { reset_state(); }

    void save(const std::vector<uint8_t>& bytes)
    {
        path_ = dir_ / "game.gb";
        test::write_bytes(path_, bytes);
        file_name = path_.c_str();
    }
    uint8_t check(std::string& out)
    {
        test::begin_capture();
        const uint8_t status = check_rom_file();
        out = test::end_capture();
        return status;
    }

    test::TempDir dir_;
    std::string path_;
};

const std::string header_report_32k =
    "file length= 32768\n"
    "checking rom information...\n"
    "Game Name = CHECKME\n"
    "Cartridge type(0) = ROM only\n"
    "Rom size(0) = 256kBit = 32kB = 2 banks\n"
    "Ram size(0) = None\n";

TEST_F(CheckRomFile, GoodImagePassesSilentlyAfterTheHeaderReport)
{
    save(make_image(0x8000, "CHECKME", 0));
    std::string out;
    EXPECT_EQ(check(out), 0);
    EXPECT_EQ(out, header_report_32k);
    EXPECT_EQ(fptr, nullptr);
}

TEST_F(CheckRomFile, WrongGlobalChecksumOnlyWarns)
{
    std::vector<uint8_t> image = make_image(0x8000, "CHECKME", 0);
    const uint16_t stored = static_cast<uint16_t>(image[0x14E] << 8 | image[0x14F]);
    // The last byte lies outside the header, so the header still passes while the byte sum grows
    // by one. That needs a byte below 0xFF; from 0xFF it would wrap to 0 and the sum would drop by
    // 255 instead.
    image[0x7FFF] = static_cast<uint8_t>(image[0x7FFF] + 1);
    save(image);
    std::string out;
    EXPECT_EQ(check(out), 0);
    char line[80];
    std::snprintf(line, sizeof line, "Error Checksum($%x), Correct Checksum($%x)\a\n", stored,
                  static_cast<uint16_t>(stored + 1));
    EXPECT_EQ(out, header_report_32k + line);
}

TEST_F(CheckRomFile, TheSizeLimitIsTwoMegabytesBeforeFlashDetection)
{
    save(make_image(0x200000, "BIG", 6));
    std::string out;
    EXPECT_EQ(check(out), 0);
    EXPECT_NE(out.find("Rom size(6) = 16MBit = 2MB = 128 banks\n"), std::string::npos) << out;

    // One step of 0x8000 above 0x200000 makes 2129920 bytes. The refusal follows the length line
    // directly, so the size is judged before the header is reported.
    save(make_image(0x208000, "BIG", 6));
    EXPECT_EQ(check(out), 0xFF);
    EXPECT_EQ(out, "file length= 2129920\nfilesize error!\a\n");
}

TEST_F(CheckRomFile, HeaderThatDoesNotPassGives0xFF)
{
    std::vector<uint8_t> image = make_image(0x8000, "CHECKME", 0);
    // 0x133 is the last byte of the logo area at 0x104 to 0x133, so one flipped bit there must be
    // enough to refuse the image.
    image[0x133] ^= 0x01;
    save(image);
    std::string out;
    EXPECT_EQ(check(out), 0xFF);
    EXPECT_EQ(out.rfind("file length= 32768\nchecking rom information...\nno GB data present!\a\n", 0), 0u)
        << out;
    EXPECT_EQ(out.find("Game Name"), std::string::npos);

    save(make_image(0x8000, "CHECKME", 7));
    EXPECT_EQ(check(out), 0xFF);
    EXPECT_NE(out.find("Rom size error!!! (7)\n"), std::string::npos) << out;
}

TEST_F(CheckRomFile, MissingFileOrNoFileName)
{
    std::string out;
    path_ = dir_ / "absent.gb";
    file_name = path_.c_str();
    EXPECT_EQ(check(out), 0xFF);
    EXPECT_EQ(out, "file not found!\a\n");

    file_name = nullptr;
    EXPECT_EQ(check(out), 0xFF);
    EXPECT_EQ(out, "file not found!\a\n");
}

}  // namespace

namespace sram_test {
namespace {

class SramTestAll : public SramFixture {
protected:
    std::vector<uint8_t> rom_image()
    {
        std::vector<uint8_t> image = random_bytes(32 * kb, 81);
        // Clears the whole 16-byte title field first, so the eight letters are followed by zeros
        // rather than random bytes.
        std::memset(&image[0x134], 0, 16);
        std::memcpy(&image[0x134], "SRAMTEST", 8);
        return image;
    }
};

TEST_F(SramTestAll, WritesCartridgeThenTestsSram)
{
    start(flash_config(sim::Flash::mx16, 128 * kb));
    std::vector<uint8_t> image = rom_image();
    write_bytes(path("game.gb"), image);
    command(cmd_test_all, path("game.gb"));
    // Preset to a value other than the expected 0, so the pass has to come from the run.
    uint8_t status = 0xEE;
    std::string output = capture(test_all, status);
    EXPECT_EQ(status, 0);
    const std::string tail = "verify cart ok\n1M sram pattern written\n1M sram verify ok\n";
    ASSERT_GE(output.size(), tail.size());
    EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bench().rom().begin()));
    // 16 banks of 8 kB are the 128 kB that the output calls 1M, counted in bits.
    EXPECT_TRUE(holds_pattern(sram(), 16));
}

// When the cartridge write fails the SRAM is not touched at all: no cycle
// in the RAM window, no SRAM message.
TEST_F(SramTestAll, FailedCartridgeWriteLeavesSramUntouched)
{
    struct Case {
        const char* name;
        bool program_fails;
        bool file_present;
    };
    // The missing_file case runs before program_failure writes game.gb at the same path; in the
    // reverse order the file could be found.
    for (const Case& c : {Case{"missing_file", false, false}, Case{"program_failure", true, true}}) {
        SCOPED_TRACE(c.name);
        sim::Config config = flash_config(sim::Flash::mx16, 128 * kb);
        config.faults.mx_program_fail = c.program_fails;
        start(config);
        std::vector<uint8_t> original = random_bytes(128 * kb, 82);
        set_sram(original);
        if (c.file_present) write_bytes(path("game.gb"), rom_image());
        command(cmd_test_all, path("game.gb"));
        uint8_t status = 0;
        std::string output = capture(test_all, status);
        EXPECT_EQ(status, 0xFF);
        EXPECT_EQ(output.find("sram"), std::string::npos) << output;
        EXPECT_EQ(sram(), original);
        for (const CardOp& op : decode_card(accesses()))
            if (op.kind != CardOp::reg_write) {
                // Cartridge RAM begins at 0xA000, so no cycle may reach that address or above.
                // Register writes are left out of this check.
                EXPECT_LT(op.address, 0xA000) << op;
            }
        EXPECT_EQ(fptr, nullptr);
    }
}

}  // namespace
}  // namespace sram_test
