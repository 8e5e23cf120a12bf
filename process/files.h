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
    // Brings what was written to the disk, before close puts it in place;
    // false when the data may not be there.
    virtual bool flush() { return true; }
    // Closes the file; the object is not used again. A file made by create
    // is put in place under its name now; false when that fails, and the
    // name then keeps what it held.
    virtual bool close() = 0;
    // Closes the file as close does, but a file made by create is dropped:
    // its name keeps what it held before.
    virtual void discard() = 0;
    // Where a file made by create can be read by name before close puts it
    // in place (its temporary file); nullptr where it is written in place.
    virtual const char* pending_path() const { return nullptr; }
    // A file made by create takes the name target instead when it is put in
    // place, and then never replaces a file there; false where it cannot
    // (a file written in place).
    virtual bool retarget(const char* /*target*/) { return false; }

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
    // Mode "rb": an existing file, for reading from its start. Otherwise
    // errno says why it cannot be: the system's reason, or bench_file.
    virtual File* open_to_read(const char* path) = 0;
    // Mode "w+b": an empty file, for reading and writing, that replaces
    // path when it is closed. Until then path keeps what it held (a
    // regular file); where it is not a regular file (a FIFO, a device) it
    // is opened itself for writing, and then writes reach it at once.
    // Otherwise errno says why it cannot be: the system's reason, or one
    // of kfl14's own below, each found before anything is written.
    virtual File* create(const char* path) = 0;
    // Whether create(path) would be given its file, found without making
    // anything: false with errno as create would set it, EISDIR for a
    // directory, ENOENT for a folder that does not exist, no_temporary_file
    // for a folder that takes no new file.
    virtual bool can_create(const char* path)
    {
        (void)path;
        return true;
    }
    // Gives the file at from the name to, which must not exist: never
    // replaces a file. Otherwise errno says why (EEXIST: to exists).
    virtual bool rename_new(const char* from, const char* to);
};

// The reason a look-up gives for a path that is neither a regular file nor
// a directory; no errno value says it.
inline constexpr int not_regular_file = -1;
// The reason a create gives for a file the run keeps itself (a file of the
// bench it runs on, under any name): writing it would destroy what the run
// reads.
inline constexpr int bench_file = -2;

// The folder takes no new file (a read-only folder or disk): no temporary
// file can be made beside the target, and writing the target in place
// would lose what it held on a failure or a stop. file_refusal_text shows
// the system's reason with it.
inline constexpr int no_temporary_file = -3;
// The target is the file standard output or standard error writes to
// (the same file or the same pipe): the run's messages would be mixed
// into it.
inline constexpr int standard_stream = -4;
// The target is a mount point (a file mounted over the name): no rename
// can replace it.
inline constexpr int mount_point = -5;
// The target belongs to another user in a sticky folder (/tmp): only that
// user, the folder's owner or root may replace it.
inline constexpr int sticky_folder = -6;
// The name is empty.
inline constexpr int no_name = -7;

// For kfl14's own reasons above: what it means and what to do, to end a
// message ("cannot create back.gb: " and this); nullptr for an errno value.
const char* file_refusal_text(int reason);

// Keeps the system's reason behind no_temporary_file, as the file system
// in use gives it, for file_refusal_text.
void file_note_cause(int code);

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
// File::flush, then File::close: false when a file made by "w+b" could
// not be put in place. A stop signal that came before the file is put in
// place drops it; one that comes after waits for the next poll, so that the
// command reports its success first.
bool file_close(File* file);
// Files::can_create on the file system in use: false when the file could
// not be created, file_failure then saying why. Nothing is made.
bool file_can_create(const char* path);
// Files::rename_new on the file system in use.
bool file_rename_new(const char* from, const char* to);
// File::discard: a file made by "w+b" is dropped.
void file_discard(File* file);

// Why the last file_stat, file_open, file_read or file_write that failed
// did: an errno value, EISDIR or not_regular_file from a look-up,
// bench_file from an open, kfl14's other own reasons (above) from a create,
// and 0 for a read that met the end of the file before the block was
// whole.
int file_failure();

// Files that belong together (a backup and its report): while holding is
// on, file_close of a file made by "w+b" brings its data to the disk but
// does not put it in place; the file stays open, and a stop drops it as it
// drops any file not yet in place. files_place_held then puts every held
// file in place, one right after the other with no poll between them, so
// that a stop signal finds either none of them in place or all;
// files_drop_held drops them, and every name keeps what it held. Both end
// the holding.
void files_hold_placing();
// The path to read a held file's data from by the name it was opened
// with: its temporary file; path itself when no file of that name is held.
const char* file_held_data(const char* path);
// False when a file could not be put in place (the files after it are
// then dropped); file_failure says why.
bool files_place_held();
// A held file (opened by the name path) is put in place under the name to
// instead, which must not exist then; false when no such file is held, when
// to exists (file_failure: EEXIST) or the file cannot take another name.
bool file_retarget_held(const char* path, const char* to);
void files_drop_held();

// Drops every file made by "w+b" that is still open: the stop path of a run
// (process/signals.h) calls it, so that an interrupted backup leaves the
// file under its name as it was.
void files_drop_open();
