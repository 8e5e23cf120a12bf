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
    // Closes the file; the object is not used again.
    virtual void close() = 0;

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
    virtual File* open_read(const char* path) = 0;
    // Mode "w+b": path created, or emptied when it exists, for reading and
    // writing.
    virtual File* create(const char* path) = 0;
};

// The reason a look-up gives for a path that is neither a regular file nor
// a directory; no errno value says it.
inline constexpr int not_regular_file = -1;

// The kernel's file system.
Files& kernel_files();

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
void file_close(File* file);

// Why the last file_stat, file_open, file_read or file_write that failed
// did: an errno value, EISDIR or not_regular_file from a look-up, and 0 for
// a read that met the end of the file before the block was whole.
int file_failure();
