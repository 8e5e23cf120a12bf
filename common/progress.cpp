/*
 * Passes progress calls on to the one installed watcher, skipping those whose callback is null.
 */
#include "common/progress.h"

namespace {

// Not owned: the watcher must outlive its installation.
const progress_watcher* watching = nullptr;

}  // namespace

void progress_watch(const progress_watcher* watcher) { watching = watcher; }

void progress_sized(uint32_t bytes)
{
    if (watching != nullptr && watching->sized != nullptr) watching->sized(bytes);
}

void progress_done(uint32_t bytes)
{
    if (watching != nullptr && watching->done != nullptr) watching->done(bytes);
}

void progress_waiting()
{
    if (watching != nullptr && watching->waiting != nullptr) watching->waiting();
}
