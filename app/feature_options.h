// The long options of kfl14's own features: the write of what changed, the
// backup's further reads, the report's format, the dump's name from its DAT
// entry and the save RAM part of the diagnosis.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct run_features {
    bool changed_only = false;   // -l: read the cartridge and write what differs
    bool name_from_dat = false;  // -b, -ba: rename a good dump to its DAT entry's name
    bool diagnose_sram = false;  // --diagnose: test the save RAM too, keeping the save
};
extern run_features features;

// Takes "--changed-only", "--reread N" (or "--reread=N"), "--report-format
// json|text" (or "=..."), "--name-from-dat" and "--diagnose-sram" out of argv
// and lowers argc, as take_dump_options does; until apply_feature_options
// only changed_only is set, as asked. False after one line on standard
// error when a value is not one the option takes (the run ends with code 2).
bool take_feature_options(int& argc, char** argv);

// Once the other long options are taken out too: sets features and the
// further reads for the command the line names. An option that does not
// apply to it is left unused, with one line on standard error.
void apply_feature_options(int argc, char** argv);

// The report's facts of the features the command used: how much a write
// of what changed wrote, which banks a backup read again and how they went.
std::vector<std::pair<std::string, std::string>> feature_facts(uint8_t code);

// Back to no feature asked for (tests).
void reset_features();
