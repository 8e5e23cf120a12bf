/*
 * Probes, before any transfer, whether the command's target file and its dump report can be
 * created, and folds the results into one exit status.
 */
#include "app/output_targets.h"

#include <cstdio>

#include "app/commands.h"
#include "app/feature_options.h"
#include "app/options.h"
#include "common/state.h"
#include "dump/dump_check.h"
#include "process/files.h"
#include "rom/file_reasons.h"

namespace {

bool can_create(const char* path)
{
    if (file_can_create(path)) return true;
    std::fflush(stdout);
    tell_cannot_create(path, file_failure());
    return false;
}

}  // namespace

uint8_t check_output_targets(const command_line& line)
{
    if (line.status != 0) return 0;
    const command& row = *line.selected;
    uint8_t status = 0;
    if (row.writes != nullptr && line.file_name != nullptr && !can_create(line.file_name)) status = 0xFF;
    const char* report = dump_report_path();
    // A write of what changed is reported as a verify is.
    const bool reported = row.dumps != dump_kind::none || (row.code == cmd_write && features.changed_only);
    // The probe stands before the status test so that a bad report is still told after a bad
    // target, while 0xFF is kept over 1.
    if (reported && report != nullptr && !can_create(report) && status == 0) status = 1;
    return status;
}
