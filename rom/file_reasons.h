// The reasons behind a failed file operation: one line on standard error,
// "kfl14: ", which file, what the system or the size rule said, and what to
// do. Each follows the command's own message on standard output.
#pragma once

#include <cstddef>
#include <cstdint>

// After "file not found!": no file name, no such file, a directory, or a
// file that is not a regular one.
void tell_not_found();
// That path cannot be created for writing, failure (file_failure) saying
// why: what it means and what to do.
void tell_cannot_create(const char* path, int failure);
// After "open error !!!"; writing: the file was to be created.
void tell_open_failure(bool writing);
// After "read error!!!": a block of size bytes came up short.
void tell_read_failure(size_t size);
// After the message of a failed write ("write file error", "Backup
// Error!!!"): only when a block written since the last call came up short.
void tell_write_failure();
// A write that came up short, for tell_write_failure.
void note_write_failure();
// The size the last look-up found, before it is clipped to filesize's 32
// bits, for the size messages.
void note_found_size(uint64_t size);
uint64_t found_size();
// After an image's "filesize error!": the rule the size broke and the
// limit.
void tell_image_size();
