// Replacing a file whole or not at all: the new content goes into a
// temporary file beside the target, made afresh, brought to the disk, then
// renamed over the target, so that a reader sees the old file or the new
// one and a stop leaves the old one. The callers decide the temporary
// file's name, its permissions and whether an existing target may go.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace fileio {

// Makes the temporary file from name, a path ending in XXXXXX that is
// filled in (mkostemp, close-on-exec): its descriptor, or -1 with errno.
// The caller records name before anything can stop the process between
// this and its record.
int make_temporary(std::string& name);

// Creates the file name for writing, which must not exist (O_EXCL), through
// no symbolic link, with mode: a temporary file of a fixed name for a
// caller that holds a lock on its folder, or a new file. The descriptor,
// or -1 with errno.
int create_exclusive(const std::string& name, mode_t mode);

// The process's file-creation mask, read without changing it.
mode_t current_umask();

// Writes size bytes of data to fd, restarting interrupted and short writes:
// false with errno set (EIO for a write that took nothing).
bool write_all(int fd, const void* data, size_t size);

// Puts the temporary file in target's place: with replace a plain rename;
// without, a rename that fails with EEXIST when target exists (a link and
// an unlink where the file system lacks that rename). False with errno,
// the temporary file then still there.
bool put_in_place(const std::string& temporary, const std::string& target, bool replace);

}  // namespace fileio
