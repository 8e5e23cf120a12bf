/*
 * Runs the programs under test in a case's own directory and judges the text they print. CaseDir
 * prepares files and a bench and returns a run's result; its standard output can then go to
 * unknown_text, and both streams to unexplained_errors. Each of these returns an empty string when
 * satisfied, else a description for the test's failure message. unknown_text relies on one
 * catalogue of known messages, built at first use and shared afterwards. The seed and the number
 * of cases come from the environment when set there, so a failing run can be repeated or a longer
 * one started.
 */
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "tests/support/files.h"
#include "tests/support/header_lines.h"
#include "tests/support/program_texts.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset. Base 0 lets the prefix choose the radix: "0x10" gives 16,
// "010" gives 8 and "10" gives 10.
uint64_t from_env(const char* name, uint64_t otherwise)
{
    const char* text = std::getenv(name);
    if (!text || !*text) return otherwise;
    return std::strtoull(text, nullptr, 0);
}

}  // namespace

namespace {

// Texts without variable parts are compared literally; those with numbers in them need the slower
// regular expressions.
struct Catalogue {
    std::vector<std::string> fixed;
    std::vector<std::regex> patterns;

    Catalogue()
    {
        fixed = {
            banner,
            test::no_printer_port,
            test::no_card,
            test::no_flash,
            "erase ok\n",
            "erase error!!!\a\n",
            "erase ok!\n",
            "erase error!!!\n",
            "Fail in erase!!!\a\n",
            "Fail in program!!!\a\n",
            "Fail in status wait!!!\a\n",
            "write error !!!\n",
            "retry write error!!!\n",
            "retry write error!!!\a\n",
            "write error check(d6)!!!\n",
            "file not found!\a\n",
            "filesize error!\a\n",
            "open error !!!\a\n",
            "read error!!!\a\n",
            "load file error\n",
            "checking rom information...\n",
            "no GB data present!\a\n",
            "write cart ok\n",
            "verify cart ok\n",
            "Backup Rom success\n",
            "Backup Error!!!\a\n",
            "write file error\a\n",
            "bank number error!!!\a\n",
            "write file 64kbits error\a\n",
            "sram 256kbits saved\n",
            "sram 1Mbits saved\n",
            "write sram 256kbits ok\n",
            "write sram 1Mbits ok\n",
            "256k sram pattern written\n",
            "1M sram pattern written\n",
            "256k sram verify ok\n",
            "1M sram verify ok\n",
            "sram verify error!\a\n",
            "r",
            "v",
            "w",
            ".",
            "X",
        };
        // The code is one header byte, so every rejected value can be listed: 7 to 255 for the ROM
        // size and 5 to 255 for the RAM size. A message with an accepted code, such as "Rom size
        // error!!! (6)", stays unknown.
        for (unsigned code = 0; code < 256; code++) {
            char line[96];
            if (code > 6) {
                std::snprintf(line, sizeof line, "Rom size error!!! (%u)\n", code);
                fixed.emplace_back(line);
            }
            if (code > 4) {
                std::snprintf(line, sizeof line, "Ram size error!!! (%u)\n", code);
                fixed.emplace_back(line);
            }
        }
        const std::vector<std::string>& report_lines = test::header_lines();
        fixed.insert(fixed.end(), report_lines.begin(), report_lines.end());

        // The patterns carry no anchors; unknown_text makes them match at its current position.
        // Parentheses and dollar signs of the message need a double backslash, while \n and \a are
        // the real characters.
        for (const char* p : {
                 "Tolvar card found at port[12]\\((SPP|EPP|EPP and SPP)\\)\n",
                 "Manufacturer Code : [0-9a-f]{1,2}\n",
                 "Device Code : [0-9a-f]{1,2}\n",
                 "First 16k protection Code : [0-9a-f]{1,2}\n",
                 "file length= [0-9]+\n",
                 " error at [0-9a-f]+!\a\n",
                 "write cart error at bank=[0-9a-f]{1,2}\n",
                 "verify cart error at bank=[0-9a-f]{1,2}\n",
                 "Error Complement\\(\\$[0-9a-f]{1,2}\\), Correct Complement\\(\\$[0-9a-f]{1,2}\\)\a\n",
                 "Error Checksum\\(\\$[0-9a-f]{1,4}\\), Correct Checksum\\(\\$[0-9a-f]{1,4}\\)\a\n",
                 "sram 64kbits saved from bank [0-9]{1,2}\n",
                 "write sram 64kbits at bank [0-9]{1,2} ok\n",
             })
            patterns.emplace_back(p);
    }
};

// The static local spares each later call from compiling the regular expressions again.
const Catalogue& catalogue()
{
    static const Catalogue c;
    return c;
}

// Upper-case digits are refused on purpose, since the dump is printed with %x, which gives lower
// case.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One line of the 80-byte hex dump at out[at]: "%04x : ", sixteen "%02x "
// with "- " before the ninth, "-> ", the sixteen bytes as characters (0x20
// to 0x80 as themselves, others as "."), "\n". Returns its length, or 0.
size_t dump_line(const std::string& out, size_t at)
{
    // This adds up to 77 characters. The check below is the only bounds check, so the fixed steps
    // through p must never pass this length; at must not exceed out.size(), or the unsigned
    // subtraction wraps.
    constexpr size_t length = 7 + 16 * 3 + 2 + 3 + 16 + 1;
    if (out.size() - at < length) return 0;
    const char* p = out.data() + at;
    for (int k = 0; k < 4; k++)
        if (hex_digit(p[k]) < 0) return 0;
    if (std::string(p + 4, 3) != " : ") return 0;
    size_t n = 7;
    uint8_t bytes[16];
    for (int k = 0; k < 16; k++) {
        if (k == 8) {
            if (p[n] != '-' || p[n + 1] != ' ') return 0;
            n += 2;
        }
        const int hi = hex_digit(p[n]);
        const int lo = hex_digit(p[n + 1]);
        if (hi < 0 || lo < 0 || p[n + 2] != ' ') return 0;
        bytes[k] = static_cast<uint8_t>(hi * 16 + lo);
        n += 3;
    }
    if (std::string(p + n, 3) != "-> ") return 0;
    n += 3;
    // The character column must agree with the hex column: 41 demands "A" and 00 demands ".". A
    // line that merely looks like a dump is therefore rejected.
    for (int k = 0; k < 16; k++) {
        const uint8_t b = bytes[k];
        const char shown = (b < 0x20 || b > 0x80) ? '.' : static_cast<char>(b);
        if (p[n++] != shown) return 0;
    }
    return p[n] == '\n' ? length : 0;
}

std::string printable(const std::string& text)
{
    std::string s;
    for (char ch : text) {
        // Without the cast, a byte such as 0x80 would be negative where char is signed and would
        // print as ffffff80 instead of 80.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n')
            s += "\\n";
        else if (c == '\a')
            s += "\\a";
        else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        } else
            s += static_cast<char>(c);
    }
    return s;
}

}  // namespace

