// kfl14-dat-benchmark: the time to load a DAT of 100,000 entries, plain
// and zipped as No-Intro's downloads are, and to look a dump up in it.
// Target: a load under half a second. Exit status 0 when it is met, 1 when
// missed, 2 when the benchmark could not run.

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dump/dat.h"
#include "dump/digest.h"
#include "dump/match.h"

namespace {

// Sets both the number of entries big_dat writes and the count main demands of every load, so a
// load that drops entries ends in status 2 and not in a good time.
constexpr unsigned entries = 100000;
constexpr double target_s = 0.5;
constexpr int repetitions = 5;

// The hash attributes of entry n's rom element, with a leading space so that they can follow the
// size attribute directly.
std::string hex(const Digests& d, unsigned n)
{
    char crc[16];
    // The CRC is not taken from any data. Multiplying by an odd constant modulo 2^32 never maps
    // two values of n to the same result, so every entry has its own; n = 1 gives 9e3779b1.
    std::snprintf(crc, sizeof crc, "%08x", n * 2654435761u);
    return std::string(" crc=\"") + crc + "\" md5=\"" + hex_digits(d.md5) + "\" sha1=\"" +
           hex_digits(d.sha1) + "\" sha256=\"" + hex_digits(d.sha256) + "\"";
}

// Entries as long as No-Intro's: a game name, a description, every hash.
std::string big_dat()
{
    std::string text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
        "\"http://www.logiqx.com/Dats/datafile.dtd\">\n<datafile>\n\t<header>\n\t\t<name>Benchmark</name>\n"
        "\t\t<version>1</version>\n\t</header>\n";
    for (unsigned n = 0; n < entries; ++n) {
        const std::string name = "Game " + std::to_string(n) + " (World) (Rev 1)";
        // Hashing the counter's own bytes gives each entry its own digests without building a ROM
        // image for it.
        const Digests d = digests_of(&n, sizeof n);
        // The sizes run through 32 KB to 2 MB: n % 7 = 0 gives 32768 and n % 7 = 6 gives 2097152,
        // the size of the dump main looks up.
        text += "\t<game name=\"" + name + "\" id=\"" + std::to_string(n) + "\">\n\t\t<description>" + name +
                "</description>\n\t\t<rom name=\"" + name + ".gb\" size=\"" +
                std::to_string(32768u << (n % 7)) + "\"" + hex(d, n) + " status=\"verified\"/>\n\t</game>\n";
    }
    return text + "</datafile>\n";
}

bool write_zip(const std::string& path, const std::string& text)
{
    int problem = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &problem);
    if (archive == nullptr) return false;
    // The final 0 leaves the buffer with the caller: libzip reads it when the archive is closed,
    // so text must stay alive and unchanged until zip_close returns.
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    // Once zip_file_add succeeds the archive owns the source; until then it must be freed here.
    // Freeing a null source does nothing, so one branch serves both failures.
    if (source == nullptr || zip_file_add(archive, "Benchmark.dat", source, 0) < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    // The compression and the writing happen in this call, so errors such as a full disk show up
    // only here.
    return zip_close(archive) == 0;
}

// The best of the repetitions, in seconds; negative when a load failed.
double best_load(const std::string& path, size_t& roms)
{
    // Larger than any real time, so the first load replaces it.
    double best = 1e300;
    for (int r = 0; r < repetitions; ++r) {
        // A new Dat for each round keeps one load's entries out of the next; its construction and
        // destruction fall outside the timed span.
        Dat dat;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        if (!load_dat(path, dat, error)) {
            std::fprintf(stderr, "kfl14-dat-benchmark: %s\n", error.c_str());
            return -1;
        }
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        roms = dat.roms.size();
    }
    return best;
}

}  // namespace

int main()
{
    namespace fs = std::filesystem;
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/kfl14-dat-benchmark-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("kfl14-dat-benchmark: mkdtemp");
        return 2;
    }
    const fs::path dir = pattern;
    const std::string text = big_dat();
    const std::string plain = dir / "big.dat";
    const std::string zipped = dir / "big.zip";
    if (FILE* file = std::fopen(plain.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    if (!write_zip(zipped, text)) {
        std::fprintf(stderr, "kfl14-dat-benchmark: cannot write %s\n", zipped.c_str());
        fs::remove_all(dir);
        return 2;
    }

    bool met = true;
    std::printf("DAT of %u entries, %.1f MB of XML (%.1f MB zipped); best of %d loads\n", entries,
                static_cast<double>(text.size()) / 1e6, static_cast<double>(fs::file_size(zipped)) / 1e6,
                repetitions);
    for (const std::string& path : {plain, zipped}) {
        size_t roms = 0;
        const double s = best_load(path, roms);
        if (s < 0 || roms != entries) {
            fs::remove_all(dir);
            return 2;
        }
        const bool ok = s < target_s;
        // A missed target does not end the loop, so both times are still printed.
        met = met && ok;
        std::printf("  load %-9s %.3f s  (target under %.1f s: %s)\n", path == plain ? "plain" : "zipped", s,
                    target_s, ok ? "met" : "MISSED");
    }

    Dat dat;
    std::string error;
    // best_load keeps no Dat, so the look-up needs a load of its own, outside the timing.
    load_dat(plain, dat, error);
    const std::vector<Dat> dats = {std::move(dat)};
    const std::vector<uint8_t> dump(0x200000, 0x5A);
    const auto start = std::chrono::steady_clock::now();
    // The time covers hashing the 2 MB as well as the search.
    const Match m = match_dump(dats, digests_of(dump.data(), dump.size()));
    const double look_up = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  hash a 2 MB dump and look it up: %.3f s (%s)\n", look_up,
                m.verdict == Verdict::no_match ? "no match, as expected" : "a match: WRONG");
    fs::remove_all(dir);
    // An unexpected match outranks the load targets: it gives 2 even when both were met.
    if (m.verdict != Verdict::no_match) return 2;
    return met ? 0 : 1;
}
