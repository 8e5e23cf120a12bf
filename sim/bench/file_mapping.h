// A storage file of a bench (rom.bin, sram.bin) mapped shared, so that the
// machine reads and writes the file itself and a run can be watched in it.
//
// A page of a shared mapping that the file cannot supply ends the process
// with SIGBUS at the access: a page beyond the file's end, or a hole of a
// sparse file on a disk with no room left to fill it. So the file is
// checked to be a regular file of exactly the mapped size, and its blocks
// are allocated before it is mapped; the bench's lock keeps other runs out,
// and kfl14 refuses to write a file of the bench it runs on, so no run can
// shorten the file under the mapping.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

namespace sim {

class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Maps the file, which must hold exactly size bytes, as the config key
    // `key` says. On failure error says what is wrong and how to fix it.
    bool map(const std::string& path, uint32_t size, const char* key, std::string& error);
    void unmap();
    std::span<uint8_t> bytes() { return {data_, size_}; }
    // True when device and inode are those of the mapped file.
    bool is(dev_t device, ino_t inode) const { return mapped_ && device == device_ && inode == inode_; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace sim
