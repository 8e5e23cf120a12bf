// kfl14-photos as a program: its command line, and the whole way on a
// Camera bench made by kfl14-sim: kfl14 -bsc saves the SRAM, kfl14 -b the
// ROM with its frames, kfl14-photos writes the photos of the test patterns
// the bench holds. The bench's album and frames are also held against the
// Camera's layout as the tests read it.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "photos/palette.h"
#include "photos/picture.h"
#include "sim/bench/camera_album.h"
#include "sim/bench/camera_frames.h"
#include "tests/photos/camera_files.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

// The fixture for runs of the built programs. One temporary directory per test carries a file from
// program to program: a ROM from kfl14-sim, a bench made with it, a save from kfl14 and pictures
// from kfl14-photos.
class PhotosProgram : public testing::Test {
protected:
    // The programs run in the temporary directory, so relative names in args, and in a
    // KFL14_SIM=bench setting, lead to the files the tests open through dir_.
    test::Result run(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {})
    {
        return test::run_program(test::program_path(program), args, dir_.path(), env);
    }

    test::TempDir dir_;
};

TEST_F(PhotosProgram, HelpAndVersion)
{
    test::Result r = run("kfl14-photos", {"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* option :
         {"SAVE", "DIR", "--palette", "--scale", "--all", "--thumbnails", "--frames", "--force"})
        EXPECT_THAT(r.out, testing::HasSubstr(option));
    r = run("kfl14-photos", {"--version"});
    EXPECT_EQ(r.code, 0);
    // Compared whole, so the number here has to change together with the program's version.
    EXPECT_EQ(r.out, "kfl14-photos 1.4.0\n");
}

TEST_F(PhotosProgram, UsageErrorsExitWithTwo)
{
    phototest::Save save;
    // The save is good and holds a listed photo, so a run that got past its command line would
    // have something to write.
    save.put(1, 0);
    test::write_bytes(dir_ / "camera.sav", save.bytes);
    // Besides a missing or surplus name, these are values just outside the scale's range (0 and
    // 9), values that cannot be understood, options whose value is missing, and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"camera.sav", "photos", "more"},
        {"camera.sav", "--scale", "0"},
        {"camera.sav", "--scale", "9"},
        {"camera.sav", "--scale", "two"},
        {"camera.sav", "--palette", "sepia"},
        {"camera.sav", "--palette"},
        {"camera.sav", "--frames"},
        {"camera.sav", "--colour"},
    };
    for (const std::vector<std::string>& args : cases) {
        const test::Result r = run("kfl14-photos", args);
        EXPECT_EQ(r.code, 2) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "") << testing::PrintToString(args);
        EXPECT_THAT(r.err, testing::StartsWith("kfl14-photos: ")) << testing::PrintToString(args);
        // One line break means one line of message: no usage text follows it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The one file is the camera.sav written above, so no case left a picture or a folder.
    EXPECT_EQ(test::snapshot(dir_.path()).size(), 1u) << "a usage error wrote files";
}

