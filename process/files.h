// The files the commands read and write. The file system is an interface:
// the kernel's in a run, one of their own in tests (files that vanish,
// shrink or grow under a command, a disk that fills, a read that fails).
#pragma once

#include <cstddef>
#include <cstdint>

// One open file, read or written from where the last operation ended.
class File {
public:
    // Moves up to size bytes into buffer: fewer only at the end of the file
    // or on an error.
    virtual size_t read(void* buffer, size_t size) = 0;
    // Moves size bytes from buffer into the file itself, none held back in a
    // buffer of the process: fewer when the disk is full or on an error.
    virtual size_t write(const void* buffer, size_t size) = 0;
    // Closes the file; the object is not used again. A file made by create
    // is put in place under its name now; false when that fails, and the
    // name then keeps what it held.
    virtual bool close() = 0;
    // Closes the file as close does, but a file made by create is dropped:
    // its name keeps what it held before.
    virtual void discard() = 0;

protected:
    ~File() = default;
};

class Files {
public:
    virtual ~Files() = default;
    // True when path names a regular file (symbolic links followed); size
    // is then its size in bytes. Otherwise errno says why: the system's
    // reason, EISDIR for a directory, not_regular_file for a FIFO, a device
    // or a socket.
    virtual bool stat(const char* path, uint64_t& size) = 0;
    // Mode "rb": an existing file, for reading from its start.
    virtual File* open_to_read(const char* path) = 0;
    // Mode "w+b": an empty file, for reading and writing, that replaces
    // path when it is closed. Until then path keeps what it held (a
    // regular file); where it is not a regular file (a FIFO, a device) it
    // is opened itself and emptied, and then writes reach it at once.
    // Otherwise errno says why it cannot be: the system's reason, or
    // bench_file.
    virtual File* create(const char* path) = 0;
};

// The reason a look-up gives for a path that is neither a regular file nor
// a directory; no errno value says it.
inline constexpr int not_regular_file = -1;
// The reason a create gives for a file the run keeps itself (a file of the
// bench it runs on, under any name): writing it would destroy what the run
// reads.
inline constexpr int bench_file = -2;

// Installs a file system owned by the caller (tests); nullptr returns to the
// kernel's.
void files_use(Files* files);

// The operations of the commands, on the file system in use. A stop signal
// that arrives during one is acted on when it returns.
bool file_stat(const char* path, uint64_t& size);
// mode is "rb" or "w+b"; nullptr when the file cannot be opened.
File* file_open(const char* path, const char* mode);
size_t file_read(File* file, void* buffer, size_t size);
size_t file_write(File* file, const void* buffer, size_t size);
// File::close: false when a file made by "w+b" could not be put in place.
bool file_close(File* file);
// File::discard: a file made by "w+b" is dropped.
void file_discard(File* file);

// Why the last file_stat, file_open, file_read or file_write that failed
// did: an errno value, EISDIR or not_regular_file from a look-up,
// bench_file from a create, and 0 for a read that met the end of the file
// before the block was whole.
int file_failure();

// Drops every file made by "w+b" that is still open: the stop path of a run
// (process/signals.h) calls it, so that an interrupted backup leaves the
// file under its name as it was.
void files_drop_open();
