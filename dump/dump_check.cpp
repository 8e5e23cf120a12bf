/*
 * Hashes the file a command leaves behind, looks the hashes up in the loaded DATs, and tells the
 * result on standard error and, when asked, in a report. The options are stored first;
 * dump_load_dats then fills the DAT list and starts the clock, and dump_finish does the checks
 * once the command has ended. There the file is read back, each part hashed becomes a Span with
 * its own match, and the report is written last so that it can carry a new file name. A backup
 * held back for its report is then placed or dropped. Options and DATs are shared through the
 * variables below.
 */
#include "dump/dump_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "common/shown_text.h"
#include "common/state.h"
#include "dump/dat.h"
#include "dump/digest.h"
#include "dump/header_facts.h"
#include "dump/match.h"
#include "dump/report.h"
#include "gb/header.h"
#include "process/files.h"

namespace {

std::vector<const char*> dat_options;
const char* report_path = nullptr;
int report_json = -1;  // -1: by the file's name
// Each Match points at a Dat in this vector and at one of its roms, so the vector must not grow or
// be cleared between match_dump and the last use of the spans.
std::vector<Dat> dats;
// dump_load_dats sets this again, so the reported duration runs from the loading of the DATs and
// includes the command itself.
std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

// One part of the file that is hashed and looked up: the whole, and for
// "-ba" also the part its header announces.
struct Span {
    uint64_t size;
    Digests digests;
    // Stays at its default, no_match with null pointers, when no DAT is loaded; verdict_text
    // therefore asks for the DATs before it looks at the verdict.
    Match match;
    bool announced;
};

// These two kinds come straight from the cartridge, so only for them does it make sense to advise
// cleaning the contacts or to list banks that read differently. For a verify or a check the advice
// is about the file instead.
bool is_backup(const dump_run& run)
{
    return run.kind == dump_kind::backup || run.kind == dump_kind::whole_chip;
}

// The file's bytes, read again. A FIFO or a device gave its bytes away and
// is not read: false without a word, and unread set.
bool read_back(const char* path, std::vector<uint8_t>& bytes, bool& unread)
{
    uint64_t size = 0;
    unread = false;
    // A backup held back until its report is ready is read where it waits.
    const char* data = file_held_data(path);
    const bool found = file_stat(data, size);
    // The reason is asked for right after the failed file_stat, before another file call can
    // replace it. Only this one reason is silent here, because finish_dump prints its own line for
    // it; the others end in the message below.
    if (!found && file_failure() == not_regular_file) {
        unread = true;
        return false;
    }
    File* file = found ? file_open(data, "rb") : nullptr;
    if (file != nullptr) {
        bytes.resize(static_cast<size_t>(size));
        // A file that gives fewer bytes than its size promised counts as a failure, since hashes
        // over a partly filled buffer would describe no real file.
        const bool whole = file_read(file, bytes.data(), bytes.size()) == bytes.size();
        file_close(file);
        if (whole) return true;
    }
    std::fprintf(stderr, "kfl14: %s could not be read again to hash it: check the file and run again\n",
                 path);
    return false;
}

// The digits are a minimum width, filled with zeros: 26 with 2 digits gives "0x1a", 3 gives
// "0x03", and 256 still gives "0x100" uncut.
std::string hex_number(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

// Banks 3 and 26 come out as "0x03 0x1a". The same text goes into the verdict line and the report.
std::string bank_list()
{
    if (unsteady_bank_count == 0) return "none";
    std::string text;
    for (unsigned n = 0; n < unsteady_bank_count; ++n) {
        if (n != 0) text += ' ';
        text += hex_number(unsteady_bank_list[n], 2);
    }
    return text;
}

// Needs at least one loaded DAT, because it takes the front of the list. Two DATs read as the
// first title "and 1 more DAT", three as "and 2 more DATs".
std::string dats_named()
{
    std::string text = dat_title(dats.front());
    if (dats.size() > 1)
        text += " and " + std::to_string(dats.size() - 1) + " more DAT" + (dats.size() > 2 ? "s" : "");
    return text;
}

// Call it only for a verdict other than no_match: it follows both pointers of the match. The
// game's name comes from the DAT file, so each character passes through shown_char before it
// reaches the terminal.
std::string entry(const Match& match)
{
    std::string game = match.rom->game;
    for (char& c : game) c = shown_char(c);
    return "\"" + game + "\" in " + dat_title(*match.dat);
}

std::string what_hashed(const dump_run& run, const Span& span)
{
    std::string name = run.file_name;
    if (!span.announced) return name;
    return name + ", its first " + std::to_string(span.size) + " bytes (the size its header announces)";
}

void tell_hashes(const dump_run& run, const Span& span)
{
    std::fprintf(stderr, "kfl14: %s: %" PRIu64 " bytes, CRC32 %s, SHA-1 %s\n", what_hashed(run, span).c_str(),
                 span.size, crc32_text(span.digests.crc32).c_str(), hex_digits(span.digests.sha1).c_str());
}

// The three verdicts that have an entry print and return inside the switch. Only no_match leaves
// it, to build a message from the header, as there is no entry to quote. Needs at least one loaded
// DAT.
void tell_verdict(const dump_run& run, const Span& span, const HeaderFacts& header)
{
    const Match& m = span.match;
    const std::string what = what_hashed(run, span);
    switch (m.verdict) {
    case Verdict::good:
        std::fprintf(stderr, "kfl14: %s is a good dump: it matches %s, status %s\n", what.c_str(),
                     entry(m).c_str(), status_name(m.rom->status));
        return;
    case Verdict::baddump:
        std::fprintf(
            stderr,
            "kfl14: %s matches %s, an entry the DAT marks as a bad dump: no good dump of this cartridge "
            "is known; keep this one and look for the cartridge in a later DAT\n",
            what.c_str(), entry(m).c_str());
        return;
    case Verdict::bad_dump: {
        // A wrong size is named before a wrong hash: a file with the entry's CRC32 that differs in
        // both is told only about its size.
        const std::string differs = m.size_differs
                                        ? "its size, " + std::to_string(span.size) +
                                              " bytes, is not the entry's " + std::to_string(m.rom->size)
                                        : std::string("its other hashes differ");
        std::fprintf(stderr, "kfl14: %s is a bad dump: its CRC32 %s is that of %s, but %s: %s\n",
                     what.c_str(), crc32_text(span.digests.crc32).c_str(), entry(m).c_str(), differs.c_str(),
                     is_backup(run) ? "clean the cartridge's contacts and back it up again"
                                    : "the file is damaged or altered; take a good copy");
        return;
    }
    case Verdict::no_match: break;
    }
    std::string said = "its header says nothing (the file is shorter than a header)";
    if (header.present)
        said = "its header says title \"" + header.title + "\", global checksum " +
               hex_number(header.global_stored, 4) + " stored and " + hex_number(header.global_computed, 4) +
               " computed";
    if (is_backup(run)) said += "; banks read differently twice: " + bank_list();
    std::fprintf(
        stderr,
        "kfl14: %s matches no entry of %s: a bad dump, or a cartridge the DAT does not list (a prototype, "
        "homebrew, a new release); %s\n",
        what.c_str(), dats_named().c_str(), said.c_str());
}

// The test for no DATs must come first: an unmatched span holds no_match too, and dats_named would
// then take the front of an empty list.
std::string verdict_text(const Match& m)
{
    if (dats.empty()) return "not looked up (no DAT)";
    switch (m.verdict) {
    case Verdict::good: return "good dump: " + entry(m) + ", status " + status_name(m.rom->status);
    case Verdict::baddump: return "matches an entry marked baddump: " + entry(m);
    case Verdict::bad_dump:
        return std::string("bad dump: the CRC32 of ") + entry(m) + ", but " +
               (m.size_differs ? "not its size" : "not its other hashes");
    case Verdict::no_match: return "no match in " + dats_named();
    }
    return "";
}

std::string local_time()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &parts);
    return text;
}

