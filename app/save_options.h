// The long options of the saves as emulators keep them: --mbc2-save and
// --clock (the commands themselves, --backup-save and --restore-save, are
// rows of app/commands.h).
#pragma once

// Takes "--mbc2-save 256|512" and "--clock stored|advance|keep" (or with
// "=") out of argv and lowers argc, setting mbc2_save_256 and
// clock_setting. False, after before_refusal() and then one line on
// standard error, for a value they do not take; one without its value
// stays, a usage error.
bool take_save_options(int& argc, char** argv, void (*before_refusal)());