uint64_t seed(uint64_t fixed) { return from_env("KFL14_FUZZ_SEED", fixed); }

int cases(int bounded)
{
    return static_cast<int>(from_env("KFL14_FUZZ_CASES", static_cast<uint64_t>(bounded)));
}

// Stops after 16 bytes, at the first zero byte or at the end of data, so data too short to hold a
// title gives an empty or partial one.
std::string title_of(const std::string& data, size_t offset)
{
    std::string title;
    // A control character shows as ".", every other byte as it is.
    for (size_t k = offset; k < offset + 16 && k < data.size() && data[k] != '\0'; k++) {
        const auto byte = static_cast<uint8_t>(data[k]);
        title += (byte >= 0x01 && byte <= 0x1F) || (byte >= 0x7F && byte <= 0x9F) ? '.' : data[k];
    }
    return title;
}

// Splits out into known pieces from the start, taking the longest match at each position and never
// going back. Length matters because progress marks are prefixes of messages: in "wvwrite cart
// ok\n" the pieces are "w", "v" and the 14-byte line. Taking "w" for the last one would leave
// "rite cart ok\n", which fails after "r".
std::string unknown_text(const std::string& out, const std::vector<std::string>& titles)
{
    const Catalogue& c = catalogue();
    size_t at = 0;
    while (at < out.size()) {
        size_t best = 0;
        for (const std::string& f : c.fixed)
            if (f.size() > best && out.compare(at, f.size(), f) == 0) best = f.size();
        // Titles are compared literally, because random header bytes could mean something else
        // inside a regular expression.
        for (const std::string& t : titles) {
            const std::string line = "Game Name = " + t + "\n";
            if (line.size() > best && out.compare(at, line.size(), line) == 0) best = line.size();
        }
        for (const std::regex& re : c.patterns) {
            std::smatch m;
            if (std::regex_search(out.cbegin() + static_cast<long>(at), out.cend(), m, re,
                                  std::regex_constants::match_continuous) &&
                static_cast<size_t>(m.length(0)) > best)
                best = static_cast<size_t>(m.length(0));
        }
        // One dump line is taken per round, so an 80-byte dump needs five. The offset only has to
        // be four hex digits; its value is not checked here.
        best = std::max(best, dump_line(out, at));
        if (best == 0)
            return "unknown output at byte " + std::to_string(at) + ": \"" + printable(out.substr(at, 60)) +
                   "\" in \"" + printable(out) + "\"";
        // best is at least 1 here, which guarantees that the loop ends.
        at += best;
    }
    return "";
}