void add_card(Report& report, const dump_run& run)
{
    const dump_card* card = run.card;
    if (card == nullptr) {
        report.add("port", std::string("none (") + run.option + " reads the file alone)");
        // The keys of a run with a card are all written here as well, so a reader of the report
        // finds the same set of keys either way.
        for (const char* key : {"backend", "mode", "chip-kind", "flash-chip"}) report.add(key, "none");
        return;
    }
    report.add("port", "port" + std::to_string(card->port_number) + " " + hex_number(card->base, 3));
    // The way must point at a string, if only an empty one; an empty one is reported as "unknown".
    report.add("backend", *card->way ? card->way : "unknown");
    report.add("mode", card->epp ? "EPP" : "SPP");
    report.add("chip-kind", card->flash_chip == nullptr ? "mask ROM (no flash chip answered)" : "flash");
    report.add("flash-chip", card->flash_chip == nullptr ? "none" : card->flash_chip);
}

void add_header(Report& report, const HeaderFacts& h)
{
    // A file shorter than a header has none of its fields.
    const auto field = [&](const char* key, const std::string& value) {
        report.add(key, h.present ? value : std::string("none (the file is shorter than a header)"));
    };
    // Zero means the code announces no known size, and the field then says "(unknown)" after the
    // raw code.
    const uint64_t announced = announced_size(h.rom_size);
    field("title", h.title);
    field("cartridge-type", hex_number(h.cart_type, 2));
    field("rom-size", hex_number(h.rom_size, 2) + (announced ? " (" + std::to_string(announced) + " bytes)"
                                                             : std::string(" (unknown)")));
    field("ram-size", hex_number(h.ram_size, 2));
    field("header-checksum", hex_number(h.header_stored, 2));
    field("header-checksum-computed", hex_number(h.header_computed, 2));
    field("global-checksum", hex_number(h.global_stored, 4));
    field("global-checksum-computed", hex_number(h.global_computed, 4));
}

