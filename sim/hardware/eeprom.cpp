/*
 * Turns writes of the line byte into the serial protocol of a 16-bit-word EEPROM and keeps the
 * words in the caller's storage. write_lines compares each byte with the one before: a change of
 * chip select opens or ends a command, and a rising clock edge passes one bit to on_rising_edge,
 * which moves phase_ along. Programming waits until chip select falls, when program carries out
 * the job noted in job_. read_lines returns the lines with data out, and its calls also count down
 * the busy time.
 */
#include "sim/hardware/eeprom.h"

#include "sim/hardware/archive.h"

namespace sim {

namespace {

constexpr uint8_t chip_select = 0x80;
constexpr uint8_t clock_line = 0x40;
constexpr uint8_t data_in = 0x02;
constexpr uint8_t word_mask = 0x7F;  // 128 words: the address's first bit is ignored
constexpr uint8_t command_bits = 10;
constexpr uint8_t data_bits = 16;

}  // namespace

uint16_t Eeprom93lc56::word(uint8_t address) const
{
    // The mask folds addresses onto 128 words: 0x85 becomes word 5, bytes 10 and 11. Words beyond
    // a shorter storage read as erased, and put drops writes to them.
    const uint32_t n = 2u * (address & word_mask);
    if (n + 1 >= storage_.size()) return 0xFFFF;
    return static_cast<uint16_t>(storage_[n] << 8 | storage_[n + 1]);
}

void Eeprom93lc56::put(uint8_t address, uint16_t value)
{
    const uint32_t n = 2u * (address & word_mask);
    if (n + 1 >= storage_.size()) return;
    storage_[n] = static_cast<uint8_t>(value >> 8);
    storage_[n + 1] = static_cast<uint8_t>(value & 0xFF);
}

void Eeprom93lc56::write_lines(uint8_t value)
{
    const uint8_t before = lines_;
    lines_ = static_cast<uint8_t>(value & (chip_select | clock_line | data_in));
    if ((lines_ & chip_select) == 0) {
        // Must run before phase_ is reset. A command cut short never reaches ready_to_program, so
        // it changes nothing.
        if ((before & chip_select) != 0 && phase_ == Phase::ready_to_program) program();
        phase_ = Phase::idle;
        data_out_ = true;
        return;
    }
    if ((before & chip_select) == 0) {
        // Chip select raised: data out shows whether programming is done.
        phase_ = Phase::wait_start;
        data_out_ = busy_ == 0;
        // A clock edge in the same write that raises chip select is not counted.
        return;
    }
    if ((before & clock_line) == 0 && (lines_ & clock_line) != 0) on_rising_edge((lines_ & data_in) != 0);
}

void Eeprom93lc56::on_rising_edge(bool bit)
{
    switch (phase_) {
    case Phase::wait_start:
        if (!bit) return;
        phase_ = Phase::command;
        shift_ = 0;
        count_ = 0;
        data_out_ = true;
        return;
    case Phase::command: {
        shift_ = shift_ << 1 | (bit ? 1u : 0u);
        if (++count_ < command_bits) return;
        // Opcode in bits 9-8, address in bits 7-0: 0x105 is opcode 1, a write, to word 5.
        const auto opcode = static_cast<uint8_t>(shift_ >> 8 & 0x03);
        address_ = static_cast<uint8_t>(shift_ & 0xFF);
        // The data phase and the read bit count reuse these two, so they start from zero.
        shift_ = 0;
        count_ = 0;
        switch (opcode) {
        case 0x2:
            phase_ = Phase::read;
            out_ = word(address_);
            data_out_ = false;  // the dummy bit
            return;
        case 0x1:
            job_ = Job::write;
            phase_ = Phase::data;
            return;
        case 0x3:
            job_ = Job::erase;
            phase_ = Phase::ready_to_program;
            return;
        default: break;
        }
        // Opcode 0 has no word address; its top two address bits pick the command, so 0xC0 gives 3
        // and enables writing.
        switch (address_ >> 6 & 0x03) {
        case 0x0: write_enabled_ = false; break;
        case 0x1:
            job_ = Job::write_all;
            phase_ = Phase::data;
            return;
        case 0x2:
            job_ = Job::erase_all;
            phase_ = Phase::ready_to_program;
            return;
        default: write_enabled_ = true; break;
        }
        phase_ = Phase::idle;  // nothing more until chip select falls
        return;
    }
    case Phase::read:
        data_out_ = (out_ & 0x8000) != 0;
        out_ = static_cast<uint16_t>(out_ << 1);
        if (++count_ == data_bits) {
            count_ = 0;
            // A running read wraps from word 127 to word 0.
            address_ = static_cast<uint8_t>((address_ + 1) & word_mask);
            out_ = word(address_);
        }
        return;
    case Phase::data:
        shift_ = shift_ << 1 | (bit ? 1u : 0u);
        if (++count_ == data_bits) phase_ = Phase::ready_to_program;
        return;
    case Phase::idle:
    case Phase::ready_to_program: return;
    }
}

void Eeprom93lc56::program()
{
    const Job job = job_;
    job_ = Job::none;
    // With writing disabled the job is dropped and no busy time starts.
    if (!write_enabled_) return;
    const auto value = static_cast<uint16_t>(shift_ & 0xFFFF);
    switch (job) {
    case Job::write: put(address_, value); break;
    case Job::erase: put(address_, 0xFFFF); break;
    case Job::write_all:
        for (uint8_t a = 0; a <= word_mask; ++a) put(a, value);
        break;
    case Job::erase_all:
        for (uint8_t a = 0; a <= word_mask; ++a) put(a, 0xFFFF);
        break;
    case Job::none: return;
    }
    busy_ = busy_reads;
}

uint8_t Eeprom93lc56::read_lines()
{
    if (phase_ == Phase::wait_start) {
        // After programming, three reads show 0 and the fourth shows 1.
        data_out_ = busy_ == 0;
        if (busy_ != 0) --busy_;
    }
    return static_cast<uint8_t>(lines_ | (data_out_ ? 0x01 : 0x00));
}

// The words are not saved here; they live in the storage given to the constructor.
void Eeprom93lc56::state(Archive& a)
{
    a.number("eeprom.lines", lines_);
    a.flag("eeprom.data_out", data_out_);
    a.choice("eeprom.phase", phase_, Phase::ready_to_program);
    a.choice("eeprom.job", job_, Job::erase_all);
    a.number("eeprom.shift", shift_);
    a.number("eeprom.count", count_);
    a.number("eeprom.address", address_);
    a.number("eeprom.out", out_);
    a.flag("eeprom.write_enabled", write_enabled_);
    a.number("eeprom.busy", busy_);
}

}  // namespace sim
