// Saves as emulators keep them, through the real binaries on benches of
// every kind of cartridge: --restore-save puts each size an emulator
// writes into the cartridge and --backup-save gives it back in the size
// the header announces; the sizes that do not fit, a cartridge without a
// save, a mapper kfl14 cannot reach and a flash cartridge without a header
// are refused before anything is written; and the MBC3's clock travels in
// the trailer across the day counter's carry.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/images.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class Saves : public testing::Test {
protected:
    void SetUp() override { root_.keep_after_failure(); }

    test::Result tool(const std::vector<std::string>& args)
    {
        return test::run_program(test::program_path("kfl14-sim"), args, root_.path(), {}, "");
    }
    // A bench of a mask ROM made by `kfl14-sim mkrom` with mkrom's options.
    std::string bench(const std::string& name, std::vector<std::string> mkrom,
                      std::vector<std::string> more = {})
    {
        mkrom.insert(mkrom.begin(), {"mkrom", name + ".gb"});
        const test::Result made = tool(mkrom);
        EXPECT_EQ(made.code, 0) << made.err;
        std::vector<std::string> args = {"new", name, "--flash", "none", "--rom", name + ".gb"};
        args.insert(args.end(), more.begin(), more.end());
        const test::Result b = tool(args);
        EXPECT_EQ(b.code, 0) << b.err;
        return root_ / name;
    }
    test::Result kfl14(const std::string& bench, const std::vector<std::string>& args)
    {
        return test::run_program(test::program_path("kfl14"), args, root_.path(), {"KFL14_SIM=" + bench});
    }
    std::string at(const std::string& name) { return root_ / name; }

    test::TempDir root_;
};