// The prefix keeps the keys of two spans apart: the whole file gives "size" and "crc32", the
// announced part "announced-size" and "announced-crc32". Without it the JSON object would hold the
// same key twice.
void add_span(Report& report, const Span& span, const char* prefix)
{
    const std::string p = prefix;
    const Digests& d = span.digests;
    report.add((p + "size").c_str(), std::to_string(span.size));
    report.add((p + "crc32").c_str(), crc32_text(d.crc32));
    report.add((p + "md5").c_str(), hex_digits(d.md5));
    report.add((p + "sha1").c_str(), hex_digits(d.sha1));
    report.add((p + "sha256").c_str(), hex_digits(d.sha256));
    report.add((p + "verdict").c_str(), verdict_text(span.match));
}

// An explicit format wins over the name. The name must be longer than the ending, so "a.json" is
// JSON while a file called just ".json" gets text. Needs a report path, since it builds a string
// from it.
bool as_json()
{
    if (report_json >= 0) return report_json == 1;
    const std::string path = report_path;
    return path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0;
}

// The folder part of path, its last '/' included ("" for none).
std::string folder_of(const std::string& path)
{
    // "dumps/a.gb" gives "dumps/", "/a.gb" gives "/", and "a.gb" gives an empty string, so adding
    // a name to the result always stays in the same folder.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Renames the dump at path to the ROM name of its good entry; the new path
// in renamed. One kfl14: line says what was done, or why not.
void rename_to_entry(const std::string& path, const Match& match, std::string& renamed)
{
    // The raw name is used for the path and the cleaned copy only for messages; mixing them up
    // would either rename the file to something the DAT does not say or print control bytes.
    const std::string& name = match.rom->name;
    std::string shown = name;
    for (char& c : shown) c = shown_char(c);
    // This has to come before the target path is built, because a name with a '/' or ".." would
    // lead out of the dump's folder.
    if (const char* refusal = dat_name_refusal(name)) {
        std::fprintf(stderr,
                     "kfl14: %s keeps its name: the ROM name \"%s\" of its entry in %s %s, so it cannot "
                     "name a file in its folder; rename it by hand\n",
                     path.c_str(), shown.c_str(), dat_title(*match.dat).c_str(), refusal);
        return;
    }
    const std::string target = folder_of(path) + name;
    // Caught early because the rename refuses a target that exists, and the dump itself would be
    // that target. It leaves renamed empty, like every path on which nothing was renamed.
    if (target == path) {
        std::fprintf(stderr, "kfl14: %s already has its entry's ROM name\n", path.c_str());
        return;
    }
    // A dump held back for its report is put in place under the new name
    // with it; one already in place is renamed.
    const bool held = std::strcmp(file_held_data(path.c_str()), path.c_str()) != 0;
    // Both branches are negated, so the condition holds when the call failed. A target that exists
    // fails with EEXIST, which gets a message of its own.
    if (held ? !file_retarget_held(path.c_str(), target.c_str())
             : !file_rename_new(path.c_str(), target.c_str())) {
        const int reason = file_failure();
        std::fprintf(
            stderr, "kfl14: %s keeps its name: %s %s: %s\n", path.c_str(), target.c_str(),
            reason == EEXIST ? "already exists, and kfl14 never replaces a file" : "cannot be made",
            reason == EEXIST ? "move that file away and rename the dump by hand" : std::strerror(reason));
        return;
    }
    // Set only after success: finish_dump takes a renamed that is not empty as the sign that the
    // report must name the new path.
    renamed = target;
    std::fprintf(stderr, "kfl14: %s renamed to %s, the ROM name of its entry in %s\n", path.c_str(),
                 target.c_str(), dat_title(*match.dat).c_str());
}

std::string report_text(const dump_run& run, const std::vector<Span>& spans, const HeaderFacts& header)
{
    Report report;
    report.add("kfl14-version", KFL14_VERSION);
    report.add("date", local_time());
    report.add("command", run.option);
    add_card(report, run);
    add_header(report, header);
    report.add("file", run.file_name);
    for (const Span& span : spans) add_span(report, span, span.announced ? "announced-" : "");
    report.add("banks-read-differently",
               is_backup(run) ? bank_list() : std::string("none (no bank is read twice)"));
    // These come from the command and are copied in its order, with no check for a key used above.
    for (const auto& [key, value] : run.facts) report.add(key.c_str(), value);
    std::string used;
    for (const Dat& dat : dats) {
        if (!used.empty()) used += "; ";
        used += dat_title(dat) + " from " + dat.path;
    }
    report.add("dat", used.empty() ? "none" : used);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f s", seconds);
    report.add("duration", duration);
    return as_json() ? report.json() : report.text();
}

// The files of the DATs loaded: one named twice is loaded once.
struct LoadedFile {
    dev_t dev;
    ino_t ino;
};
std::vector<LoadedFile> loaded_files;

bool loaded_before(const char* path)
{
    // Files are compared by device and inode, not by path, so a DAT reached through a link or a
    // second spelling of its path is recognised. A path that stat cannot read is not recorded and
    // goes on to load_dat.
    struct stat st {};
    if (::stat(path, &st) != 0) return false;
    for (const LoadedFile& f : loaded_files)
        if (f.dev == st.st_dev && f.ino == st.st_ino) return true;
    // Recorded before the file is loaded. That does no harm when the load fails, since
    // dump_load_dats then stops, and clears this list when it starts again.
    loaded_files.push_back({st.st_dev, st.st_ino});
    return false;
}

// A DAT too large for the memory there is is refused like any other that
// cannot be used, before the card is touched.

// A save's report: the cartridge's header as the command read it, the
// save's layout and its hashes.
std::string save_report_text(const dump_run& run, const Span& span)
{
    Report report;
    report.add("kfl14-version", KFL14_VERSION);
    report.add("date", local_time());
    report.add("command", run.option);
    add_card(report, run);
    // header_facts reads a header at its place in an image, so the bytes the command kept are
    // copied to that offset in a blank image just long enough to count as having a header. The
    // global checksum of such an image would mean nothing and is left out of the report.
    std::vector<uint8_t> image(gb::header_end, 0);
    if (run.cart_header != nullptr)
        std::copy(run.cart_header, run.cart_header + gb::header_size, image.begin() + gb::header_start);
    const HeaderFacts h = header_facts(image.data(), image.size());
    report.add("title", h.title);
    report.add("cartridge-type", hex_number(h.cart_type, 2));
    report.add("ram-size", hex_number(h.ram_size, 2));
    report.add("header-checksum", hex_number(h.header_stored, 2));
    report.add("file", run.file_name);
    report.add("save", run.save_layout != nullptr ? run.save_layout : "");
    const Digests& d = span.digests;
    report.add("size", std::to_string(span.size));
    report.add("crc32", crc32_text(d.crc32));
    report.add("md5", hex_digits(d.md5));
    report.add("sha1", hex_digits(d.sha1));
    report.add("sha256", hex_digits(d.sha256));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f s", seconds);
    report.add("duration", duration);
    return report.text();
}

// The second argument is only a label for the error line, "KFL14_DAT" or "--dat". A file loaded
// before counts as success and adds nothing.
bool load(const char* path, const char* by)
{
    std::string error;
    try {
        if (loaded_before(path)) return true;
        uint64_t used = 0;
        for (const Dat& d : dats) used += dat_memory(d);
        Dat dat;
        // All DATs share one memory allowance, so each gets what the earlier ones left. The
        // comparison keeps the unsigned subtraction from wrapping to a huge allowance when they
        // have used it all.
        if (load_dat(path, dat, error, used < dat_memory_limit ? dat_memory_limit - used : 0)) {
            dats.push_back(std::move(dat));
            return true;
        }
    } catch (const std::bad_alloc&) {
        error = std::string(path) +
                " needs more memory to be read than there is: name a smaller DAT, or free "
                "memory";
    }
    std::fprintf(stderr, "kfl14: the DAT named by %s: %s\n", by, error.c_str());
    return false;
}

}  // namespace

