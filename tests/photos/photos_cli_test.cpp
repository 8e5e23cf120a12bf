// kfl14-photos as a program: its command line, and the whole way on a
// Camera bench made by kfl14-sim: kfl14 -bsc saves the SRAM, kfl14-photos
// writes the photos of the test patterns the bench holds.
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
#include "tests/photos/camera_files.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

class PhotosProgram : public testing::Test {
protected:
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
    EXPECT_EQ(r.out, "kfl14-photos 1.4.0\n");
}

TEST_F(PhotosProgram, UsageErrorsExitWithTwo)
{
    phototest::Save save;
    save.put(1, 0);
    test::write_bytes(dir_ / "camera.sav", save.bytes);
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
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(test::snapshot(dir_.path()).size(), 1u) << "a usage error wrote files";
}

// Refused at its look-up, before it is opened: no writer ever comes.
TEST_F(PhotosProgram, AFifoIsRefusedWithoutWaiting)
{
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
    streams.out = test::to_file("/dev/full");
    const test::Result r = test::run_program_with(test::program_path("kfl14-photos"),
                                                  {"camera.sav", "photos"}, dir_.path(), {}, streams);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(
        r.err,
        "kfl14-photos: wrote photos/photo-01.png, but cannot report it on standard output: No space left on "
        "device\n");
}

TEST_F(PhotosProgram, TheWholeWayOnACameraBench)
{
    ASSERT_EQ(run("kfl14-sim", {"mkrom", "camera.gb", "--size", "1M", "--type", "camera"}).code, 0);
    test::Result r =
        run("kfl14-sim", {"new", "bench", "--flash", "none", "--rom", "camera.gb", "--photos", "12"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, testing::HasSubstr(", 12 test photos in the SRAM\n"));
    r = run("kfl14", {"-bsc", "album.sav"}, {"KFL14_SIM=bench"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = run("kfl14-photos", {"album.sav", "photos", "--palette", "dmg", "--scale", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 13);

    const photos::Palette dmg = photos::named_palettes()[1].colours;
    for (unsigned number = 1; number <= 12; ++number) {
        photos::Picture expected(128, 112);
        for (unsigned y = 0; y < 112; ++y)
            for (unsigned x = 0; x < 128; ++x) expected.set(x, y, sim::camera_test_pixel(number, x, y));
        char name[32];
        std::snprintf(name, sizeof name, "photos/photo-%02u.png", number);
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
    EXPECT_EQ(sheet.width, 6 * 136 * 2u);
    EXPECT_EQ(sheet.height, 2 * 130 * 2u);

    // Again: nothing is overwritten.
    const auto written = test::snapshot(dir_ / "photos");
    r = run("kfl14-photos", {"album.sav", "photos"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, testing::HasSubstr("give --force"));
    EXPECT_EQ(test::snapshot(dir_ / "photos"), written);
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
    const std::vector<std::string> args = {"album.sav", "", "--all", "--thumbnails", "--scale", "4"};

    // How long a whole run takes, so that the stops fall all over it.
    const auto start = std::chrono::steady_clock::now();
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
    std::mt19937 random(33);
    // Not before the program has set its signals up: the first fifth of a
    // run is its start, and a run into a new folder is stopped only once the
    // folder is there.
    std::uniform_int_distribution<long> when(took.count() / 5, took.count());
    unsigned stopped = 0;
    unsigned run_number = 0;
    for (const Stop& stop : stops)
        for (unsigned n = 0; n < 8; ++n) {
            SCOPED_TRACE(std::string(stop.name) + " stop " + std::to_string(n));
            std::vector<std::string> these = args;
            these[1] = "out" + std::to_string(run_number++);
            // Every other run replaces the pictures of a whole run.
            if (n % 2 == 1) {
                std::filesystem::copy(dir_ / "whole", dir_ / these[1]);
                these.push_back("--force");
            }
            const auto at = std::chrono::steady_clock::now() + std::chrono::microseconds(when(random));
            const test::Result r = test::run_program_and_signal(
                test::program_path("kfl14-photos"), these, dir_.path(), {}, "",
                [&, at] {
                    return std::chrono::steady_clock::now() >= at && std::filesystem::exists(dir_ / these[1]);
                },
                stop.signal);
            EXPECT_EQ(r.signal, 0) << "ended by the signal itself, not through the stop path";
            EXPECT_TRUE(r.code == 0 || r.code == 128 + stop.signal) << r.code << " " << r.err;
            stopped += r.code != 0;
            for (const auto& entry : std::filesystem::directory_iterator(dir_ / these[1])) {
                const std::string name = entry.path().filename().string();
                EXPECT_FALSE(name.starts_with(".kfl14-photos-")) << name;
                const phototest::Png png = phototest::read_png(entry.path());
                EXPECT_TRUE(png.ok) << name << ": " << png.error;
            }
        }
    // The stops fell inside the runs, not only after them.
    EXPECT_GT(stopped, std::size(stops) * 8 / 4);
}

TEST_F(PhotosProgram, OnlyACameraBenchTakesPhotos)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"new", "flash", "--photos", "3"},
          std::vector<std::string>{"new", "small", "--flash", "none", "--rom", "camera.gb", "--sram", "32K",
                                   "--photos", "3"}}) {
        ASSERT_EQ(
            run("kfl14-sim", {"mkrom", "camera.gb", "--size", "1M", "--type", "camera", "--force"}).code, 0);
        const test::Result r = run("kfl14-sim", args);
        EXPECT_EQ(r.code, 1) << testing::PrintToString(args);
        EXPECT_EQ(r.err.rfind("kfl14-sim: --photos fills a Pocket Camera's 128K SRAM", 0), 0u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir_ / args[1]));
    }
    for (const char* count : {"0", "31"})
        EXPECT_EQ(
            run("kfl14-sim", {"new", "b", "--flash", "none", "--rom", "camera.gb", "--photos", count}).code,
            2);
}

}  // namespace