std::vector<uint8_t> first(const std::vector<uint8_t>& bytes, size_t n)
{
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

// One kind of cartridge: the file a restore is given, what it leaves in
// the bench's storage, and the file a backup gives back.
struct Kind {
    const char* name;
    std::vector<std::string> mkrom;
    std::vector<std::string> options;  // of both commands
    std::vector<size_t> restores;      // the sizes an emulator's file may have
    size_t storage;                    // the bench's sram.bin
    size_t backup;                     // what --backup-save writes
};

TEST_F(Saves, EveryKindOfCartridgeTakesTheFilesEmulatorsWriteAndGivesItsOwnSizeBack)
{
    const Kind kinds[] = {
        {"none_2k", {"--size", "32K", "--type", "0x09", "--ram", "2K"}, {}, {2048, 8192}, 2048, 2048},
        {"mbc1_8k", {"--size", "256K", "--type", "mbc1", "--ram", "8K"}, {}, {8192}, 8192, 8192},
        {"mbc1_32k", {"--size", "512K", "--type", "mbc1", "--ram", "32K"}, {}, {32768}, 32768, 32768},
        {"mbc3_32k", {"--size", "1M", "--type", "0x13", "--ram", "32K"}, {}, {32768}, 32768, 32768},
        {"mbc30_64k", {"--size", "2M", "--type", "0x13", "--ram", "64K"}, {}, {65536}, 65536, 65536},
        {"mbc5_128k", {"--size", "1M", "--type", "0x1B", "--ram", "128K"}, {}, {131072}, 131072, 131072},
        {"camera", {"--size", "1M", "--type", "camera"}, {}, {131072}, 131072, 131072},
        {"mbc2_512", {"--size", "256K", "--type", "mbc2"}, {}, {512, 256}, 512, 512},
        {"mbc2_256", {"--size", "256K", "--type", "mbc2"}, {"--mbc2-save", "256"}, {256, 512}, 512, 256},
        {"mbc3_clock",
         {"--size", "64K", "--type", "0x10", "--ram", "32K"},
         {},
         {32768, 32816, 32812},
         32768,
         32816},
        {"mbc7", {"--size", "1M", "--type", "mbc7"}, {}, {256}, 256, 256},
    };
    uint32_t seed = 1;
    for (const Kind& k : kinds) {
        for (size_t size : k.restores) {
            SCOPED_TRACE(std::string(k.name) + " restoring " + std::to_string(size));
            const std::string name = std::string(k.name) + "_" + std::to_string(size);
            const std::string b = bench(name, k.mkrom);
            const std::vector<uint8_t> save = test::random_bytes(size, seed++);
            test::write_bytes(at(name + ".sav"), save);
            std::vector<std::string> args = {"--restore-save", name + ".sav"};
            args.insert(args.end(), k.options.begin(), k.options.end());
            const test::Result r = kfl14(b, args);
            ASSERT_EQ(r.code, 0) << r.out << r.err;
            EXPECT_NE(r.err.find("kfl14: " + name + ".sav: restored and read back: "), std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("kfl14: " + name + ".sav: " + std::to_string(size) + " bytes, CRC32 "),
                      std::string::npos)
                << r.err;

            // What the cartridge holds: the RAM's bytes; the MBC2's cells, one
            // a byte or two (even cell low); the EEPROM's words.
            const std::vector<uint8_t> held = test::read_bytes(b + "/sram.bin");
            ASSERT_EQ(held.size(), k.storage);
            std::vector<uint8_t> cells(512);
            const bool mbc2 = std::string(k.name).rfind("mbc2", 0) == 0;
            if (mbc2) {
                for (size_t n = 0; n < 512; ++n)
                    cells[n] = size == 512
                                   ? save[n] & 0x0F
                                   : static_cast<uint8_t>(n % 2 == 0 ? save[n / 2] & 0x0F : save[n / 2] >> 4);
                for (size_t n = 0; n < 512; ++n) ASSERT_EQ(held[n] & 0x0F, cells[n]) << "cell " << n;
            } else {
                EXPECT_TRUE(held == first(save, k.storage)) << "the RAM does not hold the save's first bytes";
            }

            args = {"--backup-save", name + ".back"};
            args.insert(args.end(), k.options.begin(), k.options.end());
            const test::Result back = kfl14(b, args);
            ASSERT_EQ(back.code, 0) << back.err;
            const std::vector<uint8_t> got = test::read_bytes(at(name + ".back"));
            ASSERT_EQ(got.size(), k.backup);
            if (mbc2) {
                for (size_t n = 0; n < 512; ++n) {
                    const uint8_t cell = k.backup == 512 ? got[n]
                                                         : static_cast<uint8_t>(n % 2 == 0 ? got[n / 2] & 0x0F
                                                                                           : got[n / 2] >> 4);
                    ASSERT_EQ(cell, cells[n]) << "cell " << n;
                }
            } else {
                EXPECT_TRUE(first(got, k.storage) == first(save, k.storage)) << "the backup is not the save";
            }
            EXPECT_NE(
                back.err.find("kfl14: " + name + ".back: " + std::to_string(k.backup) + " bytes, CRC32 "),
                std::string::npos)
                << back.err;
        }
    }
}

// Nothing is written on a refusal: the bench's storage and the file under
// the backup's name stay as they were.
TEST_F(Saves, WhatDoesNotFitIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        std::vector<std::string> mkrom;  // empty: a flash cartridge with game.gb
        const char* command;
        size_t file;
        const char* said;
    };
    ASSERT_EQ(tool({"mkrom", "mbc6.gb", "--size", "64K", "--type", "0x20"}).code, 0);
    ASSERT_EQ(tool({"mkrom", "kirby.gb", "--size", "64K", "--type", "0x22"}).code, 0);
    const Case cases[] = {
        {"wrong_size",
         {"--size", "64K", "--type", "0x1B", "--ram", "32K"},
         "--restore-save",
         65536,
         "holds 65536 bytes, and a save of this cartridge (MBC5, cartridge type 0x1B) holds 32768 bytes: nothing "
         "was written"},
        {"clock_sizes",
         {"--size", "64K", "--type", "0x10", "--ram", "8K"},
         "--restore-save",
         8192 + 40,
         "holds 8192, 8240 or 8236 bytes"},
        {"two_k_sizes",
         {"--size", "32K", "--type", "0x09", "--ram", "2K"},
         "--restore-save",
         4096,
         "holds 2048 or 8192 bytes"},
        {"mbc2_sizes", {"--size", "64K", "--type", "mbc2"}, "--restore-save", 1024, "holds 512 or 256 bytes"},
        {"no_ram",
         {"--size", "64K", "--type", "mbc5"},
         "--backup-save",
         0,
         "the header announces no save RAM (cartridge type 0x19, MBC5, RAM size code 0x00)"},
        {"no_ram_restore",
         {"--size", "64K", "--type", "mbc5"},
         "--restore-save",
         8192,
         "keeps no save to restore"},
        {"mbc6_on_flash",
         {"mbc6.gb"},
         "--backup-save",
         0,
         "cartridge type 0x20 is MBC6, whose save RAM kfl14 cannot reach"},
        {"mbc7_on_flash", {"kirby.gb"}, "--restore-save", 256, "but this is a flash cartridge"},
        {"erased_flash", {}, "--backup-save", 0, "shows no Game Boy header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string b;
        if (c.mkrom.size() > 1) {
            b = bench(c.name, c.mkrom);
        } else {
            std::vector<std::string> args = {"new", c.name};
            if (!c.mkrom.empty()) args.insert(args.end(), {"--rom", c.mkrom[0]});
            ASSERT_EQ(tool(args).code, 0);
            b = at(c.name);
        }
        const std::string file = std::string(c.name) + ".sav";
        test::write_bytes(at(file), test::random_bytes(c.file == 0 ? 100 : c.file, 5));
        const std::vector<uint8_t> before = test::read_bytes(at(file));
        const std::vector<uint8_t> storage = test::read_bytes(b + "/sram.bin");
        const test::Result r = kfl14(b, {c.command, file});
        EXPECT_EQ(r.code, 255) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("CRC32"), std::string::npos) << "a refused save is not hashed: " << r.err;
        EXPECT_TRUE(test::read_bytes(b + "/sram.bin") == storage) << "the cartridge was written";
        EXPECT_TRUE(test::read_bytes(at(file)) == before) << "the file was written";
    }
}

