// The Game Boy header check, the global checksum, chk_dsp_name and the
// hex dump, on image files and on header copies in mix.
#include "rom/header.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "common/state.h"
#include "rom/image_file.h"
#include "tests/support/files.h"
#include "tests/support/header_lines.h"
#include "tests/support/images.h"
#include "tests/support/program_texts.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Image;
using test::ImageSpec;

// Gives lower-case digits without prefix or padding, so 0 becomes "0" and 0x5A becomes "5a".
// Expected texts add the "$" themselves. Sixteen characters are ample for a 32-bit value, which
// needs at most eight digits and the final zero.
std::string hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// The report of a header that passes, up to and including the RAM line.
std::string report(const std::string& name, const std::string& type_line, const std::string& rom_line,
                   const std::string& ram_line)
{
    // Only the name gets its line end here; the type, ROM and RAM lines must bring their own "\n",
    // because callers compare the whole output exactly.
    return "checking rom information...\nGame Name = " + name + "\n" + type_line + rom_line + ram_line;
}

const std::string plain_report = report("TESTIMAGE", "Cartridge type(0) = ROM only\n",
                                        "Rom size(0) = 256kBit = 32kB = 2 banks\n", "Ram size(0) = None\n");

// The default header with the logo's last byte 0x3E changed to 0x3F and the
// global checksum bytes set to 0x12 0x34.
const std::string bad_logo_dump =
    "0000 : 00 c3 50 01 ce ed 66 66 - cc 0d 00 0b 03 73 00 83 -> ..P...ff.....s..\n"
    "0010 : 00 0c 00 0d 00 08 11 1f - 88 89 00 0e dc cc 6e e6 -> ..............n.\n"
    "0020 : dd dd d9 99 bb bb 67 63 - 6e 0e ec cc dd dc 99 9f -> ......gcn.......\n"
    "0030 : bb b9 33 3f 54 45 53 54 - 49 4d 41 47 45 00 00 00 -> ..3?TESTIMAGE...\n"
    "0040 : 00 00 00 00 00 00 00 00 - 00 00 01 33 00 10 12 34 -> ...........3...4\n";

// One row of the table: how to build an image, how to alter it, and what the check must return,
// print and leave in the globals. CheckThenChecksum runs the members in that order.
struct HeaderCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    ImageSpec spec;
    // Changes made after the checksums were fixed.
    std::function<void(Image&)> edit;
    // With 0 the test goes on to chk_gcrc; with 0xFF it stops after the header check, so expected
    // must then hold no checksum line.
    uint8_t header_status;
    // What "-c" prints after the length line: the header check and, when it
    // passed, the global checksum.
    std::function<std::string(const Image&)> expected;
    // State after the check.
    std::function<void()> check_state;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

void no_edit(Image&) {}

// Makes the global checksum right again after a header edit.
void refresh_global_checksum(Image& image)
{
    // The high byte is stored first: a sum of 0x1234 puts 0x12 at 0x14E and 0x34 at 0x14F. Call
    // this after the last other edit, since a later change to a summed byte would make the stored
    // value wrong again.
    uint16_t sum = test::global_checksum(image);
    image[0x14E] = static_cast<uint8_t>(sum >> 8);
    image[0x14F] = static_cast<uint8_t>(sum & 0xFF);
}
void no_state() {}

