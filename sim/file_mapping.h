// A storage file of a bench (rom.bin, sram.bin) mapped shared, so that the
// machine reads and writes the file itself.
#pragma once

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

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace sim
