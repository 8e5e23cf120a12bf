/*
 * Passes each file operation to the installed file system, or to the kernel's when none is
 * installed, and then calls platform_poll. The poll comes after the operation, so a stop request
 * does not cut one short halfway.
 */
#include "platform/files.h"

#include <cstring>

#include "platform/poll.h"

namespace {

Files* in_use = nullptr;

Files& files()
{
    return in_use ? *in_use : kernel_files();
}

}  // namespace

void files_use(Files* files)
{
    in_use = files;
}

bool file_stat(const char* path, uint64_t& size)
{
    const bool found = files().stat(path, size);
    platform_poll();
    return found;
}

File* file_open(const char* path, const char* mode)
{
    File* file = nullptr;
    // Another mode opens nothing and leaves the result null.
    if (std::strcmp(mode, "rb") == 0) file = files().open_read(path);
    else if (std::strcmp(mode, "w+b") == 0) file = files().create(path);
    platform_poll();
    return file;
}

size_t file_read(File* file, void* buffer, size_t size)
{
    const size_t done = file->read(buffer, size);
    platform_poll();
    return done;
}

size_t file_write(File* file, const void* buffer, size_t size)
{
    const size_t done = file->write(buffer, size);
    platform_poll();
    return done;
}

void file_close(File* file)
{
    file->close();
    platform_poll();
}
