#include "sram/save_eeprom.h"

#include "link/bus.h"

namespace {

constexpr uint16_t lines_address = 0xA080;
constexpr uint8_t chip_select = 0x80;
constexpr uint8_t clock_line = 0x40;
constexpr uint8_t data_in = 0x02;
constexpr uint8_t data_out = 0x01;
constexpr uint8_t words = 128;
// Opcode (2 bits) and address (8 bits, the first ignored by this size)
// behind the start bit.
constexpr uint16_t op_read = 0x200;
constexpr uint16_t op_write = 0x100;
constexpr uint16_t op_ewen = 0x0C0;
constexpr uint16_t op_ewds = 0x000;
constexpr uint8_t command_bits = 10;
// Reads of data out while a word programs, a few milliseconds on the part:
// far more than that many reads take on any port.
constexpr uint32_t busy_polls = 100000;

// Each bit is put on data in with the clock low, then taken by the part on
// the clock's rising edge.
void send(uint16_t bits, uint8_t count)
{
    for (int n = count - 1; n >= 0; n--) {
        const uint8_t d = ((bits >> n) & 1u) != 0 ? data_in : 0;
        out_byte(static_cast<uint8_t>(chip_select | d));
        out_byte(static_cast<uint8_t>(chip_select | clock_line | d));
    }
}

// Chip select low, then high, then the start bit and the command.
void begin(uint16_t command)
{
    out_byte(0x00);
    out_byte(chip_select);
    send(1, 1);
    send(command, command_bits);
}

uint16_t read_word(uint8_t address)
{
    begin(static_cast<uint16_t>(op_read | address));
    read_byte();  // the dummy 0 the part puts out before the data
    uint16_t value = 0;
    for (int n = 0; n < 16; n++) {
        out_byte(chip_select);
        out_byte(chip_select | clock_line);
        value = static_cast<uint16_t>(value << 1 | (read_byte() & data_out));
    }
    out_byte(0x00);
    return value;
}

// The part programs when chip select falls after the data; with chip
// select high again, data out reads 1 once it is done.
bool write_word(uint8_t address, uint16_t value)
{
    begin(static_cast<uint16_t>(op_write | address));
    send(value, 16);
    out_byte(0x00);
    out_byte(chip_select);
    bool done = false;
    for (uint32_t n = 0; n < busy_polls && !done; n++) done = (read_byte() & data_out) != 0;
    out_byte(0x00);
    return done;
}

void command(uint16_t bits)
{
    begin(bits);
    out_byte(0x00);
}

}  // namespace

void enable_eeprom()
{
    set_sram_bank(0x40);
    set_adr(lines_address);
    out_byte(0x00);
}

void read_eeprom(uint8_t* bytes)
{
    set_adr(lines_address);
    for (uint8_t w = 0; w < words; w++) {
        const uint16_t value = read_word(w);
        bytes[2 * w] = static_cast<uint8_t>(value >> 8);
        bytes[2 * w + 1] = static_cast<uint8_t>(value & 0xFF);
    }
}

bool write_eeprom(const uint8_t* bytes, const uint8_t* held)
{
    set_adr(lines_address);
    command(op_ewen);
    bool ok = true;
    for (uint8_t w = 0; w < words && ok; w++) {
        if (bytes[2 * w] == held[2 * w] && bytes[2 * w + 1] == held[2 * w + 1]) continue;
        ok = write_word(w, static_cast<uint16_t>(bytes[2 * w] << 8 | bytes[2 * w + 1]));
    }
    command(op_ewds);
    return ok;
}
