// What a long command learns of its own size as it runs, for what shows
// its time above the commands: a backup by the cartridge's header knows
// how many bytes it moves only once it has read the header. The commands
// call progress_sized; the layer that shows the time installs the watcher.
// Without one installed the calls do nothing.
#pragma once

#include <cstdint>

struct progress_watcher {
    // The command now knows that it moves bytes in all.
    void (*sized)(uint32_t bytes);
};

// Installs watcher (nullptr: none); it is kept, not copied.
void progress_watch(const progress_watcher* watcher);

void progress_sized(uint32_t bytes);
