#include "process/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/poll.h"
#include "process/kernel_files.h"

namespace {

Files* in_use = nullptr;
// Written on failure only: a later success leaves the old reason, so it means something only right
// after an operation that failed.
int failure = 0;
int cause = 0;

// The files made by "w+b" and not yet closed: the commands keep one open at
// a time.
File* created[4] = {};

// The files held back from their place (files_hold_placing), each still
// remembered in created, with the name it was opened by.
bool holding = false;
struct Held {
    File* file;
    std::string path;
};
std::vector<Held> held;
// The name of each created file, for a close while holding.
std::string created_path[4];

Files& files() { return in_use ? *in_use : kernel_files(); }

void forget(File* file)
{
    for (File*& slot : created)
        if (slot == file) slot = nullptr;
}

void remember(File* file, const char* path)
{
    for (size_t n = 0; n < std::size(created); n++)
        if (created[n] == nullptr) {
            created[n] = file;
            created_path[n] = path;
            return;
        }
}

// The name a file made by "w+b" was opened with; nullptr for a file opened
// to read.
const char* path_of(File* file)
{
    for (size_t n = 0; n < std::size(created); n++)
        if (created[n] == file) return created_path[n].c_str();
    return nullptr;
}

}  // namespace

void files_use(Files* files) { in_use = files; }

// renameat2 with RENAME_NOREPLACE refuses an existing target in one step;
// a file system without it gets a hard link, which refuses one too, and
// the old name's removal.
bool Files::rename_new(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from, to) != 0) return false;
    if (::unlink(from) == 0) return true;
    const int reason = errno;
    ::unlink(to);
    errno = reason;
    return false;
}

bool file_rename_new(const char* from, const char* to)
{
    errno = 0;
    const bool renamed = files().rename_new(from, to);
    if (!renamed) failure = errno;
    platform_poll();
    return renamed;
}

bool file_stat(const char* path, uint64_t& size)
{
    errno = 0;
    const bool found = files().stat(path, size);
    if (!found) failure = errno;
    platform_poll();
    return found;
}

File* file_open(const char* path, const char* mode)
{
    File* file = nullptr;
    errno = 0;
    if (std::strcmp(mode, "rb") == 0) {
        file = files().open_to_read(path);
    } else if (std::strcmp(mode, "w+b") == 0) {
        file = files().create(path);
        if (file) remember(file, path);
    }
    if (file == nullptr) failure = errno;
    platform_poll();
    return file;
}

bool file_can_create(const char* path)
{
    errno = 0;
    const bool can = files().can_create(path);
    if (!can) failure = errno;
    platform_poll();
    return can;
}

size_t file_read(File* file, void* buffer, size_t size)
{
    errno = 0;
    const size_t done = file->read(buffer, size);
    // A read of 512 bytes that meets the end of the file after 100 leaves the cleared errno, so
    // failure becomes 0, which tells it from an error.
    if (done != size) failure = errno;
    platform_poll();
    return done;
}

size_t file_write(File* file, const void* buffer, size_t size)
{
    errno = 0;
    const size_t done = file->write(buffer, size);
    if (done != size) failure = errno;
    platform_poll();
    return done;
}

bool file_close(File* file)
{
    errno = 0;
    if (!file->flush()) {
        failure = errno;
        forget(file);
        file->discard();
        platform_poll();
        return false;
    }
    // Still remembered: a stop here drops it.
    platform_poll();
    if (const char* path = path_of(file); holding && path != nullptr) {
        held.push_back({file, path});
        return true;
    }
    forget(file);
    errno = 0;
    const bool placed = file->close();
    if (!placed) failure = errno;
    return placed;
}

void file_discard(File* file)
{
    forget(file);
    file->discard();
    platform_poll();
}

void files_hold_placing() { holding = true; }

const char* file_held_data(const char* path)
{
    for (const Held& h : held)
        if (h.path == path && h.file->pending_path() != nullptr) return h.file->pending_path();
    return path;
}

bool files_place_held()
{
    holding = false;
    // A stop up to here drops them all; from here on none is acted on until
    // every one is in place.
    platform_poll();
    std::vector<Held> placing;
    placing.swap(held);
    bool placed = true;
    for (const Held& h : placing) {
        forget(h.file);
        if (!placed) {
            h.file->discard();
            continue;
        }
        errno = 0;
        placed = h.file->close();
        if (!placed) failure = errno;
    }
    return placed;
}

bool file_retarget_held(const char* path, const char* to)
{
    for (Held& h : held) {
        if (h.path != path || h.file->pending_path() == nullptr) continue;
        // Anything under that name, a folder or a FIFO too, keeps it.
        uint64_t size = 0;
        const bool taken = files().stat(to, size);
        if (taken || errno != ENOENT) {
            failure = taken || errno == EISDIR || errno == not_regular_file ? EEXIST : errno;
            return false;
        }
        if (!h.file->retarget(to)) {
            failure = EXDEV;
            return false;
        }
        h.path = to;
        return true;
    }
    failure = ENOENT;
    return false;
}

void files_drop_held()
{
    holding = false;
    std::vector<Held> dropping;
    dropping.swap(held);
    for (const Held& h : dropping) {
        forget(h.file);
        h.file->discard();
    }
    platform_poll();
}

int file_failure() { return failure; }

void file_note_cause(int code) { cause = code; }

const char* file_refusal_text(int reason)
{
    // Shared between calls: the text returned for no_temporary_file holds until the next call for
    // that reason.
    static char text[400];
    switch (reason) {
    case no_temporary_file:
        std::snprintf(text, sizeof text,
                      "no temporary file can be made in its folder (%s), and a backup is written beside its "
                      "file and renamed over it, so that a failed one leaves the old file whole: make the "
                      "folder writable for you, or name a file in another folder",
                      std::strerror(cause));
        return text;
    case standard_stream:
        return "it is the file that standard output or standard error writes to, and the run's messages "
               "would be mixed into it: send them elsewhere, or name another file";
    case mount_point:
        return "it is a mount point (a file mounted over the name), which no new file can replace: name a "
               "file that is not mounted";
    case sticky_folder:
        return "it belongs to another user in a sticky folder (as /tmp is), where only that user may replace "
               "it: name a file of your own";
    case no_name: return "the name is empty: name a file";
    default: return nullptr;
    }
}

void files_drop_open()
{
    held.clear();
    holding = false;
    for (File*& slot : created) {
        if (slot == nullptr) continue;
        File* file = slot;
        slot = nullptr;
        file->discard();
    }
}
