// The files one run names, each in its role (the image, the backup, the
// save, each DAT, the report, the trace, the counters file): no file may
// take two roles, or writing one would destroy the other (a report over
// the backup, a trace that grows the image, a backup over the DAT it is
// then looked up in). Checked before the card is touched.
#pragma once

// Adds path in role ("the backup"); nullptr or "" adds nothing. Roles
// whose name begins with "a DAT" may name one file more than once: such a
// file is loaded once.
void file_role(const char* role, const char* path);
// Adds the trace (KFL14_TRACE), the counters file (KFL14_SIM_COUNTERS) and
// the DATs that KFL14_DAT lists.
void file_roles_of_environment();
// True when every two roles name different files: different files that
// exist (device and inode), or different paths to be (the real path of
// the folder and the name) for a file that does not exist yet. Character
// devices (/dev/null, a terminal) may take any number of roles. Else one
// line on standard error names both roles; false. Forgets the roles.
bool file_roles_apart();
