// ROM images and save files of random sizes and random headers through the
// real binary: "-c", "-l", "-v", "-lsa" and "-lsN". Each run's whole output
// and exit code are predicted from the file and the cartridge, and what the
// cartridge holds afterwards is checked byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/support/benches.h"
#include "tests/support/header_lines.h"
#include "tests/support/images.h"
#include "tests/support/program_texts.h"

namespace {

using test::kb;
constexpr uint32_t bank_bytes = 16 * kb;
const std::string report = test::found_at_port1;

std::string format(const char* f, unsigned a)
{
    char line[128];
    std::snprintf(line, sizeof line, f, a);
    return line;
}
std::string format(const char* f, unsigned a, unsigned b)
{
    char line[128];
    std::snprintf(line, sizeof line, f, a, b);
    return line;
}

uint8_t at(const std::string& s, size_t k) { return static_cast<uint8_t>(s[k]); }

std::span<const uint8_t> bytes_of(const std::string& s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// An image size: mostly whole 32 KB blocks up to `largest`, else near
// misses, small files and files just beyond the limit.
uint32_t image_size(fuzz::Random& r, uint32_t largest)
{
    switch (r.below(10)) {
    case 0: return static_cast<uint32_t>(r.below(70000));
    case 1: return 0;
    case 2: return largest + 32 * kb;
    case 3: {
        const uint32_t base = static_cast<uint32_t>(32 * kb * (1 + r.below(8)));
        const uint32_t deltas[] = {1, 8192, 16384, 32767};
        return r.chance(50) ? base + deltas[r.below(4)] : base - deltas[r.below(4)];
    }
    default: return static_cast<uint32_t>(32 * kb * (1 + r.below(largest / (32 * kb))));
    }
}

// Random data with a header that is right, nearly right or wrong in each field.
std::string random_image(fuzz::Random& r, uint32_t size)
{
    std::string image = r.bytes(size);
    if (size < 0x150) return image;
    if (r.chance(80)) {
        for (size_t k = 0; k < test::game_boy_logo.size(); k++)
            image[0x104 + k] = static_cast<char>(test::game_boy_logo[k]);
        if (r.chance(10)) image[0x104 + r.below(48)] ^= static_cast<char>(1 + r.below(255));
    }
    if (r.chance(50)) {
        const size_t length = r.below(17);
        for (size_t k = 0; k < 16; k++)
            image[0x134 + k] = k < length ? static_cast<char>('A' + r.below(26)) : '\0';
    }
    const uint8_t types[] = {0x00, 0x01, 0x03, 0x13, 0x19, 0x1B, 0x1F, 0xFC};
    if (r.chance(40)) image[0x147] = static_cast<char>(types[r.below(sizeof types)]);
    if (r.chance(75)) image[0x148] = static_cast<char>(r.below(7));
    if (r.chance(75)) image[0x149] = static_cast<char>(r.below(5));
    if (r.chance(50)) image[0x14D] = static_cast<char>(test::header_complement(bytes_of(image)));
    if (r.chance(50)) {
        const uint16_t sum = test::global_checksum(bytes_of(image));
        image[0x14E] = static_cast<char>(sum >> 8);
        image[0x14F] = static_cast<char>(sum & 0xFF);
    }
    return image;
}

bool size_rule_passes(uint32_t size, uint32_t largest)
{
    return size >= 0x8000 && size % 0x8000 == 0 && size <= largest;
}

struct Expected {
    std::string out;
    int code;
    bool warns = false;  // a warning on standard error: an image written without the logo
    // The header bytes whose dump follows out, when the check failed on the logo.
    std::string dumped = "";
};

// "" when text is the dump of bytes in the layout the header tests hold as
// transcripts (offset, eight bytes, "- ", eight bytes, "-> ", the bytes as
// characters), else what differs.
std::string dump_mismatch(const std::string& text, const std::string& bytes)
{
    const std::regex line_pattern(
        "([0-9a-f]{4}) : ((?:[0-9a-f]{2} ){8})- ((?:[0-9a-f]{2} ){8})-> ([^\\n]{16})\n");
    std::string rest = text;
    for (size_t line = 0; line * 16 < bytes.size(); line++) {
        std::smatch m;
        if (!std::regex_search(rest, m, line_pattern, std::regex_constants::match_continuous))
            return "line " + std::to_string(line) + " is not a dump line: " + rest;
        if (std::stoul(m[1].str(), nullptr, 16) != line * 16) return "offset of line " + std::to_string(line);
        const std::string hex = m[2].str() + m[3].str();
        for (size_t k = 0; k < 16; k++) {
            const auto b = static_cast<uint8_t>(bytes[line * 16 + k]);
            if (std::stoul(hex.substr(k * 3, 2), nullptr, 16) != b)
                return "byte " + std::to_string(line * 16 + k);
            const char shown = m[4].str()[k];
            if (shown != (b < 0x20 || b > 0x80 ? '.' : static_cast<char>(b)))
                return "character of byte " + std::to_string(line * 16 + k);
        }
        rest = m.suffix();
    }
    return rest.empty() ? "" : "more after the dump: " + rest;
}

bool has_logo(const std::string& image)
{
    for (size_t k = 0; k < test::game_boy_logo.size(); k++)
        if (at(image, 0x104 + k) != test::game_boy_logo[k]) return false;
    return true;
}

// "-c": the size rule, the header check and the global checksum.
Expected check_option(const std::string& image)
{
    const uint32_t size = static_cast<uint32_t>(image.size());
    std::string out = fuzz::banner + format("file length= %u\n", size);
    if (!size_rule_passes(size, 2048 * kb)) return {out + "filesize error!\a\n", 255};
    out += "checking rom information...\n";
    for (size_t k = 0; k < test::game_boy_logo.size(); k++)
        if (at(image, 0x104 + k) != test::game_boy_logo[k])
            return {.out = out + "no GB data present!\a\n", .code = 255, .dumped = image.substr(0x100, 80)};
    out += "Game Name = " + fuzz::title_of(image) + "\n";
    out += test::header_line("Cartridge type", at(image, 0x147));
    if (at(image, 0x148) > 6) return {out + format("Rom size error!!! (%u)\n", at(image, 0x148)), 255};
    out += test::header_line("Rom size", at(image, 0x148));
    if (at(image, 0x149) > 4) return {out + format("Ram size error!!! (%u)\n", at(image, 0x149)), 255};
    out += test::header_line("Ram size", at(image, 0x149));
    const uint8_t complement = test::header_complement(bytes_of(image));
    if (at(image, 0x14D) != complement)
        out += format("Error Complement($%x), Correct Complement($%x)\a\n", at(image, 0x14D), complement);
    const unsigned stored = at(image, 0x14E) * 256u + at(image, 0x14F);
    const uint16_t sum = test::global_checksum(bytes_of(image));
    if (stored != sum) out += format("Error Checksum($%x), Correct Checksum($%x)\a\n", stored, sum);
    return {out, 0};
}

class FileFuzz : public testing::Test {
protected:
    void make_bench(const std::vector<std::string>& options)
    {
        std::vector<std::string> args = {"new", dir->bench()};
        args.insert(args.end(), options.begin(), options.end());
        std::string error;
        ASSERT_TRUE(dir->sim_tool(args, error)) << error;
    }
    // A case directory of its own with a 64 KB MBC5 image with 32 KB of
    // RAM as cart.gb, and a bench of options.
    void make_sram_bench(const std::vector<std::string>& options)
    {
        dir = std::make_unique<fuzz::CaseDir>();
        std::string error;
        ASSERT_TRUE(
            dir->sim_tool({"mkrom", "cart.gb", "--size", "64K", "--type", "0x1B", "--ram", "3"}, error))
            << error;
        ASSERT_NO_FATAL_FAILURE(make_bench(options));
    }
    // Runs kfl14 and compares with the prediction; false when it differs.
    bool run_as_expected(const std::vector<std::string>& args, const Expected& e)
    {
        const test::Result r = dir->kfl14(args);
        EXPECT_EQ(r.signal, 0) << "the run did not end by itself";
        EXPECT_EQ(r.code, e.code);
        if (e.dumped.empty()) {
            EXPECT_EQ(r.out, e.out);
        } else {
            EXPECT_EQ(r.out.substr(0, e.out.size()), e.out);
            EXPECT_EQ(dump_mismatch(r.out.substr(std::min(e.out.size(), r.out.size())), e.dumped), "")
                << r.out;
        }
        EXPECT_EQ(fuzz::unexplained_errors(r.out, r.err), "");
        EXPECT_EQ(r.err.find("kfl14: warning: ") != std::string::npos, e.warns) << r.err;
        return !testing::Test::HasFailure();
    }
    void TearDown() override
    {
        if (HasFailure()) dir->keep();
    }

    // A case directory of its own for each bench a test makes.
    std::unique_ptr<fuzz::CaseDir> dir = std::make_unique<fuzz::CaseDir>();
};

TEST_F(FileFuzz, CheckOptionOnRandomImages)
{
    ASSERT_NO_FATAL_FAILURE(make_bench({"--card-port", "0"}));
    const uint64_t seed = fuzz::seed(41);
    fuzz::Random r(seed);
    const int count = fuzz::cases(100);
    for (int n = 0; n < count; n++) {
        const std::string image = random_image(r, image_size(r, 2048 * kb));
        SCOPED_TRACE("seed " + std::to_string(seed) + " case " + std::to_string(n) + ": " +
                     std::to_string(image.size()) + " bytes");
        dir->write(dir->work("game.gb"), image);
        if (!run_as_expected({"-c", "game.gb"}, check_option(image))) return;
    }
}

// "-l" on both chips, then "-v" of the same image and of a changed one.
TEST_F(FileFuzz, WriteAndVerifyRandomImages)
{
    const uint64_t seed = fuzz::seed(42);
    fuzz::Random r(seed);
    const int count = fuzz::cases(12);
    for (const bool win4 : {true, false}) {
        dir = std::make_unique<fuzz::CaseDir>();
        ASSERT_NO_FATAL_FAILURE(make_bench({"--flash", win4 ? "win4" : "mx16"}));
        const uint32_t largest = win4 ? 512 * kb : 2048 * kb;
        for (int n = 0; n < count; n++) {
            // Images that pass are kept to 256 KB on the Macronix chip, so
            // that the whole run stays short.
            uint32_t size = image_size(r, win4 ? largest : 256 * kb);
            if (!win4 && size == 256 * kb + 32 * kb) size = largest + 32 * kb;
            const std::string image = random_image(r, size);
            SCOPED_TRACE("seed " + std::to_string(seed) + (win4 ? " win4" : " mx16") + " case " +
                         std::to_string(n) + ": " + std::to_string(size) + " bytes");
            dir->write(dir->work("game.gb"), image);
            const std::string before = dir->read(dir->bench("rom.bin"));

            std::string out = fuzz::banner + report + format("file length= %u\n", size);
            if (!size_rule_passes(size, largest)) {
                if (!run_as_expected({"-l", "game.gb"}, {out + "filesize error!\a\n", 255})) return;
                EXPECT_EQ(dir->read(dir->bench("rom.bin")), before);
                continue;
            }
            const unsigned banks = size / bank_bytes;
            std::string written =
                out + (win4 ? "" : "erase ok\n") + "Game Name = " + fuzz::title_of(image) + "\n";
            for (unsigned b = 0; b < banks; b++) written += "wv";
            written += "write cart ok\n" + std::string(banks, 'v') + "verify cart ok\n";
            if (!run_as_expected({"-l", "game.gb"}, {written, 0, !has_logo(image)})) return;
            // The Macronix chip was erased whole; the Winbond chip keeps
            // what lies beyond the image.
            std::string expected = win4 ? before : std::string(largest, '\xFF');
            expected.replace(0, size, image);
            ASSERT_EQ(dir->read(dir->bench("rom.bin")), expected);

            // "-v" of the image and of a copy with one byte changed.
            std::string changed = image;
            const size_t where = r.below(size);
            changed[where] =
                static_cast<char>(static_cast<unsigned char>(changed[where]) ^ (1 + r.below(255)));
            dir->write(dir->work("changed.gb"), changed);
            std::string ok = out + "Game Name = " + fuzz::title_of(image) + "\n" + std::string(banks, 'v') +
                             "verify cart ok\n";
            // Images of at most 512 KB: the MBC1 scheme, should the header
            // ask for it, selects the same banks as plain bank numbers.
            if (!run_as_expected({"-v", "game.gb"}, {ok, 0})) return;
            const unsigned bank = static_cast<unsigned>(where / bank_bytes);
            std::string bad = out + "Game Name = " + fuzz::title_of(changed) + "\n" +
                              std::string(bank + 1, 'v') +
                              format(" error at %x!\a\n", static_cast<unsigned>(where)) +
                              format("verify cart error at bank=%x\n", bank);
            if (!run_as_expected({"-v", "changed.gb"}, {bad, 255})) return;
        }
    }
}

// "-v" of MBC1 images over 512 KB. An MBC1 cartridge reaches banks 0x20
// and up only with their upper bits in its second bank register (and banks
// 0x20, 0x40 and 0x60 only through the lower window); a flash cartridge's
// own mapper takes plain bank numbers. On both, an image equal to the
// cartridge verifies, and a changed byte is reported where it is.
TEST_F(FileFuzz, VerifyLargeMbc1Images)
{
    const uint64_t seed = fuzz::seed(43);
    fuzz::Random r(seed);
    const int count = fuzz::cases(10);
    for (const bool mask : {true, false}) {
        dir = std::make_unique<fuzz::CaseDir>();
        std::string cart = r.bytes(2048 * kb);
        cart[0x147] = static_cast<char>(1 + r.below(3));
        cart[0x148] = 6;
        for (size_t k = 0; k < 16; k++) cart[0x134 + k] = static_cast<char>(k < 8 ? 'A' + k : 0);
        if (mask) {
            dir->write(dir->work("cart.gb"), cart);
            ASSERT_NO_FATAL_FAILURE(make_bench({"--flash", "none", "--rom", "cart.gb", "--sram", "0"}));
        } else {
            ASSERT_NO_FATAL_FAILURE(make_bench({"--flash", "mx16"}));
            dir->write(dir->bench("rom.bin"), cart);
        }
        for (int n = 0; n < count; n++) {
            const uint32_t size = static_cast<uint32_t>((r.chance(50) ? 1024 : 2048) * kb);
            std::string image = cart.substr(0, size);
            const bool change = r.chance(60);
            const size_t where = 0x150 + r.below(size - 0x150);
            if (change)
                image[where] =
                    static_cast<char>(static_cast<unsigned char>(image[where]) ^ (1 + r.below(255)));
            dir->write(dir->work("game.gb"), image);
            SCOPED_TRACE("seed " + std::to_string(seed) + (mask ? " MBC1" : " flash") + " case " +
                         std::to_string(n));

            const unsigned banks = size / bank_bytes;
            const std::string out =
                fuzz::banner + report + format("file length= %u\n", size) + "Game Name = ABCDEFGH\n";
            const unsigned bank = static_cast<unsigned>(where / bank_bytes);
            const Expected e = change
                                   ? Expected{out + std::string(bank + 1, 'v') +
                                                  format(" error at %x!\a\n", static_cast<unsigned>(where)) +
                                                  format("verify cart error at bank=%x\n", bank),
                                              255}
                                   : Expected{out + std::string(banks, 'v') + "verify cart ok\n", 0};
            if (!run_as_expected({"-v", "game.gb"}, e)) return;
        }
    }
}

// The SRAM a load leaves behind: bank k of the load lands at k * 8 KB
// modulo the SRAM's size (a smaller SRAM than assumed aliases).
void load_banks(std::string& sram, const std::string& file, unsigned first_bank, unsigned banks)
{
    for (unsigned k = 0; k < banks; k++)
        sram.replace(((first_bank + k) * 8 * kb) % sram.size(), 8 * kb, file, k * 8 * kb, 8 * kb);
}

struct SramBench {
    const char* name;
    std::vector<std::string> options;
    bool mx16;
};
const std::vector<SramBench> sram_benches = {
    {"mx16 128K", {"--flash", "mx16"}, true},
    {"win4 32K", {"--flash", "win4", "--sram", "32K"}, false},
    {"plain 32K", {"--flash", "none", "--rom", "cart.gb", "--sram", "32K"}, false},
};

TEST_F(FileFuzz, LoadWholeSramFromRandomFiles)
{
    const uint64_t seed = fuzz::seed(44);
    fuzz::Random r(seed);
    const int count = fuzz::cases(20);
    for (const SramBench& setup : sram_benches) {
        ASSERT_NO_FATAL_FAILURE(make_sram_bench(setup.options));
        for (int n = 0; n < count; n++) {
            const bool camera = r.chance(30);
            const uint32_t banks_assumed = setup.mx16 || camera ? 16 : 4;
            const uint32_t blocks = static_cast<uint32_t>(r.below(banks_assumed + 3));
            const int32_t deltas[] = {0, 0, 0, 1, 100, 8191, -1, -100};
            const int64_t wanted = static_cast<int64_t>(blocks) * 8 * kb + deltas[r.below(8)];
            const uint32_t size = static_cast<uint32_t>(wanted < 0 ? 0 : wanted);
            const std::string file = r.bytes(size);
            dir->write(dir->work("save.sav"), file);
            const std::string before = dir->read(dir->bench("sram.bin"));
            SCOPED_TRACE("seed " + std::to_string(seed) + " " + setup.name + " case " + std::to_string(n) +
                         ": " + std::to_string(size) + " bytes" + (camera ? " -lsc" : " -lsa"));

            const uint32_t whole = size >> 13;
            std::string out = fuzz::banner + report + format("file length= %u\n", size);
            if (whole == 0 || whole % 4 != 0 || whole > banks_assumed) {
                if (!run_as_expected({camera ? "-lsc" : "-lsa", "save.sav"},
                                     {out + "filesize error!\a\n", 255}))
                    return;
                EXPECT_EQ(dir->read(dir->bench("sram.bin")), before);
                continue;
            }
            out += std::string(whole / 4, '.');
            if (whole == 4) out += "write sram 256kbits ok\n";
            if (whole == 16) out += "write sram 1Mbits ok\n";
            if (!run_as_expected({camera ? "-lsc" : "-lsa", "save.sav"}, {out, 0})) return;
            std::string expected = before;
            load_banks(expected, file, 0, whole);
            ASSERT_EQ(dir->read(dir->bench("sram.bin")), expected);
        }
    }
}

TEST_F(FileFuzz, LoadOneSramBankFromRandomFiles)
{
    const uint64_t seed = fuzz::seed(45);
    fuzz::Random r(seed);
    const int count = fuzz::cases(20);
    for (const SramBench& setup : sram_benches) {
        ASSERT_NO_FATAL_FAILURE(make_sram_bench(setup.options));
        for (int n = 0; n < count; n++) {
            const bool camera = r.chance(25);
            const unsigned bank_number = static_cast<unsigned>(r.below(21));
            // Digits past the second are ignored, and a leading zero reads as one.
            const bool more_digits = r.chance(30);
            const std::string digits = std::to_string(bank_number);
            const std::string option = "-ls" + (more_digits && bank_number < 10 ? "0" + digits
                                                : more_digits                   ? digits + "5"
                                                                                : digits);
            const int32_t sizes[] = {8192, 8192, 8192, 8191, 8193, 0, 16384};
            const uint32_t size = static_cast<uint32_t>(sizes[r.below(7)]);
            const bool missing = r.chance(10);
            const std::string file = r.bytes(size);
            dir->write(dir->work("bank.sav"), file);
            std::vector<std::string> args;
            if (camera) args.push_back("-lsc");
            args.push_back(option);
            args.push_back(missing ? "absent.sav" : "bank.sav");
            const std::string before = dir->read(dir->bench("sram.bin"));
            SCOPED_TRACE("seed " + std::to_string(seed) + " " + setup.name + " case " + std::to_string(n) +
                         ": " + (camera ? "-lsc " : "") + option + " " + std::to_string(size) + " bytes" +
                         (missing ? ", missing" : ""));

            const unsigned last = setup.mx16 || camera ? 15 : 3;
            const std::string out = fuzz::banner + report;
            Expected e;
            if (bank_number > last)
                e = {out + "bank number error!!!\a\n", 255};
            else if (missing)
                e = {out + "file not found!\a\n", 255};
            else if (size != 8192)
                e = {out + format("file length= %u\n", size) + "filesize error!\a\n", 255};
            else
                e = {out + "file length= 8192\n" + format("write sram 64kbits at bank %u ok\n", bank_number),
                     0};
            if (!run_as_expected(args, e)) return;
            std::string expected = before;
            if (e.code == 0) load_banks(expected, file, bank_number, 1);
            ASSERT_EQ(dir->read(dir->bench("sram.bin")), expected);
        }
    }
}

}  // namespace
