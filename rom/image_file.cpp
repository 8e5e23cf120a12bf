// ROM image files on disk: the look-up, the image size rule, the open
// sequence and the block operations between fptr and the start of mix.
#include "rom/image_file.h"

#include <cstdint>
#include <cstdio>

#include "common/state.h"
#include "process/files.h"
#include "rom/file_reasons.h"

namespace {

// Moves exactly size bytes from fptr into mix at offset 0 in one request.
// A short read has failed: the file is closed here, so the caller neither
// closes it again nor uses fptr.
uint8_t read_block(size_t size)
{
    const bool open = fptr != nullptr;
    if (!open || file_read(fptr, mix.buffer, size) != size) {
        std::printf("read error!!!\a\n");
        if (open) tell_read_failure(size);
        close_file();
        return 1;
    }
    return 0;
}

}  // namespace

uint8_t close_file()
{
    if (fptr == nullptr) return 0;
    File* file = fptr;
    fptr = nullptr;
    if (file_close(file)) return 0;
    note_write_failure();
    return 0xFF;
}

void discard_file()
{
    if (fptr == nullptr) return;
    File* file = fptr;
    fptr = nullptr;
    file_discard(file);
}

bool look_up_file()
{
    // Only an ordinary file counts: a directory, a FIFO or a device such as
    // /dev/zero has no size of its own that the size rule could judge.
    uint64_t size = 0;
    if (file_name == nullptr || !file_stat(file_name, size)) {
        std::printf("file not found!\a\n");
        tell_not_found();
        return false;
    }
    note_found_size(size);
    // A size beyond 32 bits must not wrap round into one the size rule
    // would take.
    filesize = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    return true;
}

bool open_file(const char* mode)
{
    fptr = file_name == nullptr ? nullptr : file_open(file_name, mode);
    if (fptr == nullptr) {
        std::printf("open error !!!\a\n");
        tell_open_failure(mode[0] == 'w');
        return false;
    }
    return true;
}

uint8_t open_rom_image(bool show_length)
{
    if (!look_up_file()) return 0xFF;
    if (show_length) std::printf("file length= %ld\n", static_cast<long>(filesize));

    // At least 32 KB, a whole number of 32 KB blocks, and no more than the
    // chip holds.
    if (filesize < 0x8000 || (filesize & 0x7FFF) != 0 || filesize > maxfilesize) {
        std::printf("filesize error!\a\n");
        tell_image_size();
        return 0xFF;
    }
    num_page = static_cast<uint8_t>((filesize >> 15) * 2);

    if (!open_file("rb")) return 0xFF;
    return 0;
}

uint8_t read_8k_file() { return read_block(0x2000); }

uint8_t read_16k_file() { return read_block(0x4000); }

uint8_t read_32k_file()
{
    uint8_t status = read_block(0x8000);
    if (status == 0) std::printf(".");
    return status;
}

int8_t write_file_xxk(uint16_t write_size)
{
    // The block reaches the file itself here (a file keeps no buffer in the
    // process), so a full disk fails this block, not the close after the
    // caller has reported success.
    if (fptr == nullptr || file_write(fptr, mix.buffer, write_size) != write_size) {
        if (fptr != nullptr) note_write_failure();
        discard_file();
        return -1;
    }
    std::printf(".");
    return 0;
}