// Refused at its look-up, before it is opened: no writer ever comes.
TEST_F(PhotosProgram, AFifoIsRefusedWithoutWaiting)
{
    // Opening a FIFO for reading blocks until something opens it for writing, so a program that
    // opened first and looked afterwards would hang this test.
    ASSERT_EQ(::mkfifo((dir_ / "camera.sav").c_str(), 0600), 0);
    const test::Result r = run("kfl14-photos", {"camera.sav", "photos"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "kfl14-photos: camera.sav is a FIFO: give a file (the save kfl14 -bsc wrote)\n");
}

// A report that cannot be printed is a failure, not a success.
TEST_F(PhotosProgram, AFullStandardOutputFails)
{
    phototest::Save save;
    save.put(1, 0);
    test::write_bytes(dir_ / "camera.sav", save.bytes);
    test::Streams streams;
    // Every write to /dev/full fails with "No space left on device", while the picture goes to the
    // ordinary file system. So the photo is written and just the report fails, which the message
    // has to tell apart.
    streams.out = test::to_file("/dev/full");
    const test::Result r = test::run_program_with(test::program_path("kfl14-photos"),
                                                  {"camera.sav", "photos"}, dir_.path(), {}, streams);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(
        r.err,
        "kfl14-photos: wrote photos/photo-01.png, but cannot report it on standard output: No space left on "
        "device\n");
}

// The expected pixels come from the bench's own pattern functions and not from the save, so an
// error at any step between the bench's SRAM and the PNG shows up as a difference.
TEST_F(PhotosProgram, TheWholeWayOnACameraBench)
{
    ASSERT_EQ(run("kfl14-sim", {"mkrom", "camera.gb", "--size", "1M", "--type", "camera"}).code, 0);
    test::Result r =
        run("kfl14-sim", {"new", "bench", "--flash", "none", "--rom", "camera.gb", "--photos", "12"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, testing::HasSubstr(", 12 test photos in the SRAM\n"));
    // KFL14_SIM names the bench directory that kfl14 talks to in place of a real device.
    r = run("kfl14", {"-bsc", "album.sav"}, {"KFL14_SIM=bench"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = run("kfl14-photos", {"album.sav", "photos", "--palette", "dmg", "--scale", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // One line for each of the 12 photos and one for the album sheet.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 13);

    // Entry 1 has to be the palette the command line calls dmg, and entry 0, used by later tests,
    // the one taken without --palette.
    const photos::Palette dmg = photos::named_palettes()[1].colours;
    for (unsigned number = 1; number <= 12; ++number) {
        photos::Picture expected(128, 112);
        for (unsigned y = 0; y < 112; ++y)
            for (unsigned x = 0; x < 128; ++x) expected.set(x, y, sim::camera_test_pixel(number, x, y));
        char name[32];
        std::snprintf(name, sizeof name, "photos/photo-%02u.png", number);
        // The album number and the slot differ: test photo 2 lies in slot 8. The size is 128 x 112
        // doubled.
        EXPECT_THAT(
            r.out, testing::HasSubstr(std::string("wrote ") + name + ": photo " + std::to_string(number) +
                                      " of the album (slot " + std::to_string(sim::camera_test_slot(number)) +
                                      "), 256 x 224\n"));
        const phototest::Png png = phototest::read_png(dir_ / name);
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(phototest::first_difference(png, expected, dmg, 2), "") << name;
    }
    const phototest::Png sheet = phototest::read_png(dir_ / "photos/album.png");
    ASSERT_TRUE(sheet.ok) << sheet.error;
    // Twelve photos make 6 columns and 2 rows of cells, each 136 x 130 before scaling, so the
    // sheet is 1632 x 520 at scale 2.
    EXPECT_EQ(sheet.width, 6 * 136 * 2u);
    EXPECT_EQ(sheet.height, 2 * 130 * 2u);

    // Again: nothing is overwritten.
    const auto written = test::snapshot(dir_ / "photos");
    // The palette and scale differ from the first run's, so an overwritten picture would change
    // the snapshot.
    r = run("kfl14-photos", {"album.sav", "photos"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, testing::HasSubstr("give --force"));
    EXPECT_EQ(test::snapshot(dir_ / "photos"), written);
}

// The largest and the smallest scale are taken.
TEST_F(PhotosProgram, ScalesOneToEight)
{
    phototest::Save save;
    save.put(1, 0);
    test::write_bytes(dir_ / "camera.sav", save.bytes);
    // Scales 0 and 9, one step beyond these, are among the usage errors above.
    for (const unsigned scale : {1u, 8u}) {
        const std::string out = "scale" + std::to_string(scale);
        const test::Result r = run("kfl14-photos", {"camera.sav", out, "--scale", std::to_string(scale)});
        ASSERT_EQ(r.code, 0) << r.err;
        const phototest::Png png = phototest::read_png(dir_ / (out + "/photo-01.png"));
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, 128 * scale);
        EXPECT_EQ(png.height, 112 * scale);
        // The sizes are checked before this because the comparison covers just the area of the
        // scaled photo; at scale 8 that is 1024 x 896.
        EXPECT_EQ(phototest::first_difference(png, phototest::photo_of_slot(1),
                                              photos::named_palettes()[0].colours, scale),
                  "");
    }
}

// The bench's Camera ROM read back with kfl14 -b, its frames drawn round
// the photos; two photos deleted on the bench, the rest numbered as the
// Camera shows them.
TEST_F(PhotosProgram, FramesAndDeletedPhotosTheWholeWay)
{
    test::Result r = run("kfl14-sim", {"mkrom", "camera.gb", "--size", "1M", "--type", "camera"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Bank 0x34 starts at 0x34 * 0x4000 = 0xD0000, where frame_at places frame 0.
    EXPECT_THAT(r.out, testing::HasSubstr(", the Camera's 18 test frames in banks 0x34-0x35\n"));
    // --deleted takes slot numbers, not photo numbers: 8 and 22 are the slots of test photos 2 and
    // 4.
    r = run("kfl14-sim",
            {"new", "bench", "--flash", "none", "--rom", "camera.gb", "--photos", "20", "--deleted", "8,22"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, testing::HasSubstr(", 20 test photos in the SRAM, those of slots 8 and 22 deleted\n"));
    ASSERT_EQ(run("kfl14", {"-bsc", "album.sav"}, {"KFL14_SIM=bench"}).code, 0);
    r = run("kfl14", {"-b", "backup.gb"}, {"KFL14_SIM=bench"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = run("kfl14-photos", {"album.sav", "photos", "--frames", "backup.gb", "--all"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // Test photos 2 (slot 8) and 4 (slot 22) are gone: the Camera shows
    // the other 18 as 1 to 18, then --all adds the deleted by slot.
    struct Shown {
        // One picture the run should write: its file name, the test photo whose pixels and frame
        // it shows, and how the report describes it.
        std::string file;
        unsigned test_photo;
        std::string what;
    };
    std::vector<Shown> shown;
    for (unsigned test_photo = 1; test_photo <= 20; ++test_photo)
        if (test_photo != 2 && test_photo != 4) {
            char name[32];
            // The number counts the photos still listed: test photo 5 comes after 1 and 3 and so
            // becomes photo-03.png. Both uses of shown.size() are evaluated before the new entry
            // is added, so name and text agree.
            std::snprintf(name, sizeof name, "photo-%02zu.png", shown.size() + 1);
            shown.push_back({name, test_photo,
                             "photo " + std::to_string(shown.size() + 1) + " of the album (slot " +
                                 std::to_string(sim::camera_test_slot(test_photo)) + ")"});
        }
    // A deleted photo has no place in the album any more, so its file is named after its slot.
    shown.push_back({"deleted-slot-08.png", 2, "the deleted photo in slot 8"});
    shown.push_back({"deleted-slot-22.png", 4, "the deleted photo in slot 22"});
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.file);
        EXPECT_THAT(r.out, testing::HasSubstr("wrote photos/" + s.file + ": " + s.what + ", 160 x 144\n"));
        photos::Picture expected(160, 144);
        // Each photo carries its own frame number, so the frame has to be looked up by test photo
        // and not by place in the album.
        const unsigned frame = sim::camera_test_frame(s.test_photo);
        for (unsigned y = 0; y < 144; ++y)
            for (unsigned x = 0; x < 160; ++x)
                expected.set(x, y,
                             x >= 16 && x < 144 && y >= 16 && y < 128
                                 ? sim::camera_test_pixel(s.test_photo, x - 16, y - 16)
                                 : sim::camera_test_frame_pixel(frame, x, y));
        const phototest::Png png = phototest::read_png(dir_ / ("photos/" + s.file));
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(phototest::first_difference(png, expected, photos::named_palettes()[0].colours), "");
    }
    // 18 listed photos, 2 deleted ones and the album sheet.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 21);
}

// The bench's frames as the Camera's ROM lays them out: read here from the
// offsets of the layout, every map byte a tile of the frame's 96, every
// tile the frame's picture; the 18 frames told apart.
TEST_F(PhotosProgram, TheBenchFramesFollowTheCameraLayout)
{
    ASSERT_EQ(run("kfl14-sim", {"mkrom", "camera.gb", "--size", "1M", "--type", "camera"}).code, 0);
    const std::vector<uint8_t> rom = test::read_bytes(dir_ / "camera.gb");
    ASSERT_EQ(rom.size(), 1024 * 1024u);
    std::vector<photos::Picture> frames;
    for (unsigned frame = 0; frame < 18; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        photos::Picture screen(160, 144);
        for (unsigned row = 0; row < 18; ++row)
            for (unsigned column = 0; column < 20; ++column) {
                // The 16 x 14 tiles in the middle belong to the photo and have no map byte;
                // map_byte_at would answer 0 for them, which is a tile's byte and not a map entry.
                if (column >= 2 && column < 18 && row >= 2 && row < 16) continue;
                const uint8_t tile = rom[phototest::frame_at(frame) + phototest::map_byte_at(column, row)];
                // Tile 96 would start at 0x600, where the map begins, so a larger number would
                // draw map bytes as pixels. The column and row are printed because the loops stop
                // here.
                ASSERT_LT(tile, 96) << "column " << column << ", row " << row;
                const size_t at = phototest::frame_at(frame) + tile * 16u;
                for (unsigned y = 0; y < 8; ++y)
                    for (unsigned x = 0; x < 8; ++x) {
                        // Bit 7 is the leftmost pixel, so x = 0 needs a shift of 7.
                        const unsigned bit = 7 - x;
                        // The first byte of a row gives the low bit of the colour and the second
                        // the high bit: bits 0 and 1 make colour 2.
                        screen.set(column * 8 + x, row * 8 + y,
                                   static_cast<uint8_t>((rom[at + y * 2] >> bit & 1) |
                                                        (rom[at + y * 2 + 1] >> bit & 1) << 1));
                    }
            }
        for (unsigned y = 0; y < 144; ++y)
            for (unsigned x = 0; x < 160; ++x) {
                if (x >= 16 && x < 144 && y >= 16 && y < 128) continue;
                ASSERT_EQ(screen.at(x, y), sim::camera_test_frame_pixel(frame, x, y)) << x << ", " << y;
            }
        // Each frame is compared with the frames before it, which covers every pair once. The
        // middle is never drawn into, so a difference can come from the border alone.
        for (const photos::Picture& other : frames) EXPECT_NE(other.pixels, screen.pixels);
        frames.push_back(screen);
    }
    // The global checksum counts the frames: the 16-bit sum of every byte
    // but its own two.
    uint16_t sum = 0;
    // The two checksum bytes are left out because the sum could not otherwise be stored in them.
    // It is cut to 16 bits at each step, as the stored value is.
    for (size_t n = 0; n < rom.size(); ++n)
        if (n != 0x14E && n != 0x14F) sum = static_cast<uint16_t>(sum + rom[n]);
    // The high byte comes first, at 0x14E.
    EXPECT_EQ(sum, rom[0x14E] << 8 | rom[0x14F]);
}

// The Camera's state vector as the bench leaves it, read with the layout:
// 30 bytes, "Magic", and the checksum (the 8-bit sum plus 0x2F, the XOR
// with 0x15), in both copies.
TEST_F(PhotosProgram, TheBenchAlbumIsTheCamerasOwn)
{
    ASSERT_EQ(run("kfl14-sim", {"mkrom", "camera.gb", "--size", "1M", "--type", "camera"}).code, 0);
    // Options for the bench, and the 30 bytes the state vector should then hold: one per slot, the
    // album position from 0, or 0xFF for a slot the album does not list.
    struct Case {
        std::vector<std::string> options;
        std::vector<uint8_t> vector;  // the 30 bytes
    };
    std::vector<uint8_t> empty(30, 0xFF);
    std::vector<uint8_t> five(30, 0xFF);
    for (unsigned number = 1; number <= 5; ++number)
        five[sim::camera_test_slot(number) - 1] = static_cast<uint8_t>(number - 1);
    // Deleting sets the slot's byte to 0xFF and leaves the others alone: positions 1, 3 and 4 stay
    // and are not closed up.
    std::vector<uint8_t> deleted = five;
    deleted[sim::camera_test_slot(3) - 1] = 0xFF;
    deleted[sim::camera_test_slot(1) - 1] = 0xFF;
    const Case cases[] = {
        {{}, empty},
        {{"--photos", "5"}, five},
        {{"--photos", "5", "--deleted", "15,1"}, deleted},
    };
    unsigned n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        // Every case gets a bench and a save of its own; bench0, made without photos, is used
        // again at the end.
        const std::string bench = "bench" + std::to_string(n++);
        std::vector<std::string> args = {"new", bench, "--flash", "none", "--rom", "camera.gb"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        test::Result r = run("kfl14-sim", args);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string save = bench + ".sav";
        ASSERT_EQ(run("kfl14", {"-bsc", save}, {"KFL14_SIM=" + bench}).code, 0);
        const std::vector<uint8_t> bytes = test::read_bytes(dir_ / save);
        ASSERT_EQ(bytes.size(), 128 * 1024u);
        // Both checksums start from fixed values and run over the 30 position bytes. For the empty
        // album the sum is 0x2F + 30 * 0xFF, cut to 0x11, and the XOR stays 0x15, since an even
        // number of equal bytes cancels out.
        uint8_t sum = 0x2F;
        uint8_t parity = 0x15;
        for (uint8_t b : c.vector) {
            sum = static_cast<uint8_t>(sum + b);
            parity ^= b;
        }
        // The 37 bytes expected at each offset: the vector, the word, then the sum before the XOR.
        std::vector<uint8_t> copy = c.vector;
        copy.insert(copy.end(), {'M', 'a', 'g', 'i', 'c', sum, parity});
        for (long at : {0x11B2L, 0x11D7L})
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 37), copy) << at;
        // A deleted photo stays in its slot, as on the Camera.
        for (unsigned number = 1; number <= 5 && !c.options.empty(); ++number) {
            photos::Picture expected(128, 112);
            for (unsigned y = 0; y < 112; ++y)
                for (unsigned x = 0; x < 128; ++x) expected.set(x, y, sim::camera_test_pixel(number, x, y));
            // Slot 1 starts at 0x2000 and slot 8 at 0x9000. The type is signed because the value
            // is added to iterators below.
            const long slot = 0x2000 + 0x1000 * static_cast<long>(sim::camera_test_slot(number) - 1);
            // 0xE00 bytes are the whole photo; the thumbnail behind it is not compared here.
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + slot, bytes.begin() + slot + 0xE00),
                      phototest::tiles_of(expected))
                << "test photo " << number;
            // The frame number is stored twice in the slot, and the bench has to write both places
            // alike.
            EXPECT_EQ(bytes[static_cast<size_t>(slot) + 0xF54], sim::camera_test_frame(number));
            EXPECT_EQ(bytes[static_cast<size_t>(slot) + 0xFB0], sim::camera_test_frame(number));
        }
    }
    // A new Camera's album lists no photo, and holds none to add with --all.
    test::Result r = run("kfl14-photos", {"bench0.sav", "photos", "--all"});
    // An empty album is no failure: the exit code is 0 although a message goes to standard error,
    // and not even the output folder is made.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "kfl14-photos: bench0.sav lists no photo: nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "photos"));
}

TEST_F(PhotosProgram, DeletedNamesSlotsThatHoldTestPhotos)
{
    ASSERT_EQ(run("kfl14-sim", {"mkrom", "camera.gb", "--size", "1M", "--type", "camera"}).code, 0);
    // An err left empty means that the text is not compared for that case, not that the program
    // should print nothing.
    struct Case {
        std::vector<std::string> options;
        int code;
        std::string err;
    };
    // Exit code 1 is for a slot that exists but holds no test photo, or for a missing --photos; 2
    // is for a value that is no slot number from 1 to 30. The message names the slot at fault: in
    // "1,8" with one photo, slot 1 is fine and 8 is not.
    const Case cases[] = {
        {{"--photos", "3", "--deleted", "2"},
         1,
         "kfl14-sim: --deleted 2: slot 2 holds none of the 3 test photos; they are in slots 1, 8, 15\n"},
        {{"--photos", "1", "--deleted", "1,8"},
         1,
         "kfl14-sim: --deleted 8: slot 8 holds none of the 1 test photos; they are in slot 1\n"},
        {{"--deleted", "1"}, 1, "kfl14-sim: --deleted deletes test photos: give --photos N as well\n"},
        {{"--photos", "3", "--deleted", "31"}, 2, ""},
        {{"--photos", "3", "--deleted", "0"}, 2, ""},
        {{"--photos", "3", "--deleted", "one"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = {"new", "bench", "--flash", "none", "--rom", "camera.gb"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::Result r = run("kfl14-sim", args);
        EXPECT_EQ(r.code, c.code);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        // The cases share the name bench, so each refusal has to leave nothing behind for the next
        // one to meet.
        EXPECT_FALSE(std::filesystem::exists(dir_ / "bench"));
    }
}

// kfl14-photos stops as kfl14 does on every stop signal: at the next picture,
// with 128 + the signal's number, every picture under its name whole, and
// no temporary file left behind, however the stop falls.
TEST_F(PhotosProgram, RandomStopsLeaveNoTemporaryFileAndOnlyWholePictures)
{
    ASSERT_EQ(run("kfl14-sim", {"mkrom", "camera.gb", "--size", "1M", "--type", "camera"}).code, 0);
    ASSERT_EQ(
        run("kfl14-sim", {"new", "bench", "--flash", "none", "--rom", "camera.gb", "--photos", "30"}).code,
        0);
    ASSERT_EQ(run("kfl14", {"-bsc", "album.sav"}, {"KFL14_SIM=bench"}).code, 0);
    // The empty second argument is the place of the output folder, filled in for each run below.
    // Thumbnails and scale 4 add to the work, which gives the stops more time to fall in.
    const std::vector<std::string> args = {"album.sav", "", "--all", "--thumbnails", "--scale", "4"};

    // How long a whole run takes, so that the stops fall all over it.
    const auto start = std::chrono::steady_clock::now();
    // This run does two jobs: it is timed, and its folder is the set of finished pictures that the
    // --force runs start from.
    std::vector<std::string> whole = args;
    whole[1] = "whole";
    ASSERT_EQ(run("kfl14-photos", whole).code, 0);
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    struct Stop {
        int signal;
        const char* name;
    };
    const Stop stops[] = {{SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},
                          {SIGQUIT, "SIGQUIT"}, {SIGPIPE, "SIGPIPE"}, {SIGUSR1, "SIGUSR1"},
                          {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}};
    // A fixed seed repeats the same random sequence, but the moments of the stops still follow the
    // time measured above.
    std::mt19937 random(33);
    // Not before the program has set its signals up: the first fifth of a
    // run is its start, and a run into a new folder is stopped only once the
    // folder is there.
    std::uniform_int_distribution<long> when(took.count() / 5, took.count());
    // Counts the runs that ended with a code other than 0. At the end more than 16 of the 64 must
    // have, since a test whose stops all came too late would prove nothing.
    unsigned stopped = 0;
    unsigned run_number = 0;
    for (const Stop& stop : stops)
        for (unsigned n = 0; n < 8; ++n) {
            SCOPED_TRACE(std::string(stop.name) + " stop " + std::to_string(n));
            std::vector<std::string> these = args;
            // 64 runs with folders out0 to out63, so one run never finds another's files.
            these[1] = "out" + std::to_string(run_number++);
            // Every other run replaces the pictures of a whole run.
            if (n % 2 == 1) {
                // Here whole pictures are already under their names when the stop falls, so a
                // picture replaced in place and cut short would be caught below.
                std::filesystem::copy(dir_ / "whole", dir_ / these[1]);
                these.push_back("--force");
            }
            // The clock starts after the copy above, so the time spent copying does not eat into
            // the delay.
            const auto at = std::chrono::steady_clock::now() + std::chrono::microseconds(when(random));
            const test::Result r = test::run_program_and_signal(
                test::program_path("kfl14-photos"), these, dir_.path(), {}, "",
                [&, at] {
                    // The signal waits for both the chosen time and the folder. Without the second
                    // check a stop on a slow start could come before the folder exists, and the
                    // listing below would throw.
                    return std::chrono::steady_clock::now() >= at && std::filesystem::exists(dir_ / these[1]);
                },
                stop.signal);
            // Zero means that the program exited by itself; a signal left at its default action
            // would have killed it and would show here.
            EXPECT_EQ(r.signal, 0) << "ended by the signal itself, not through the stop path";
            // Code 0 is allowed because a run may finish before its stop arrives. A stop by
            // SIGINT, signal 2, gives 130.
            EXPECT_TRUE(r.code == 0 || r.code == 128 + stop.signal) << r.code << " " << r.err;
            stopped += r.code != 0;
            for (const auto& entry : std::filesystem::directory_iterator(dir_ / these[1])) {
                const std::string name = entry.path().filename().string();
                // The prefix belongs to pictures still being written; finding one means that the
                // stop path did not clear it away.
                EXPECT_FALSE(name.starts_with(".kfl14-photos-")) << name;
                // The whole image is decoded and not just its header, so a file that was cut short
                // fails.
                const phototest::Png png = phototest::read_png(entry.path());
                EXPECT_TRUE(png.ok) << name << ": " << png.error;
            }
        }
    // The stops fell inside the runs, not only after them.
    EXPECT_GT(stopped, std::size(stops) * 8 / 4);
}

TEST_F(PhotosProgram, OnlyACameraBenchTakesPhotos)
{
    // Two benches without a Camera's full SRAM: one made without the Camera ROM, and one with that
    // ROM but 32K of SRAM.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"new", "flash", "--photos", "3"},
          std::vector<std::string>{"new", "small", "--flash", "none", "--rom", "camera.gb", "--sram", "32K",
                                   "--photos", "3"}}) {
        // Made anew in each round; --force is needed because the second round finds the first
        // one's camera.gb.
        ASSERT_EQ(
            run("kfl14-sim", {"mkrom", "camera.gb", "--size", "1M", "--type", "camera", "--force"}).code, 0);
        const test::Result r = run("kfl14-sim", args);
        EXPECT_EQ(r.code, 1) << testing::PrintToString(args);
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this checks how the message begins and leaves its ending open.
        EXPECT_EQ(r.err.rfind("kfl14-sim: --photos fills a Pocket Camera's 128K SRAM", 0), 0u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir_ / args[1]));
    }
    // The counts on either side of the range 1-30, the number of slots, are usage errors with code
    // 2, unlike the unsuitable benches above with code 1.
    for (const char* count : {"0", "31"})
        EXPECT_EQ(
            run("kfl14-sim", {"new", "b", "--flash", "none", "--rom", "camera.gb", "--photos", count}).code,
            2);
}

}  // namespace
