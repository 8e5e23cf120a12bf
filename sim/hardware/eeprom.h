// The MBC7's serial EEPROM, a 93LC56 in 16-bit words: 128 words, 256
// bytes, word n at bytes 2n (bits 15-8) and 2n + 1 (bits 7-0) of its
// storage, the order its bits come out in. The cartridge drives its four
// lines through the byte at 0xA080: bit 7 chip select, bit 6 clock, bit 1
// data in; bit 0 reads data out.
//
// As the part's data sheet gives it: with chip select high, the first
// rising clock edge with data in high is the start bit; the next ten rising
// edges bring an opcode (2 bits) and an address (8 bits, the first ignored
// on this size) in, most significant bit first. READ (10) puts a dummy 0 on
// data out after the last address bit, then one data bit per rising edge,
// bit 15 first, and goes on into the next word for as long as the clock
// runs. WRITE (01) and WRAL (00 01) take 16 data bits; ERASE (11) and ERAL
// (00 10) none; the part programs when chip select falls after a whole
// command, and only after EWEN (00 11); EWDS (00 00) disables writing
// again, as power-up leaves it. With chip select high again, data out
// reads 0 while the part is busy programming and 1 when it is done, until
// the next start bit.
#pragma once

#include <cstdint>
#include <span>

namespace sim {

class Archive;

class Eeprom93lc56 {
public:
    static constexpr uint32_t bytes = 256;
    // Reads of the lines that the part stays busy for after it starts
    // programming (a few milliseconds on the part).
    static constexpr uint8_t busy_reads = 3;

    explicit Eeprom93lc56(std::span<uint8_t> storage) : storage_(storage) {}

    void write_lines(uint8_t value);
    uint8_t read_lines();

    // Time passes between two runs: programming has finished.
    void settle() { busy_ = 0; }
    void state(Archive& a);

private:
    enum class Phase : uint8_t { idle, wait_start, command, read, data, ready_to_program };
    enum class Job : uint8_t { none, write, write_all, erase, erase_all };

    uint16_t word(uint8_t address) const;
    void put(uint8_t address, uint16_t value);
    void on_rising_edge(bool data_in);
    void program();

    std::span<uint8_t> storage_;
    uint8_t lines_ = 0;  // the lines as last written: chip select, clock, data in
    bool data_out_ = true;
    Phase phase_ = Phase::idle;
    Job job_ = Job::none;
    uint32_t shift_ = 0;
    uint8_t count_ = 0;
    uint8_t address_ = 0;
    uint16_t out_ = 0;
    bool write_enabled_ = false;
    uint8_t busy_ = 0;
};

}  // namespace sim