// A wrong logo, ROM code or RAM code fails the check with 0xFF. An undefined type, a wrong
// complement or a wrong global checksum is only reported, and the status stays 0.
const HeaderCase header_cases[] = {
    {"valid",
     {},
     no_edit,
     0,
     [](const Image&) { return plain_report; },
     [] {
         EXPECT_EQ(header_ok, 1);
         EXPECT_EQ(mbc1_exp, 0);
     }},
    {"logo_last_byte",
     {},
     [](Image& image) {
         // Image offset 0x133 shows up as offset 0x33 of the dump, which starts at 0x100. Fixing
         // the two checksum bytes as well keeps the expected dump a constant, whatever the rest of
         // the image adds up to.
         image[0x133] = 0x3F;
         image[0x14E] = 0x12;
         image[0x14F] = 0x34;
     },
     0xFF,
     [](const Image&) { return "checking rom information...\nno GB data present!\a\n" + bad_logo_dump; },
     [] { EXPECT_EQ(header_ok, 0); }},
    {"logo_first_byte",
     {},
     [](Image& image) { image[0x104] = 0x00; },
     0xFF,
     [](const Image&) -> std::string { return ""; },
     [] { EXPECT_EQ(header_ok, 0); }},
    {"full_title",
     {.title = "ABCDEFGHIJKLMNOP"},
     no_edit,
     0,
     [](const Image&) {
         // Sixteen letters fill 0x134 to 0x143 completely, so no zero byte ends the title and the
         // output has to stop by length.
         return report("ABCDEFGHIJKLMNOP", "Cartridge type(0) = ROM only\n",
                       "Rom size(0) = 256kBit = 32kB = 2 banks\n", "Ram size(0) = None\n");
     },
     no_state},
    {"title_with_zero",
     {.title = std::string("ABCDE\0GHIJKLMNOP", 16)},
     no_edit,
     0,
     [](const Image&) {
         // The title was built with an explicit length of 16, which keeps the zero and the letters
         // after it in the image. They must not appear: the name ends after "ABCDE".
         return report("ABCDE", "Cartridge type(0) = ROM only\n", "Rom size(0) = 256kBit = 32kB = 2 banks\n",
                       "Ram size(0) = None\n");
     },
     no_state},
    {"type_4_not_defined",
     {.type = 0x04},
     no_edit,
     0,
     [](const Image&) {
         return report("TESTIMAGE", "Cartridge type(4) = Not define\n",
                       "Rom size(0) = 256kBit = 32kB = 2 banks\n", "Ram size(0) = None\n");
     },
     [] { EXPECT_EQ(cart_type, 4); }},
    {"type_1f_camera",
     {.size = 0x100000, .type = 0x1F, .rom_code = 5, .ram_code = 4},
     no_edit,
     0,
     [](const Image&) {
         return report("TESTIMAGE", "Cartridge type(31) = Pocker Camera\n",
                       "Rom size(5) = 8MBit = 1MB = 64 banks\n", "Ram size(4) = 1MBit = 128kB = 16 banks\n");
     },
     [] { EXPECT_EQ(mbc1_exp, 0); }},
    // The Pocket Camera's own code, and MBC6 and MBC7, have texts too.
    {"type_fc_pocket_camera",
     {.size = 0x100000, .type = 0xFC, .rom_code = 5, .ram_code = 4},
     no_edit,
     0,
     [](const Image&) {
         return report("TESTIMAGE", "Cartridge type(252) = Pocket Camera\n",
                       "Rom size(5) = 8MBit = 1MB = 64 banks\n", "Ram size(4) = 1MBit = 128kB = 16 banks\n");
     },
     [] { EXPECT_EQ(cart_type, 0xFC); }},
    {"type_20_mbc6",
     {.type = 0x20},
     no_edit,
     0,
     [](const Image&) {
         return report("TESTIMAGE", "Cartridge type(32) = MBC6\n", "Rom size(0) = 256kBit = 32kB = 2 banks\n",
                       "Ram size(0) = None\n");
     },
     no_state},
    {"type_22_mbc7",
     {.type = 0x22},
     no_edit,
     0,
     [](const Image&) {
         return report("TESTIMAGE", "Cartridge type(34) = MBC7+SENSOR+RUMBLE+RAM+BATTERY\n",
                       "Rom size(0) = 256kBit = 32kB = 2 banks\n", "Ram size(0) = None\n");
     },
     no_state},
    {"type_21_not_defined",
     {.type = 0x21},
     no_edit,
     0,
     [](const Image&) {
         return report("TESTIMAGE", "Cartridge type(33) = Not define\n",
                       "Rom size(0) = 256kBit = 32kB = 2 banks\n", "Ram size(0) = None\n");
     },
     no_state},
    {"rom_code_7",
     {.rom_code = 7},
     no_edit,
     0xFF,
     [](const Image&) {
         // The report breaks off at the ROM line, so no RAM line follows. The rejected code is
         // still left in rom_size, as the state check below shows.
         return "checking rom information...\nGame Name = TESTIMAGE\n"
                "Cartridge type(0) = ROM only\nRom size error!!! (7)\n";
     },
     [] { EXPECT_EQ(rom_size, 7); }},
    {"ram_code_5",
     {.ram_code = 5},
     no_edit,
     0xFF,
     [](const Image&) {
         // Here the ROM line is already out when the RAM code is refused. 5 is the first code past
         // the valid range 0 to 4.
         return "checking rom information...\nGame Name = TESTIMAGE\nCartridge type(0) = ROM only\n"
                "Rom size(0) = 256kBit = 32kB = 2 banks\nRam size error!!! (5)\n";
     },
     [] { EXPECT_EQ(ram_size, 5); }},
    {"complement_wrong",
     {},
     [](Image& image) {
         // The default header holds 0x10 here, so it becomes 0x11 and the report reads "Error
         // Complement($11), Correct Complement($10)". The global checksum covers this byte too;
         // without the refresh an "Error Checksum" line would follow.
         image[0x14D] = static_cast<uint8_t>(image[0x14D] + 1);
         refresh_global_checksum(image);
     },
     0,
     [](const Image& image) {
         return plain_report + "Error Complement($" + hex(image[0x14D]) + "), Correct Complement($" +
                hex(test::header_complement(image)) + ")\a\n";
     },
     no_state},
    {"complement_right_value_zero",
     {},
     [](Image& image) {
         // 0x14C lowers the right complement by its value: this one makes it 0.
         image[0x14C] = 0;
         // With 0x14C at 0 the right complement is 0x10. Storing that 0x10 in 0x14C lowers the
         // complement by the same amount, to 0. The clearing step must come first, so that the
         // value is computed from a known start.
         image[0x14C] = test::header_complement(image);
         image[0x14D] = 0x5A;
         refresh_global_checksum(image);
     },
     0,
     [](const Image& image) {
         // Guards the setup: if the default header changes so that the complement is no longer 0,
         // this fails and explains why the fixed text below does not match.
         EXPECT_EQ(test::header_complement(image), 0);
         return plain_report + "Error Complement($5a), Correct Complement($0)\a\n";
     },
     no_state},
    {"checksum_wrong",
     {.size = 0x20000, .type = 0x13, .rom_code = 2, .ram_code = 3},
     [](Image& image) { image[0x14F] = static_cast<uint8_t>(image[0x14F] ^ 0x01); },
     0,
     [](const Image& image) {
         // Flipping the lowest bit of 0x14F makes the stored value differ from the right one by
         // exactly 1, so the mismatch is certain for any image content.
         unsigned stored = image[0x14E] * 256u + image[0x14F];
         return report("TESTIMAGE", "Cartridge type(19) = ROM+MBC3+RAM+BATTERY\n",
                       "Rom size(2) = 1MBit = 128kB = 8 banks\n",
                       "Ram size(3) = 256kBit = 32kB = 4 banks\n") +
                "Error Checksum($" + hex(stored) + "), Correct Checksum($" +
                hex(test::global_checksum(image)) + ")\a\n";
     },
     [] { EXPECT_EQ(mbc1_exp, 0); }},
    {"mbc1_over_512k",
     {.size = 0x100000, .type = 0x03, .rom_code = 5, .ram_code = 2},
     no_edit,
     0,
     [](const Image&) {
         return report("TESTIMAGE", "Cartridge type(3) = ROM+MBC1+RAM+BATTERY\n",
                       "Rom size(5) = 8MBit = 1MB = 64 banks\n", "Ram size(2) = 64kBit = 8kB = 1 bank\n");
     },
     [] { EXPECT_EQ(mbc1_exp, 1); }},
};