uint8_t finish_dump(uint8_t status, const dump_run& run, bool& whole);

void dump_use_dat(const char* path) { dat_options.push_back(path); }

void dump_use_report(const char* path) { report_path = path; }

const char* dump_report_path() { return report_path; }

void dump_use_report_format(bool json) { report_json = json ? 1 : 0; }

// Each text completes a sentence that rename_to_entry prints after the name, so a new one must
// start with a verb in the same way. The first rule broken is the one told: "../a.gb" is refused
// for its '/', "a..gb" for its "..".
const char* dat_name_refusal(const std::string& name)
{
    if (name.empty()) return "is empty";
    if (name.size() > 255) return "is longer than 255 bytes";
    if (name.find('/') != std::string::npos) return "holds a '/'";
    if (name.find("..") != std::string::npos || name == ".") return "holds \"..\" or is \".\"";
    for (char c : name)
        if (c == '\0' || is_control_byte(static_cast<uint8_t>(c))) return "holds a control byte";
    return nullptr;
}

bool dump_asked() { return report_path != nullptr || !dat_options.empty(); }

bool dump_dats_named() { return !dat_options.empty(); }

bool dump_load_dats()
{
    started = std::chrono::steady_clock::now();
    // Starting from empty lists lets the function be called again without loading the DATs twice.
    dats.clear();
    loaded_files.clear();
    if (const char* listed = std::getenv("KFL14_DAT")) {
        const std::string list = listed;
        // The bound is inclusive and each step goes one past the colon, so the loop ends after the
        // last piece, when from is the size plus one. "a.dat::b.dat" gives three pieces, and the
        // empty middle one is skipped. An empty variable loads nothing.
        for (size_t from = 0; from <= list.size();) {
            size_t to = list.find(':', from);
            if (to == std::string::npos) to = list.size();
            const std::string path = list.substr(from, to - from);
            if (!path.empty() && !load(path.c_str(), "KFL14_DAT")) return false;
            from = to + 1;
        }
    }
    for (const char* path : dat_options)
        if (!load(path, "--dat")) return false;
    return true;
}

