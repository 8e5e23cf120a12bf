/*
 * Handles the feature options in two steps, because whether one applies depends on a command that
 * is known only later. take_feature_options pulls the words out of argv and notes what was asked;
 * apply_feature_options holds that against the selected command and sets features and reread_limit
 * for the routines to read. After the command, feature_facts turns the counts left in
 * changed_write and reread_banks into key and value pairs for the report. The steps must run in
 * that order.
 */
#include "app/feature_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/commands.h"
#include "app/options.h"
#include "common/state.h"
#include "dump/dump_check.h"
#include "rom/changed_write.h"
#include "rom/reread.h"

run_features features;

namespace {

// Accepts plain decimal digits from 1 to reread_most and leaves count alone otherwise. The first
// character is tested because strtoul would also take leading spaces or a sign; "4x" fails on the
// character left over, and a number too large for strtoul comes back as its maximum and fails the
// range.
bool read_count(const char* text, unsigned& count)
{
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value < 1 || value > reread_most) return false;
    count = static_cast<unsigned>(value);
    return true;
}

bool is_backup(uint8_t code) { return code == cmd_backup || code == cmd_backup_all; }

void not_applied(const char* option, const char* commands)
{
    std::fprintf(stderr, "kfl14: %s applies to %s: this command is run without it\n", option, commands);
}

}  // namespace

namespace {

// What the line asked for, until the command is known.
unsigned asked_reread = 0;
bool asked_name_from_dat = false;
bool asked_diagnose_sram = false;

}  // namespace

bool take_feature_options(int& argc, char** argv)
{
    const char* format = nullptr;
    const bool taken = take_options(argc, argv, [&](int n) {
        int words = 1;
        const char* value = nullptr;
        if (std::strcmp(argv[n], "--changed-only") == 0) {
            features.changed_only = true;
        } else if (std::strcmp(argv[n], "--name-from-dat") == 0) {
            asked_name_from_dat = true;
        } else if (std::strcmp(argv[n], "--diagnose-sram") == 0) {
            asked_diagnose_sram = true;
        } else if ((value = option_value("--reread", n, argc, argv, words)) != nullptr) {
            if (!read_count(value, asked_reread)) {
                std::fprintf(stderr,
                             "kfl14: --reread %s: give the count of further reads of an unsteady bank, "
                             "1 to %u, as in --reread 4\n",
                             value, unsigned{reread_most});
                // The negative count marks a bad value and makes the whole call return false,
                // while 0 below leaves a word that is not one of these options in argv.
                return -1;
            }
        } else if ((value = option_value("--report-format", n, argc, argv, words)) != nullptr) {
            if (std::strcmp(value, "json") != 0 && std::strcmp(value, "text") != 0) {
                std::fprintf(stderr, "kfl14: --report-format %s: give json or text\n", value);
                return -1;
            }
            format = value;
        } else {
            return 0;
        }
        return words;
    });
    if (!taken) return false;
    // Applied only once every word has been accepted. A repeated --report-format overwrites
    // format, so the last one handled counts, and without the option the report's format is not
    // touched.
    if (format != nullptr) dump_use_report_format(std::strcmp(format, "json") == 0);
    return true;
}

void apply_feature_options(const command_line& line)
{
    const uint8_t named = line.status == 0 ? line.selected->code : 0;
    const bool changed_only = features.changed_only;
    // Cleared before the early return, so that a line without a valid command leaves no write
    // option set; the value asked for lives on in the local copy.
    features.changed_only = false;
    if (named == 0) return;  // the usage text follows
    if (changed_only && named != cmd_write) not_applied("--changed-only", "-l (and a file alone)");
    if (asked_reread != 0 && !is_backup(named)) not_applied("--reread", "-b and -ba");
    if (asked_name_from_dat && !is_backup(named)) not_applied("--name-from-dat", "-b and -ba");
    if (asked_diagnose_sram && named != cmd_diagnose) not_applied("--diagnose-sram", "--diagnose");
    features.changed_only = changed_only && named == cmd_write;
    features.name_from_dat = asked_name_from_dat && is_backup(named);
    features.diagnose_sram = asked_diagnose_sram && named == cmd_diagnose;
    // The cast keeps the value, since read_count let nothing above reread_most through. 0 means no
    // further reads, which is also what other commands get.
    reread_limit = is_backup(named) ? static_cast<uint8_t>(asked_reread) : 0;
}

std::vector<std::pair<std::string, std::string>> feature_facts(uint8_t code)
{
    std::vector<std::pair<std::string, std::string>> facts;
    const auto add = [&facts](const char* key, std::string value) {
        facts.emplace_back(key, std::move(value));
    };
    if (code == cmd_write && features.changed_only) {
        const changed_write_counts& c = changed_write;
        add("changed-only", "yes");
        add("banks-compared", std::to_string(c.banks));
        add("banks-changed", std::to_string(c.banks_changed));
        add("banks-written", std::to_string(c.banks_written));
        // A sector count other than 0 marks a chip erased by sectors: 3 erased out of 16 gives "3
        // of 16". Otherwise the write went by pages, and their number is reported.
        if (c.sectors != 0)
            add("sectors-erased", std::to_string(c.sectors_erased) + " of " + std::to_string(c.sectors));
        else
            add("pages-written", std::to_string(c.pages_written));
        add("bytes-written", std::to_string(c.bytes_written));
    }
    if (is_backup(code) && reread_limit != 0) {
        add("reread", std::to_string(reread_limit));
        std::string settled;
        std::string unstable;
        for (unsigned n = 0; n < reread_bank_count; n++) {
            const reread_bank& r = reread_banks[n];
            char lines[32];
            data_line_names(r.flipped_bits, lines, sizeof lines);
            char text[256];
            int used = std::snprintf(text, sizeof text, "0x%02x (%u reads, %u bytes:", r.bank, r.reads + 0u,
                                     r.bytes + 0u);
            // At most eight addresses are printed, and " and more" stands for the rest. An entry
            // for bank 3 begins "0x03 (5 reads, 2 bytes: 0x0c010 0x0c011". Since snprintf returns
            // the length it wanted, used is compared with the buffer's size before each further
            // piece.
            const unsigned listed = r.bytes < 8 ? r.bytes : 8;
            for (unsigned a = 0; a < listed && used < static_cast<int>(sizeof text); a++)
                used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), " 0x%05x",
                                      r.addresses[a]);
            if (used < static_cast<int>(sizeof text))
                std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%s, data bits %s)",
                              r.bytes > listed ? " and more" : "", lines);
            std::string& list = r.agreed ? settled : unstable;
            if (!list.empty()) list += "; ";
            list += text;
        }
        add("banks-settled-by-rereading", settled.empty() ? "none" : settled);
        add("banks-unstable", unstable.empty() ? "none" : unstable);
    }
    return facts;
}

// The counts in changed_write and reread_banks stay as they are, but feature_facts reports neither
// while changed_only is false and reread_limit is 0.
void reset_features()
{
    features = {};
    reread_limit = 0;
    asked_reread = 0;
    asked_name_from_dat = false;
    asked_diagnose_sram = false;
}