class RomHeaderFileTest : public ::testing::TestWithParam<HeaderCase> {
protected:
    // The functions under test work through globals such as file_name, gcrc and mbc1_exp, so each
    // case has to start from the reset values and not from what the previous one left.
    void SetUp() override { reset_state(); }
    test::TempDir dir;
};

// The "-c" path: the header check of the file, then its global checksum.
TEST_P(RomHeaderFileTest, CheckThenChecksum)
{
    const HeaderCase& c = GetParam();
    Image image = test::make_image(c.spec);
    c.edit(image);
    std::string path = dir / "game.gb";
    test::write_bytes(path, image);
    // file_name points into the buffer of path, so path must stay alive and unchanged until both
    // calls below are done.
    file_name = path.c_str();
    // Counted before the calls and compared at the end, so a descriptor left open on a success or
    // failure path is noticed.
    int fds = test::open_fd_count();

    test::begin_capture();
    uint8_t status = check_header(0);
    // The order matters: check_header leaves the stored checksum in gcrc, and chk_gcrc runs after
    // it. 0xEE marks that the second call did not happen, and is not compared in that case.
    uint8_t sum_status = status == 0 ? chk_gcrc() : 0xEE;
    std::string out = test::end_capture();

    EXPECT_EQ(status, c.header_status);
    if (status == 0) {
        EXPECT_EQ(sum_status, 0);
        // gcrc holds the value stored in the header, not the computed sum. In checksum_wrong the
        // two differ, and chk_gcrc still returns 0.
        EXPECT_EQ(gcrc, image[0x14E] * 256 + image[0x14F]);
    }
    std::string expected = c.expected(image);
    std::string length_line = "file length= " + std::to_string(image.size()) + "\n";
    if (expected.empty()) {
        // rfind with position 0 can match only at the very start, so this is a prefix test. An
        // empty expected text means that the dump after these lines is not compared.
        EXPECT_EQ(out.rfind(length_line + "checking rom information...\nno GB data present!\a\n", 0), 0u)
            << out;
    } else {
        EXPECT_EQ(out, length_line + expected);
    }
    c.check_state();
    EXPECT_EQ(fptr, nullptr);
    EXPECT_EQ(test::open_fd_count(), fds);
}

