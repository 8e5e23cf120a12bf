// How far a long command has come, for what shows its time and progress
// above the commands. The transfers call progress_done as each 16 KB ROM
// bank or 8 KB SRAM bank is read, compared or written (as they print
// their letters), and progress_sized when they learn their size as they
// run: a backup by the cartridge's header knows how many bytes it moves
// only once it has read the header. The chips' polls call progress_waiting
// as they read the status again. The layer that shows the time installs
// the watcher; without one the calls do nothing.
#pragma once

#include <cstdint>

struct progress_watcher {
    // The command now knows that it moves bytes in all.
    void (*sized)(uint32_t bytes);
    // Another bytes of the command's transfers are done.
    void (*done)(uint32_t bytes);
    // The command waits on the chip, which does not tell how far it has
    // come (an erase): once for each poll of its status.
    void (*waiting)();
};

// Installs watcher (nullptr: none); it is kept, not copied.
void progress_watch(const progress_watcher* watcher);

void progress_sized(uint32_t bytes);
void progress_done(uint32_t bytes);
void progress_waiting();
