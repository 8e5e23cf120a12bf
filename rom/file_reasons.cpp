/*
 * Turns the reason for a failed look-up, open, read, write or size check into a line on standard
 * error that says what to do. The reason is fetched from file_failure at the time of the call,
 * except in tell_cannot_create, which is handed it. Two facts are kept between calls: that a write
 * came up short, noted by note_write_failure and used up by tell_write_failure, and the 64-bit
 * size of the last look-up, which tell_image_size judges again to say which part of the size rule
 * was broken.
 */
#include "rom/file_reasons.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/state.h"
#include "flash/flash_chip.h"
#include "process/files.h"

namespace {

// The same 0x8000 that open_rom_image tests; the two must stay equal, or the message would name a
// rule other than the one that refused the file.
constexpr uint32_t block_bytes = 0x8000;
bool write_failed = false;
uint64_t looked_up_size = 0;

void tell_no_file_name()
{
    // A null pointer given to %s is undefined, so a fixed example stands in while command_example
    // is null.
    std::fprintf(stderr, "kfl14: no file name was given: name the file after the option, as in %s\n",
                 command_example != nullptr ? command_example : "kfl14 -v game.gb");
}

}  // namespace

void tell_not_found()
{
    // look_up_file comes here for a null name without having called file_stat, so file_failure
    // would not be about this case.
    if (file_name == nullptr) {
        tell_no_file_name();
        return;
    }
    // The reason picks the advice: ENOENT and ENOTDIR point to the spelling of the path, while
    // what is left, such as EACCES, points to the permissions on the way.
    const int reason = file_failure();
    if (reason == EISDIR)
        std::fprintf(stderr, "kfl14: %s is a directory: name a file\n", file_name);
    else if (reason == not_regular_file)
        std::fprintf(
            stderr,
            "kfl14: %s is not a regular file (a FIFO, a device or a socket), which has no size to check: "
            "copy it into a file and name that\n",
            file_name);
    else if (reason == ENOENT || reason == ENOTDIR)
        std::fprintf(stderr, "kfl14: %s: %s: check the name and the folder\n", file_name,
                     std::strerror(reason));
    else
        std::fprintf(stderr, "kfl14: %s: %s: check the folders on its way and their permissions\n", file_name,
                     std::strerror(reason));
}

void tell_cannot_create(const char* path, int failure)
{
    // bench_file, no_name and the refusals have texts of their own and are tested first; what
    // falls through is taken as an errno value for strerror.
    if (failure == bench_file) {
        std::fprintf(stderr,
                     "kfl14: %s is a file of the bench this run is on: writing it would destroy the bench; "
                     "name a file outside it\n",
                     path);
    } else if (failure == no_name) {
        std::fprintf(stderr, "kfl14: the file name is empty: name a file, as in kfl14 -b back.gb\n");
    } else if (const char* refusal = file_refusal_text(failure)) {
        std::fprintf(stderr, "kfl14: cannot create %s: %s\n", path, refusal);
    } else {
        std::fprintf(stderr,
                     "kfl14: cannot create %s: %s: name a file in a folder that exists and that you may "
                     "write to\n",
                     path, std::strerror(failure));
    }
}

void tell_open_failure(bool writing)
{
    // open_file reports a missing name as an open failure without calling file_open, so null is
    // caught before file_failure is asked and before the name is printed.
    if (file_name == nullptr) {
        tell_no_file_name();
        return;
    }
    const int failure = file_failure();
    if (writing) {
        tell_cannot_create(file_name, failure);
        return;
    }
    if (failure == bench_file) {
        std::fprintf(stderr,
                     "kfl14: %s is a file of the bench this run is on, which the command changes as it reads "
                     "it: copy it outside the bench and name the copy\n",
                     file_name);
        return;
    }
    if (failure == no_name) {
        std::fprintf(stderr, "kfl14: the file name is empty: name a file, as in kfl14 -b back.gb\n");
        return;
    }
    if (const char* refusal = file_refusal_text(failure)) {
        std::fprintf(stderr, "kfl14: cannot create %s: %s\n", file_name, refusal);
        return;
    }
    std::fprintf(stderr, "kfl14: cannot open %s for reading: %s: check its permissions\n", file_name,
                 std::strerror(failure));
}