uint32_t word(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

void put_word(std::vector<uint8_t>& bytes, size_t at, uint64_t value, size_t size)
{
    for (size_t n = 0; n < size; ++n) bytes[at + n] = static_cast<uint8_t>(value >> (8 * n));
}

// The clock of a backup is the running clock, stamped with the PC's time;
// a restore advances the trailer's clock by the time since its stamp,
// across day 511 into day 0 with the carry set, or takes it as stored.
TEST_F(Saves, TheClockTravelsInTheTrailerAcrossTheDayCounterCarry)
{
    const std::string b =
        bench("rtc", {"--size", "64K", "--type", "0x10", "--ram", "8K"}, {"--clock", "511:23:59:58"});
    const int64_t before = std::time(nullptr);
    ASSERT_EQ(kfl14(b, {"--backup-save", "rtc.sav"}).code, 0);
    const std::vector<uint8_t> saved = test::read_bytes(at("rtc.sav"));
    ASSERT_EQ(saved.size(), 8192u + 48);
    const size_t t = 8192;
    const uint32_t seconds = word(saved, t) + 60 * word(saved, t + 4) + 3600 * word(saved, t + 8) +
                             86400 * (word(saved, t + 12) | (word(saved, t + 16) & 1) << 8);
    // 511:23:59:58 plus the moments the runs took, perhaps past the carry.
    const uint32_t wrapped = (seconds + 512 * 86400 - (511 * 86400 + 86398)) % (512 * 86400);
    EXPECT_LE(wrapped, 30u) << "the clock read " << seconds << " s";
    for (size_t n = 0; n < 5; ++n)
        EXPECT_EQ(word(saved, t + 20 + 4 * n), word(saved, t + 4 * n)) << "latched " << n;
    const uint64_t stamp = word(saved, t + 40) | static_cast<uint64_t>(word(saved, t + 44)) << 32;
    EXPECT_GE(static_cast<int64_t>(stamp), before);
    EXPECT_LE(static_cast<int64_t>(stamp), std::time(nullptr));

    // A save whose clock stood at 511:23:59:50 a hundred seconds ago.
    std::vector<uint8_t> save = test::random_bytes(8192 + 48, 9);
    for (size_t n = 0; n < 10; ++n)
        put_word(save, t + 4 * n, std::vector<uint32_t>{50, 59, 23, 0xFF, 1}[n % 5], 4);
    put_word(save, t + 40, static_cast<uint64_t>(std::time(nullptr) - 100), 8);
    test::write_bytes(at("old.sav"), save);
    const test::Result r = kfl14(b, {"--restore-save", "old.sav"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("the save's 511:23:59:50 advanced by the time since its stamp"), std::string::npos)
        << r.err;
    const std::string shown = tool({"show", "rtc"}).out;
    const size_t line = shown.find("  clock   0:00:01:");
    ASSERT_NE(line, std::string::npos) << shown;
    EXPECT_NE(shown.find(", running, day counter carry set", line), std::string::npos) << shown;
    EXPECT_TRUE(first(test::read_bytes(b + "/sram.bin"), 8192) == first(save, 8192));

    const test::Result stored = kfl14(b, {"--restore-save", "old.sav", "--clock", "stored"});
    ASSERT_EQ(stored.code, 0) << stored.err;
    EXPECT_NE(tool({"show", "rtc"}).out.find("  clock   511:23:59:5"), std::string::npos);

    // Without a trailer the clock runs on as it was, and a line says so.
    test::write_bytes(at("plain.sav"), first(save, 8192));
    const test::Result plain = kfl14(b, {"--restore-save", "plain.sav", "--clock", "stored"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(plain.err.find("plain.sav holds no clock (no 48- or 44-byte trailer behind the RAM): the "
                             "cartridge's clock was left as it runs"),
              std::string::npos)
        << plain.err;
}

// -bsa, -lsa, -bsN and -lsN keep their files, stdout and bank count; where
// the header announces more RAM than they reach, one line says how much,
// how much was moved and which option moves it all, and no reason calls
// the bank count the cartridge's SRAM.
TEST_F(Saves, TheSpecifiedCommandsSayWhatTheyLeaveBehind)
{
    const std::string b = bench("mbc5", {"--size", "64K", "--type", "0x1B", "--ram", "128K"});
    const std::vector<uint8_t> sram = test::random_bytes(131072, 3);
    test::write_bytes(b + "/sram.bin", sram);

    const test::Result saved = kfl14(b, {"-bsa", "s.sav"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    EXPECT_NE(saved.out.find(".sram 256kbits saved\n"), std::string::npos) << saved.out;
    EXPECT_TRUE(test::read_bytes(at("s.sav")) == first(sram, 32768));
    EXPECT_NE(
        saved.err.find("kfl14: the cartridge's header announces 128 KB of save RAM (RAM size code 0x04), and "
                       "-bsa saved 32 KB of it, banks 0-3 (4 banks is the count for a cartridge without the "
                       "16-Mbit flash chip): -bsc moves all 16 banks"),
        std::string::npos)
        << saved.err;

    const test::Result bank5 = kfl14(b, {"-bs5", "b5.sav"});
    EXPECT_NE(bank5.out.find("bank number error!!!\a\n"), std::string::npos) << bank5.out;
    EXPECT_NE(bank5.err.find("kfl14: bank 5 is beyond the banks -bsN reaches on this cartridge, 0 to 3"),
              std::string::npos)
        << bank5.err;
    EXPECT_NE(bank5.err.find("its header announces 128 KB of save RAM, 16 banks: -bsc moves all 16 banks"),
              std::string::npos)
        << bank5.err;
    EXPECT_FALSE(test::file_exists(at("b5.sav")));

    test::write_bytes(at("whole.sav"), sram);
    const test::Result load = kfl14(b, {"-lsa", "whole.sav"});
    EXPECT_NE(load.out.find("filesize error!\a\n"), std::string::npos) << load.out;
    EXPECT_NE(
        load.err.find("kfl14: whole.sav holds 131072 bytes, more than the 32768 that -lsa loads on this "
                      "cartridge (4 banks is the count for a cartridge without the 16-Mbit flash chip), "
                      "though its header announces 128 KB of save RAM: -lsc moves all 16 banks"),
        std::string::npos)
        << load.err;
    for (const test::Result* r : {&saved, &bank5, &load})
        EXPECT_EQ(r->err.find("this cartridge's SRAM"), std::string::npos) << r->err;

    const test::Result all = kfl14(b, {"-bsc", "all.sav"});
    ASSERT_EQ(all.code, 0);
    EXPECT_TRUE(test::read_bytes(at("all.sav")) == sram);
    EXPECT_EQ(all.err.find("announces"), std::string::npos) << all.err;

    // An MBC30's banks 8-12 are its clock's registers: the advice is the
    // restore of its own.
    const std::string b30 = bench("mbc30", {"--size", "2M", "--type", "0x13", "--ram", "64K"});
    test::write_bytes(at("half.sav"), first(sram, 32768));
    const test::Result half = kfl14(b30, {"-lsa", "half.sav"});
    ASSERT_EQ(half.code, 0);
    EXPECT_NE(
        half.err.find("-lsa loaded 32 KB of it, banks 0-3 (4 banks is the count for a cartridge without "
                      "the 16-Mbit flash chip): --restore-save FILE moves all of it"),
        std::string::npos)
        << half.err;
}

// A file of several copies of one RAM (a cartridge of 2 KB or 8 KB, an
// MBC2) loads as its first copy, the one an emulator or an editor changes,
// and a line says so when the copies differ; the enable sequence leaves a
// cartridge without a mapper, whose RAM is always enabled, as it was.
TEST_F(Saves, ALoadOfCopiesLeavesTheFirstAndASaveLeavesTheRamAlone)
{
    const std::string b8 = bench("mbc1", {"--size", "256K", "--type", "mbc1", "--ram", "8K"});
    const std::vector<uint8_t> ram = test::random_bytes(8192, 4);
    test::write_bytes(b8 + "/sram.bin", ram);
    ASSERT_EQ(kfl14(b8, {"-bsa", "four.sav"}).code, 0);
    std::vector<uint8_t> four = test::read_bytes(at("four.sav"));
    ASSERT_EQ(four.size(), 32768u);
    for (size_t n = 0; n < four.size(); ++n) ASSERT_EQ(four[n], ram[n % 8192]) << n;
    const test::Result same = kfl14(b8, {"-lsa", "four.sav"});
    EXPECT_EQ(same.err.find("copies"), std::string::npos) << "equal copies need no word: " << same.err;
    four[100] ^= 0xFF;  // the emulator's change, in the first copy
    test::write_bytes(at("four.sav"), four);
    const test::Result load = kfl14(b8, {"-lsa", "four.sav"});
    ASSERT_EQ(load.code, 0);
    EXPECT_NE(load.out.find(".write sram 256kbits ok\n"), std::string::npos) << load.out;
    EXPECT_TRUE(test::read_bytes(b8 + "/sram.bin") == first(four, 8192)) << "the last copy won";
    EXPECT_NE(load.err.find(
                  "kfl14: four.sav holds copies of the cartridge's one RAM of 8192 bytes, and they differ: "
                  "the cartridge keeps the first, written again last"),
              std::string::npos)
        << load.err;

    // 2 KB without a mapper: -bsa saves sixteen copies and leaves the RAM
    // as it was; -ls0 of an 8 KB file of four differing quarters keeps the
    // first.
    const std::string b2 = bench("none2k", {"--size", "32K", "--type", "0x09", "--ram", "2K"});
    const std::vector<uint8_t> small = test::random_bytes(2048, 6);
    test::write_bytes(b2 + "/sram.bin", small);
    ASSERT_EQ(kfl14(b2, {"-bsa", "small.sav"}).code, 0);
    EXPECT_TRUE(test::read_bytes(b2 + "/sram.bin") == small) << "the enable sequence wrote into the RAM";
    const std::vector<uint8_t> copies = test::read_bytes(at("small.sav"));
    ASSERT_EQ(copies.size(), 32768u);
    for (size_t n = 0; n < copies.size(); ++n) ASSERT_EQ(copies[n], small[n % 2048]) << n;
    const std::vector<uint8_t> quarters = test::random_bytes(8192, 7);
    test::write_bytes(at("quarters.sav"), quarters);
    const test::Result bank = kfl14(b2, {"-ls0", "quarters.sav"});
    ASSERT_EQ(bank.code, 0);
    EXPECT_NE(bank.out.find("write sram 64kbits at bank 0 ok\n"), std::string::npos);
    EXPECT_TRUE(test::read_bytes(b2 + "/sram.bin") == first(quarters, 2048));
    EXPECT_NE(bank.err.find("holds copies of the cartridge's one RAM of 2048 bytes"), std::string::npos)
        << bank.err;

    // The MBC2's cells: the first 512 of a whole-SRAM file.
    const std::string bm = bench("mbc2", {"--size", "64K", "--type", "mbc2"});
    const std::vector<uint8_t> cells = test::random_bytes(32768, 8);
    test::write_bytes(at("cells.sav"), cells);
    const test::Result mbc2 = kfl14(bm, {"-lsa", "cells.sav"});
    ASSERT_EQ(mbc2.code, 0);
    const std::vector<uint8_t> held = test::read_bytes(bm + "/sram.bin");
    for (size_t n = 0; n < 512; ++n) ASSERT_EQ(held[n] & 0x0F, cells[n] & 0x0F) << "cell " << n;
    EXPECT_NE(mbc2.err.find("holds copies of the cartridge's one RAM of 512 cells"), std::string::npos)
        << mbc2.err;
}

// A restore reads everything back: RAM that does not hold what was written
// (a bank register that never switches) fails the run with one line and
// no hashes, and so does a clock that does not read back as set (a header
// that names an MBC3's clock on an MBC5). The report of a backup holds the
// header and what the save holds.
TEST_F(Saves, WhatDoesNotReadBackFailsTheRestoreAndTheReportSaysWhatTheSaveHolds)
{
    const std::string stuck =
        bench("stuck", {"--size", "64K", "--type", "0x1B", "--ram", "128K"}, {"--sram-bank-stuck"});
    test::write_bytes(at("stuck.sav"), test::random_bytes(131072, 11));
    const test::Result r = kfl14(stuck, {"--restore-save", "stuck.sav"});
    EXPECT_EQ(r.code, 255);
    EXPECT_NE(r.err.find("kfl14: --restore-save: the cartridge's RAM does not read back as written"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("restored and read back"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("CRC32"), std::string::npos) << r.err;

    const std::string noclock = bench("noclock", {"--size", "64K", "--type", "0x10", "--ram", "8K"},
                                      {"--mapper", "mbc5", "--sram", "8K"});
    std::vector<uint8_t> save = test::random_bytes(8192 + 48, 12);
    for (size_t n = 8192; n < save.size(); ++n) save[n] = 0;
    save[8192] = 30;  // 0:00:00:30, stored
    test::write_bytes(at("noclock.sav"), save);
    const test::Result c = kfl14(noclock, {"--restore-save", "noclock.sav", "--clock", "stored"});
    EXPECT_EQ(c.code, 255);
    EXPECT_NE(
        c.err.find("kfl14: noclock.sav: restored and read back: RAM of 8 KB and the clock's 48-byte trailer"),
        std::string::npos)
        << c.err;
    EXPECT_NE(c.err.find("kfl14: --restore-save: the cartridge's clock did not take 0:00:00:30: it reads "),
              std::string::npos)
        << c.err;
    EXPECT_EQ(c.err.find("CRC32"), std::string::npos) << c.err;

    const std::string b =
        bench("reported", {"--size", "64K", "--type", "0x10", "--ram", "32K", "--title", "CLOCK"});
    const test::Result rep = kfl14(b, {"--backup-save", "rep.sav", "--report", "rep.txt"});
    ASSERT_EQ(rep.code, 0) << rep.err;
    const std::string report = test::read_text(at("rep.txt"));
    for (const char* line :
         {"command: --backup-save\n", "title: CLOCK\n", "cartridge-type: 0x10\n", "ram-size: 0x03\n",
          "file: rep.sav\n", "save: RAM of 32 KB and the clock's 48-byte trailer\n", "size: 32816\n",
          "sha256: "})
        EXPECT_NE(report.find(line), std::string::npos) << line << " in " << report;
}

// A value --mbc2-save or --clock does not take is refused before the card
// is looked for, after the banner, as every other refusal of a run: one
// file for both streams shows the order.
TEST_F(Saves, AValueTheSaveOptionsDoNotTakeIsRefusedAfterTheBanner)
{
    struct Refused {
        std::vector<std::string> args;
        std::string said;
    };
    const std::vector<Refused> cases = {
        {{"--backup-save", "x.sav", "--mbc2-save", "300"}, "kfl14: --mbc2-save 300: give 512"},
        {{"--restore-save", "x.sav", "--clock=later"}, "kfl14: --clock later: give advance"},
    };
    for (const Refused& c : cases) {
        const std::string both = at("both.txt");
        fs::remove(both);
        const test::Result r = test::run_program_with(
            test::program_path("kfl14"), c.args, root_.path(), {"KFL14_SIM=" + at("none")},
            {test::to_file("/dev/null"), test::appended_to(both), test::appended_to(both)});
        EXPECT_EQ(r.code, 1) << c.said;
        const std::string text = test::read_text(both);
        EXPECT_EQ(text.rfind(test::banner + c.said, 0), 0u) << text;
        EXPECT_EQ(text.find('\n', test::banner.size()), text.size() - 1)
            << "one line after the banner: " << text;
        EXPECT_FALSE(fs::exists(at("x.sav")));
    }
}

}  // namespace
