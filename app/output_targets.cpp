#include "app/output_targets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/commands.h"
#include "app/options.h"
#include "common/state.h"
#include "dump/dump_check.h"
#include "process/files.h"

namespace {

// The end of the line for the reason a create would fail with.
const char* what_to_do(int reason)
{
    switch (reason) {
    case EISDIR: return "it is a directory: name a file in it";
    case ENOENT:
        return "its folder does not exist: create the folder, or name a file in a folder that exists";
    case ENOTDIR: return "a part of its path is not a folder: name a file in a folder that exists";
    default: break;
    }
    if (const char* refusal = file_refusal_text(reason)) return refusal;
    return nullptr;
}

bool check_target(const char* what, const char* path)
{
    if (file_can_create(path)) return true;
    const int reason = file_failure();
    std::fflush(stdout);
    if (const char* text = what_to_do(reason))
        std::fprintf(stderr, "kfl14: cannot write %s %s: %s; the card was not touched\n", what, path, text);
    else
        std::fprintf(stderr,
                     "kfl14: cannot write %s %s: %s: name a file in a folder that exists and that you may "
                     "write to; the card was not touched\n",
                     what, path, std::strerror(reason));
    return false;
}

}  // namespace

bool check_output_targets(int argc, char** argv)
{
    command_line line{
        .selected = find_command(cmd_write),
        .file_name = nullptr,
        .pocket_camera = 0,
        .sram_bank_num = 0,
    };
    if (argc <= 1 || parse_options(argc, argv, line) != 0) return true;
    const command& row = *line.selected;
    bool fine = true;
    if (row.writes != nullptr && line.file_name != nullptr) fine = check_target(row.writes, line.file_name);
    const char* report = dump_report_path();
    if (row.dumps != dump_kind::none && report != nullptr) fine = check_target("the report", report) && fine;
    return fine;
}
