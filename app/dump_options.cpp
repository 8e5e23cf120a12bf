#include "app/dump_options.h"

#include <cstdio>
#include <cstring>

#include "app/commands.h"
#include "app/feature_options.h"
#include "app/options.h"
#include "common/state.h"
#include "dump/dump_check.h"
#include "process/file_roles.h"
#include "process/files.h"

namespace {

// The role of the command's file.
const char* role_of_file(uint8_t named)
{
    switch (named) {
    case cmd_backup:
    case cmd_backup_all: return "the backup";
    case cmd_load_all_sram:
    case cmd_load_sram_bank:
    case cmd_save_all_sram:
    case cmd_save_sram_bank: return "the save";
    default: return "the image";
    }
}

// The options of the commands that leave a dump, in the order of their
// kinds: "-b, -ba, -v and -c".
const char* dump_options()
{
    static char text[96];
    const command* rows[command_count];
    size_t count = 0;
    for (const dump_kind kind :
         {dump_kind::backup, dump_kind::whole_chip, dump_kind::verify, dump_kind::check, dump_kind::save})
        for (const command& row : commands)
            if (row.dumps == kind) rows[count++] = &row;
    size_t used = 0;
    for (size_t n = 0; n < count && used < sizeof text; ++n) {
        const char* before = n == 0 ? "" : n + 1 == count ? " and " : ", ";
        used += static_cast<size_t>(
            std::snprintf(text + used, sizeof text - used, "%s%s", before, rows[n]->option));
    }
    return text;
}

}  // namespace

void take_dump_options(int& argc, char** argv)
{
    take_options(argc, argv, [&argc, argv](int n) {
        int words = 0;
        if (const char* dat = option_value("--dat", n, argc, argv, words)) {
            dump_use_dat(dat);
            file_role("a DAT (--dat)", dat);
        } else if (const char* report = option_value("--report", n, argc, argv, words)) {
            dump_use_report(report);
            file_role("the report (--report)", report);
        }
        return words;
    });
}

bool dump_files_apart(const command_line& line)
{
    const command* row = line.status == 0 ? line.selected : nullptr;
    file_role(role_of_file(row != nullptr ? row->code : 0), row != nullptr ? line.file_name : nullptr);
    file_roles_of_environment();
    return file_roles_apart();
}

bool load_dump_options(const command_line& line)
{
    const command* row = line.status == 0 ? line.selected : nullptr;
    // A dump or a save and its report take their names together.
    const bool written =
        row != nullptr && (row->dumps == dump_kind::backup || row->dumps == dump_kind::whole_chip ||
                           row->dumps == dump_kind::save);
    if (written && dump_reports()) files_hold_placing();
    if (row != nullptr && row->dumps == dump_kind::save) {
        if (dump_dats_named())
            std::fprintf(
                stderr,
                "kfl14: --dat looks ROM dumps up: a save is not looked up, only hashed (and reported "
                "with --report)\n");
        return true;
    }
    if (row != nullptr && row->dumps != dump_kind::none) return dump_load_dats();
    // A write of what changed reads the image against the cartridge as -v
    // does: with --dat or --report it is checked as -v's file is.
    if (row != nullptr && row->code == cmd_write && features.changed_only && dump_asked())
        return dump_load_dats();
    if (dump_asked() && row != nullptr)
        std::fprintf(stderr, "kfl14: --dat and --report apply to %s: this command is run without them\n",
                     dump_options());
    return true;
}