// Compares counts, not wording: each listed failure message on standard output needs one reason
// line on standard error. One "file not found!" with two reason lines fails, and so does a reason
// with no message.
std::string unexplained_errors(const std::string& out, const std::string& err)
{
    size_t reasons = 0;
    for (const char* message :
         {"file not found!\a\n", "open error !!!\a\n", "filesize error!\a\n", "read error!!!\a\n",
          "bank number error!!!\a\n", "No Printer Port Avialable!\a\n"})
        for (size_t at = out.find(message); at != std::string::npos; at = out.find(message, at + 1))
            reasons++;
    static const std::regex hash_line("kfl14: [^ ]+: [0-9]+ bytes, CRC32 [0-9a-f]{8}, SHA-1 [0-9a-f]{40}\n");
    size_t lines = 0;
    size_t start = 0;
    while (start < err.size()) {
        // The last line must end with a newline too; a cut-off line is reported rather than
        // counted.
        const size_t end = err.find('\n', start);
        if (end == std::string::npos) return "standard error ends inside a line: \"" + printable(err) + "\"";
        const std::string line = err.substr(start, end - start);
        start = end + 1;
        if (line.rfind("kfl14: ", 0) != 0)
            return "a line on standard error without \"kfl14: \": " + printable(line);
        // Warnings, the unsteady banks and the hashes of a dump are no reasons.
        if (line.rfind("kfl14: warning: ", 0) == 0 ||
            line.find(" banks read differently twice ") != std::string::npos ||
            std::regex_match(line + "\n", hash_line))
            continue;
        // What gets here has the program's prefix and is none of the exceptions above, so it
        // counts as a reason.
        lines++;
    }
    if (lines != reasons)
        return std::to_string(reasons) + " failure messages with a reason on standard output, " +
               std::to_string(lines) + " reasons on standard error: \"" + printable(err) + "\"";
    return "";
}

CaseDir::CaseDir() { fs::create_directories(work()); }

// error receives standard error even on success; the exit code alone decides the result. Relative
// names in args refer to the work directory.
bool CaseDir::sim_tool(const std::vector<std::string>& args, std::string& error)
{
    const test::Result r = test::run_program(test::program_path("kfl14-sim"), args, work(), {}, root());
    error = r.err;
    return r.code == 0;
}

// KFL14_SIM passes the bench path to the program, so the tests create the bench through sim_tool
// before the first run.
test::Result CaseDir::kfl14(const std::vector<std::string>& args)
{
    // The runner kills a child that has not ended within a minute.
    return test::run_program_and_signal(
        test::program_path("kfl14"), args, work(), {"KFL14_SIM=" + bench()}, root(), [] { return false; },
        SIGKILL);
}

void CaseDir::write(const std::string& path, const std::string& data) const { test::write_text(path, data); }

std::string CaseDir::read(const std::string& path) const { return test::read_text(path); }

}  // namespace fuzz