bool dump_reports() { return report_path != nullptr; }

// A backup and its report are put in place together (files_hold_placing):
// on every way out either both are, or neither, and the older pair stays.
uint8_t dump_finish(uint8_t status, const dump_run& run)
{
    // A failed command, or one that leaves nothing to check, may still have a file held back; it
    // is dropped here so that the older one stays in place.
    if (run.kind == dump_kind::none || status != 0 || run.file_name == nullptr) {
        files_drop_held();
        return status;
    }
    bool whole = true;
    status = finish_dump(status, run, whole);
    // Only a failed reading or report drops the backup. One that matches no good entry is still
    // placed, and the caller gets no_good_match as its status.
    if (!whole) {
        files_drop_held();
    } else if (!files_place_held()) {
        std::fprintf(stderr,
                     "kfl14: cannot put %s and its report in place: %s: check the folder's permissions\n",
                     run.file_name, std::strerror(file_failure()));
        // This replaces even no_good_match, because the files never reached their place.
        status = 1;
    }
    return status;
}

// whole: false when the file could not be read back or the report not
// written.
uint8_t finish_dump(uint8_t status, const dump_run& run, bool& whole)
{
    const char* const path = run.file_name;
    std::vector<uint8_t> bytes;
    bool unread = false;
    if (!read_back(path, bytes, unread)) {
        if (!unread) {
            whole = false;
            return 1;
        }
        std::fprintf(
            stderr,
            "kfl14: %s is not a regular file (a FIFO or a device), so its bytes are not read again to "
            "hash them%s: write the dump into a file to have it hashed\n",
            path, dats.empty() ? "" : " or look them up");
        // With DATs in use a file that cannot be looked up must not pass as a good match, so the
        // status says so. The flag whole stays true, as this is no failure to read.
        return dats.empty() ? status : no_good_match;
    }

    // A save ends here, before any DAT or ROM header is considered, so its status stays as it was
    // unless the report fails.
    if (run.kind == dump_kind::save) {
        const Span save{bytes.size(), digests_of(bytes.data(), bytes.size()), {}, false};
        tell_hashes(run, save);
        if (report_path != nullptr) {
            std::string error;
            if (!write_report(report_path, save_report_text(run, save), error)) {
                std::fprintf(stderr, "kfl14: %s\n", error.c_str());
                if (status == 0) status = 1;
                whole = false;
            }
        }
        return status;
    }

    const HeaderFacts whole_header = header_facts(bytes.data(), bytes.size());
    std::vector<Span> spans;
    spans.push_back({bytes.size(), digests_of(bytes.data(), bytes.size()), {}, false});
    const uint64_t announced = whole_header.present ? announced_size(whole_header.rom_size) : 0;
    // A second span is needed only when the announced size is smaller than the chip's: a
    // 4194304-byte file whose header announces 1048576 bytes is hashed whole and over its first
    // 1048576. With equal sizes the two spans would be the same.
    const bool part = run.kind == dump_kind::whole_chip && announced != 0 && announced < bytes.size();
    if (part)
        spans.push_back({announced, digests_of(bytes.data(), static_cast<size_t>(announced)), {}, true});
    // The header's global checksum is the game's: over the part it announces.
    const HeaderFacts header =
        part ? header_facts(bytes.data(), static_cast<size_t>(announced)) : whole_header;

    // One good span is enough for the exit status: a whole chip that matches nothing still keeps
    // status 0 when its announced part is good.
    bool good = false;
    // Used only to quiet a span without a match when the other one found an entry. If neither did,
    // both get their verdict line.
    bool any_entry = false;
    for (Span& span : spans) {
        tell_hashes(run, span);
        if (dats.empty()) continue;
        span.match = match_dump(dats, span.digests);
        good = good || span.match.verdict == Verdict::good;
        any_entry = any_entry || span.match.verdict != Verdict::no_match;
    }
    // Of a whole flash chip the DATs know only the game, so the whole goes
    // without a verdict when the announced part found an entry.
    for (const Span& span : spans)
        if (!dats.empty() && !(span.match.verdict == Verdict::no_match && any_entry && part))
            tell_verdict(run, span, header);

    if (!dats.empty() && !good) status = no_good_match;
    std::string renamed;
    if (run.rename_to_entry && dats.empty())
        std::fprintf(stderr,
                     "kfl14: %s keeps its name: --name-from-dat takes the name from a DAT: name one with "
                     "--dat\n",
                     path);
    if (run.rename_to_entry && !dats.empty()) {
        // Only a match of the whole file earns the name, since the entry's name on a file with
        // more bytes than the entry would mislead.
        if (spans.front().match.verdict == Verdict::good)
            rename_to_entry(path, spans.front().match, renamed);
        else if (good)
            std::fprintf(stderr,
                         "kfl14: %s keeps its name: only its first %" PRIu64
                         " bytes match the entry, and the file holds the whole chip\n",
                         path, spans.back().size);
        else
            std::fprintf(stderr, "kfl14: %s keeps its name: it is no good dump of a DAT entry\n", path);
    }
    if (report_path != nullptr) {
        std::string error;
        // The report gets a copy of the run with the new path. It borrows the characters of
        // renamed, which therefore has to outlive it.
        dump_run named = run;
        if (!renamed.empty()) named.file_name = renamed.c_str();
        if (!write_report(report_path, report_text(named, spans, header), error)) {
            std::fprintf(stderr, "kfl14: %s\n", error.c_str());
            // A status already set to no_good_match is kept; the failure still reaches dump_finish
            // through whole.
            if (status == 0) status = 1;
            whole = false;
        }
    }
    return status;
}

void dump_reset()
{
    dat_options.clear();
    report_path = nullptr;
    report_json = -1;
    dats.clear();
    loaded_files.clear();
}