INSTANTIATE_TEST_SUITE_P(Headers, RomHeaderFileTest, ::testing::ValuesIn(header_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

// These tests fill mix directly, and use a file only where the function reads one. After
// load_header, image offset 0x147 lies at 0x47 in mix, which is the layout check_card gets here.
class RomHeaderTest : public ::testing::Test {
protected:
    void SetUp() override { reset_state(); }
    // Puts the header of image at the start of mix, as the cartridge read does.
    void load_header(const Image& image) { std::memcpy(mix.buffer, image.data() + 0x100, 0x50); }
    test::TempDir dir;
};

TEST_F(RomHeaderTest, EveryTypeCodeHasItsText)
{
    // The counter is wider than a byte on purpose: a uint8_t would wrap from 255 to 0 and the loop
    // would not end.
    for (unsigned code = 0; code < 256; code++) {
        Image image = test::make_image({.type = static_cast<uint8_t>(code)});
        load_header(image);
        test::begin_capture();
        uint8_t status = check_card();
        std::string out = test::end_capture();
        const std::string line = test::header_line("Cartridge type", code);
        // Must come before the search below: find with an empty string succeeds at position 0, so
        // a missing text would otherwise pass unnoticed.
        ASSERT_NE(line, "") << "no transcript line for type code " << code;
        EXPECT_EQ(status, 0) << code;
        EXPECT_NE(out.find(line), std::string::npos) << "code " << code << ":\n" << out;
        EXPECT_EQ(cart_type, code);
    }
}

TEST_F(RomHeaderTest, SizeCodeTexts)
{
    for (uint8_t code = 0; code < 7; code++) {
        // ROM codes run from 0 to 6 but RAM codes only from 0 to 4, so the remainder keeps the RAM
        // code valid: ROM codes 5 and 6 go with RAM codes 0 and 1.
        load_header(test::make_image({.rom_code = code, .ram_code = static_cast<uint8_t>(code % 5)}));
        test::begin_capture();
        EXPECT_EQ(check_card(), 0);
        std::string out = test::end_capture();
        const std::string rom_line = test::header_line("Rom size", code);
        const std::string ram_line = test::header_line("Ram size", code % 5u);
        ASSERT_NE(rom_line, "");
        ASSERT_NE(ram_line, "");
        // Searching for the two lines joined also proves that the RAM line directly follows the
        // ROM line.
        EXPECT_NE(out.find(rom_line + ram_line), std::string::npos) << out;
        EXPECT_EQ(rom_size, code);
        EXPECT_EQ(ram_size, code % 5);
    }
}

struct Mbc1Case {
    uint8_t type;
    uint8_t rom_code;
    uint8_t expanded;
};

TEST_F(RomHeaderTest, Mbc1ExpansionRule)
{
    // The flag is expected for types 1 to 3 with ROM code 5 or more. Code 4 is 512 kB (32 kB
    // shifted left by 4) and stays at 0, as do types 0 and 4 on either side of the range, even
    // with code 6.
    const Mbc1Case cases[] = {{0x01, 5, 1}, {0x02, 6, 1}, {0x03, 5, 1}, {0x03, 4, 0},
                              {0x00, 6, 0}, {0x13, 6, 0}, {0x04, 6, 0}, {0x19, 5, 0}};
    for (const Mbc1Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " rom code " << int(c.rom_code));
        Image image = test::make_image({.type = c.type, .rom_code = c.rom_code});

        reset_state();
        load_header(image);
        test::begin_capture();
        check_card();
        test::end_capture();
        EXPECT_EQ(mbc1_exp, c.expanded);

        // chk_dsp_name works on a whole bank 0: only verifying (1) may set it.
        for (char chk : {char{0}, char{1}}) {
            // Needed on each pass, because chk_dsp_name(0) does not clear mbc1_exp; a 1 left by
            // check_card would make the expected 0 fail.
            reset_state();
            // chk_dsp_name gets the bank from address 0, so the type byte is at 0x147 in mix here,
            // not at 0x47 as after load_header.
            std::memcpy(mix.buffer, image.data(), 0x4000);
            test::begin_capture();
            chk_dsp_name(chk);
            EXPECT_EQ(test::end_capture(), "Game Name = TESTIMAGE\n");
            EXPECT_EQ(cart_type, c.type);
            EXPECT_EQ(rom_size, c.rom_code);
            EXPECT_EQ(mbc1_exp, chk != 0 ? c.expanded : 0);
        }
    }
}

TEST_F(RomHeaderTest, ChkDspNameNeitherValidatesNorClearsState)
{
    Image image =
        test::make_image({.type = 0x77, .rom_code = 9, .ram_code = 9, .title = std::string("AB\0CD", 5)});
    image[0x104] = 0;
    std::memcpy(mix.buffer, image.data(), 0x4000);
    // Both globals get values the image would not produce, so a write to either would show.
    // cart_type and rom_size, in contrast, are taken over as they are, even the undefined 0x77 and
    // 9.
    mbc1_exp = 1;
    ram_size = 0x42;
    test::begin_capture();
    chk_dsp_name(0);
    EXPECT_EQ(test::end_capture(), "Game Name = AB\n");
    EXPECT_EQ(cart_type, 0x77);
    EXPECT_EQ(rom_size, 9);
    EXPECT_EQ(ram_size, 0x42);
    EXPECT_EQ(mbc1_exp, 1);
}

// A title from a file must not control the terminal: the C0 and C1 controls
// and DEL show as ".", every other byte (Latin-1 letters, 0xA0 and above)
// stays, and the title still ends at its first zero byte.
TEST_F(RomHeaderTest, ControlCharactersOfTheTitleShowAsDots)
{
    struct Case {
        std::string title;
        std::string shown;
    };
    // In the second title 0x01 and 0x1F turn into dots, 0x20 and 0x7E stay, 0x7F, 0x80 and 0x9F
    // turn into dots, and 0xA0 and 0xFF stay. The third title needs its length of 8 to carry the
    // bytes after the zero.
    const Case cases[] = {
        {.title = "\x1b]0;owned\a\x1b[2J", .shown = ".]0;owned..[2J"},
        {.title = std::string("\x01\x1f\x20\x7e\x7f\x80\x9f\xa0\xff"), .shown = "..\x20~...\xa0\xff"},
        {.title = std::string("\tOK\0\x1b[2J", 8), .shown = ".OK"},
        {.title = "POKEMON RED", .shown = "POKEMON RED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Image image = test::make_image({.title = c.title});
        std::memcpy(mix.buffer, image.data(), 0x4000);
        test::begin_capture();
        chk_dsp_name(0);
        EXPECT_EQ(test::end_capture(), "Game Name = " + c.shown + "\n");
    }
}

// The checksum bytes never count: changing only them moves the stored value
// and leaves the computed one where it was.
TEST_F(RomHeaderTest, ChecksumBytesDoNotCountInTheSum)
{
    Image image = test::make_image({.size = 0x10000, .rom_code = 1});
    // Taken before the two bytes are overwritten; the message below must still name this value as
    // the correct one.
    uint16_t correct = test::global_checksum(image);
    image[0x14E] = 0xAB;
    image[0x14F] = 0xCD;
    std::string path = dir / "sum.gb";
    test::write_bytes(path, image);
    file_name = path.c_str();
    // check_header is not called here, so the test sets what it would have left: 0xAB * 256 +
    // 0xCD.
    gcrc = 0xABCD;
    test::begin_capture();
    EXPECT_EQ(chk_gcrc(), 0);
    EXPECT_EQ(test::end_capture(), "Error Checksum($abcd), Correct Checksum($" + hex(correct) + ")\a\n");
}

TEST_F(RomHeaderTest, ChecksumOfAFileThatCannotBeOpened)
{
    std::string path = dir / "small.gb";
    // 16 kB is only half of the smallest ROM size, 32 kB. The file exists, yet chk_gcrc refuses it
    // by size, and prints no length line, unlike check_header.
    test::write_bytes(path, Image(0x4000, 0));
    file_name = path.c_str();
    test::begin_capture();
    EXPECT_EQ(chk_gcrc(), 0xFF);
    EXPECT_EQ(test::end_capture(), "filesize error!\a\n");

    // With no name set, the check fails before any length is printed.
    file_name = nullptr;
    test::begin_capture();
    EXPECT_EQ(check_header(0), 0xFF);
    EXPECT_EQ(test::end_capture(), "file not found!\a\n");
}

// The size limit of the header check is whatever maxfilesize holds; with
// flash detection not run that is 2 MB.
TEST_F(RomHeaderTest, HeaderCheckOfATwoMegabyteFile)
{
    Image image = test::make_image({.size = 0x200000, .type = 0x1B, .rom_code = 6, .ram_code = 3});
    std::string path = dir / "big.gb";
    test::write_bytes(path, image);
    file_name = path.c_str();
    test::begin_capture();
    EXPECT_EQ(check_header(0), 0);
    EXPECT_EQ(chk_gcrc(), 0);
    std::string out = test::end_capture();
    EXPECT_EQ(out,
              "file length= 2097152\n" + report("TESTIMAGE", "Cartridge type(27) = ROM+MBC5+RAM+BATTERY\n",
                                                "Rom size(6) = 16MBit = 2MB = 128 banks\n",
                                                "Ram size(3) = 256kBit = 32kB = 4 banks\n"));

    // One more 32 kB step: 2097152 + 32768 = 2129920. The header is unchanged, so only the file
    // length can cause the refusal, and the length line still comes out before the error.
    image.resize(0x200000 + 0x8000);
    test::write_bytes(path, image);
    test::begin_capture();
    EXPECT_EQ(check_header(0), 0xFF);
    EXPECT_EQ(test::end_capture(), "file length= 2129920\nfilesize error!\a\n");
}

TEST_F(RomHeaderTest, DumpOfEightyBytesIsFiveFullLines)
{
    // The steps of 3 run from 0x10 to 0x10 + 79 * 3 = 0xFD, so no value wraps and the text column
    // crosses both ends of the range shown as characters.
    for (unsigned k = 0; k < 0x50; k++) mix.buffer[k] = static_cast<uint8_t>(0x10 + k * 3);
    test::begin_capture();
    disp_buffer(80);
    std::string out = test::end_capture();
    EXPECT_EQ(out,
              "0000 : 10 13 16 19 1c 1f 22 25 - 28 2b 2e 31 34 37 3a 3d -> ......\"%(+.147:=\n"
              "0010 : 40 43 46 49 4c 4f 52 55 - 58 5b 5e 61 64 67 6a 6d -> @CFILORUX[^adgjm\n"
              "0020 : 70 73 76 79 7c 7f 82 85 - 88 8b 8e 91 94 97 9a 9d -> psvy|\x7f..........\n"
              "0030 : a0 a3 a6 a9 ac af b2 b5 - b8 bb be c1 c4 c7 ca cd -> ................\n"
              "0040 : d0 d3 d6 d9 dc df e2 e5 - e8 eb ee f1 f4 f7 fa fd -> ................\n");
}

TEST_F(RomHeaderTest, ShortDumpsAreCompletedWithFillers)
{
    const uint8_t bytes[20] = {0x1f, 0x20, 0x41, 0x7e, 0x7f, 0x80, 0x81, 0xff, 0x00, 0x5c,
                               0x22, 0x61, 0x62, 0x63, 0x64, 0x65, 0x7f, 0x80, 0x1f, 0x81};
    std::memcpy(mix.buffer, bytes, sizeof bytes);
    // Puts the letter A behind the 20 bytes, so a dump that read past its count would show extra
    // A's instead of fillers.
    std::memset(mix.buffer + 20, 0x41, 100);

    test::begin_capture();
    disp_buffer(20);
    std::string twenty = test::end_capture();
    // The text column shows 0x20 to 0x80 unchanged, including 0x7F, and a dot for the rest. In the
    // second line each missing byte takes three spaces: 12 for the four missing on the left, 24
    // for the eight on the right.
    EXPECT_EQ(twenty,
              "0000 : 1f 20 41 7e 7f 80 81 ff - 00 5c 22 61 62 63 64 65 -> . A~\x7f\x80"
              "...\\\"abcde\n"
              "0010 : 7f 80 1f 81 " +
                  std::string(12, ' ') + "- " + std::string(24, ' ') + "-> \x7f\x80..\n");

    test::begin_capture();
    disp_buffer(9);
    std::string nine = test::end_capture();
    EXPECT_EQ(nine, "0000 : 1f 20 41 7e 7f 80 81 ff - 00 " + std::string(21, ' ') + "-> . A~\x7f\x80...\n");
    // The part before the text is 60 wide whatever the count: 7 for the offset, 24 for each half,
    // 2 for "- " and 3 for "-> ". The nine characters and the line end follow, without padding.
    EXPECT_EQ(nine.size(), 60u + 9u + 1u);

    test::begin_capture();
    // A count of zero prints nothing at all, not even an offset.
    disp_buffer(0);
    EXPECT_EQ(test::end_capture(), "");
}

}  // namespace