void tell_read_failure(size_t size)
{
    if (file_name == nullptr) return;
    const int reason = file_failure();
    // A reason of 0 means the read gave fewer bytes than asked without a system error.
    // open_rom_image lets in whole 32 KB blocks alone, so when read_16k_file asks for 16384 bytes
    // of such an image and gets 10000, the file has become shorter since the look-up.
    if (reason == 0)
        std::fprintf(stderr,
                     "kfl14: %s ended before a %zu-byte block was read whole: it changed while it was read; "
                     "let no other program change it and run again\n",
                     file_name, size);
    else
        std::fprintf(stderr,
                     "kfl14: cannot read %s: %s: check the disk, or copy the file elsewhere and run again\n",
                     file_name, std::strerror(reason));
}

// write_file_xxk calls this for a short block and close_file for a failed close, so an error that
// shows up only on closing is told as well.
void note_write_failure() { write_failed = true; }

void tell_write_failure()
{
    // The flag keeps this quiet after a failure message that no short write caused, when
    // file_failure could be about something else.
    if (!write_failed || file_name == nullptr) return;
    write_failed = false;
    const int reason = file_failure();
    // strerror(0) would read as success, so a short write without a system error gets its own
    // words and, below, the same advice as a full disk or quota.
    const char* cause = reason == 0 ? "the write came up short" : std::strerror(reason);
    if (reason == 0 || reason == ENOSPC || reason == EDQUOT)
        std::fprintf(stderr,
                     "kfl14: cannot write %s: %s: free space on its disk, or name a file on another one\n",
                     file_name, cause);
    else if (reason == EFBIG)
        std::fprintf(stderr,
                     "kfl14: cannot write %s: %s: the file-size limit (ulimit -f) or the file system's is "
                     "reached; raise it, or name a file on another disk\n",
                     file_name, cause);
    else if (reason == EIO)
        std::fprintf(stderr, "kfl14: cannot write %s: %s: check the disk, or name a file on another one\n",
                     file_name, cause);
    else
        std::fprintf(stderr,
                     "kfl14: cannot write %s: %s: it does not take the file; check what the name is now, "
                     "or name a regular file in a folder you may write to\n",
                     file_name, cause);
}

void note_found_size(uint64_t size) { looked_up_size = size; }

uint64_t found_size() { return looked_up_size; }

void tell_image_size()
{
    // The 64-bit size is judged, not filesize, which look_up_file clips. A 5 GiB file has filesize
    // 0xFFFFFFFF, which open_rom_image refuses for its low 15 bits; here 5368709120 is a whole
    // number of blocks, so the message says it is too large.
    const uint64_t size = looked_up_size;
    const unsigned long long bytes = size;
    // The order matters: 16384 bytes fail both of the first two tests and are told as too small,
    // while 40000 pass the first and leave 40000 - 32768 = 7232 in the second. The last branch
    // tests nothing: it relies on the caller having refused the size.
    if (size < block_bytes)
        std::fprintf(stderr,
                     "kfl14: %s holds %llu bytes, less than the %u of the smallest image: give a whole ROM "
                     "image\n",
                     file_name, bytes, block_bytes);
    else if (size % block_bytes != 0)
        std::fprintf(stderr,
                     "kfl14: %s holds %llu bytes, not a whole number of %u-byte blocks: give a whole ROM "
                     "image\n",
                     file_name, bytes, block_bytes);
    else {
        // Whose limit maxfilesize is: the chip found's, else kfl14's own.
        char limit[48] = "kfl14 takes in an image";
        // limit ends the sentence printed below, after the byte count. snprintf cuts a long chip
        // name to fit the 48 bytes and still closes the text with a zero.
        if (const flash_chip* chip = found_chip())
            std::snprintf(limit, sizeof limit, "the %s chip holds", chip->name);
        std::fprintf(stderr, "kfl14: %s holds %llu bytes, more than the %lu bytes %s: give a smaller image\n",
                     file_name, bytes, static_cast<unsigned long>(maxfilesize), limit);
    }
}
