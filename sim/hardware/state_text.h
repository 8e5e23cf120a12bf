// The text form of the volatile state of the card and the cartridge: one
// "key value" pair per line. Numbers are written in hexadecimal with a 0x
// prefix, byte blocks as a run of hex digit pairs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class StateWriter {
public:
    explicit StateWriter(std::string& out) : out_(out) {}
    void put(std::string_view key, uint64_t value);
    void put_bytes(std::string_view key, std::span<const uint8_t> bytes);
    void put_bits(std::string_view key, std::span<const bool> bits);

private:
    std::string& out_;
};

// Reads back what a StateWriter wrote. Every get marks its key as used;
// complete() tells whether the text held exactly the keys that were asked
// for, each once, and all of them well formed.
class StateReader {
public:
    explicit StateReader(std::string_view text);

    template <typename T>
    void get(std::string_view key, T& value)
    {
        uint64_t v = 0;
        if (!get_number(key, v, static_cast<uint64_t>(static_cast<T>(~T{})))) return;
        value = static_cast<T>(v);
    }
    void get(std::string_view key, bool& value);
    void get_bytes(std::string_view key, std::span<uint8_t> bytes);
    void get_bits(std::string_view key, std::span<bool> bits);

    // Marks the text as not applicable (for example the state of another
    // kind of cartridge).
    void refuse() { ok_ = false; }

    bool complete() const;

private:
    struct Line {
        std::string key;
        std::string value;
        bool used = false;
    };
    const std::string* find(std::string_view key);
    bool get_number(std::string_view key, uint64_t& value, uint64_t max);

    std::vector<Line> lines_;
    bool ok_ = true;
};

}  // namespace sim
