#include "cost/protocol_model.h"

#include <initializer_list>
#include <stdexcept>

namespace model {

namespace {

// The per-operation costs of the link in each mode.
//   byte write           SPP: data, strobe, strobe end             EPP: one data cycle
//   byte read            SPP: 4 control writes and 2 status reads  EPP: one data cycle
//   register selection   SPP: direction, then an address cycle     EPP: two direction writes, one address cycle
//   register write       a selection without its leading direction write, then a byte write
struct Link {
    Mode mode;

    bool spp() const { return mode == Mode::spp; }
    Count byte_write() const { return spp() ? Count{3, 0} : Count{1, 0}; }
    Count byte_read() const { return spp() ? Count{4, 2} : Count{0, 1}; }
    Count select() const { return spp() ? Count{5, 0} : Count{3, 0}; }
    Count reg_write() const { return spp() ? Count{7, 0} : Count{4, 0}; }
    static Count control() { return {1, 0}; }  // one control-register write
    static Count status() { return {1, 0}; }   // the write that clears the EPP time-out
};

// The control register values of the link: SPP's direction, strobes and
// the released lines.
constexpr uint8_t ctl_read = 0x00;
constexpr uint8_t ctl_write = 0x01;
constexpr uint8_t ctl_read_low = 0x02;
constexpr uint8_t ctl_data_strobe = 0x03;
constexpr uint8_t ctl_released = 0x04;
constexpr uint8_t ctl_read_high = 0x06;
constexpr uint8_t ctl_addr_strobe = 0x09;
constexpr int ctl_unknown = -1;

constexpr uint32_t bank_bytes = 0x4000;
constexpr uint32_t page_bytes = 256;
constexpr uint32_t half_page_bytes = 128;
constexpr uint32_t pages_per_bank = bank_bytes / page_bytes;
constexpr uint32_t sram_pages_per_bank = 32;
constexpr uint32_t header_bytes = 80;

// Accumulates the accesses and delays of a run, operation by operation.
class Run {
public:
    Run(Hardware& hw, Expect& out) : hw_(hw), out_(out) {}

    void use(Mode m)
    {
        link_ = Link{m};
        ctl_ = ctl_unknown;
    }
    Mode mode() const { return link_.mode; }

    // Link entry points.
    void add(Count c, uint64_t n = 1) { out_.count += c * n; }
    // In EPP mode a selection holds one address cycle, a register write an
    // address and a data cycle, a byte one data cycle.
    void select()
    {
        add(link_.select());
        lines({ctl_write, ctl_write, ctl_addr_strobe, ctl_write});
        epp_cycles(1);
    }
    void reg_write(uint64_t n = 1)
    {
        add(link_.reg_write(), n);
        lines({ctl_write, ctl_addr_strobe, ctl_write, ctl_data_strobe, ctl_write}, n);
        epp_cycles(2 * n);
    }
    void byte_write(uint64_t n = 1)
    {
        add(link_.byte_write(), n);
        lines({ctl_data_strobe, ctl_write}, n);
        epp_cycles(n);
    }
    void byte_read(uint64_t n = 1)
    {
        add(link_.byte_read(), n);
        lines({ctl_read, ctl_read_low, ctl_read_high, ctl_read}, n);
        epp_cycles(n);
    }
    // The control values of an SPP operation made n times: a write that
    // repeats the value before it changes no line, and a driver that keeps
    // track of the lines (ppdev's) leaves it out. In EPP mode the kernel's
    // calls change the lines themselves: no write is taken as a repeat.
    void lines(std::initializer_list<uint8_t> values, uint64_t n = 1)
    {
        if (!link_.spp()) {
            ctl_ = ctl_unknown;
            return;
        }
        for (uint64_t k = 0; k < n && k < 2; ++k) {
            uint64_t repeats = 0;
            for (uint8_t v : values) {
                if (ctl_ == v) ++repeats;
                ctl_ = v;
            }
            // From the second time on, each time starts where the last ended.
            out_.calls.left_out += k == 0 ? repeats : repeats * (n - 1);
        }
    }
    void epp_cycles(uint64_t n)
    {
        if (!link_.spp()) out_.calls.epp += n;
    }
    // A burst's bytes: in EPP mode one block (two where the length is a
    // multiple of 4), byte by byte in SPP mode.
    void block(uint32_t n, bool read)
    {
        if (link_.spp() || n < 2) return read ? byte_read(n) : byte_write(n);
        add(read ? Count{0, n} : Count{n, 0});
        out_.calls.blocks += n % 4 == 0 ? 2 : 1;
        out_.calls.block_bytes += n;
    }
    void control(uint8_t value)
    {
        add(Link::control());
        lines({value});
    }
    void read_direction() { control(ctl_read); }
    void write_direction() { control(ctl_write); }
    void released() { control(ctl_released); }
    void init_port()
    {
        // The time-out flag is the kernel's to clear: ppdev makes no call.
        add(Link::status());
        out_.calls.left_out += 1;
        reg_write(2);  // mode 0x00, then 0x80
    }
    void end_port()
    {
        reg_write();  // mode 0x00
        released();
    }

    // Cartridge bus operations.
    void set_adr()
    {
        reg_write(2);  // address low, high
        select();      // register 3
        read_direction();
    }
    void set_bank()
    {
        reg_write(4);  // mode 0x80, address low, high, the bank number to register 3
        read_direction();
    }
    void out_byte()
    {
        select();
        write_direction();
        byte_write();
    }
    void read_byte()
    {
        select();
        read_direction();
        byte_read();
    }
    void read_at()
    {
        set_adr();
        read_byte();
    }
    void set_sram_bank()
    {
        set_adr();
        out_byte();
    }
    // A read burst of n bytes that runs to its end; high: the address high
    // byte is loaded too; restore: the mode goes back to 0x80 afterwards.
    void burst_read(uint32_t n, bool high, bool restore)
    {
        if (high) reg_write();
        reg_write(2);  // address low, mode 0x81
        select();
        read_direction();
        block(n, true);
        if (restore) reg_write();
    }
    // A write burst of n bytes: address high, low and mode, the selection,
    // in mode 0x81 (SRAM) one more direction write, the bytes, mode 0x80.
    void burst_write(uint32_t n, bool sram)
    {
        reg_write(3);
        select();
        if (sram) write_direction();
        block(n, false);
        reg_write();
    }

    // Flash command cycles: the bank number to 0x2000 as an ordinary write,
    // the window address, then one write cycle in mode 0x82.
    void flash_write()
    {
        reg_write();  // mode 0x82
        select();
        write_direction();
        byte_write();
        reg_write();  // mode 0x80
        select();
    }
    void command_cycle()
    {
        set_adr();
        write_direction();
        byte_write();
        reg_write(2);
        flash_write();
    }
    void win_cycles(uint64_t n)
    {
        for (uint64_t k = 0; k < n; ++k) command_cycle();
    }
    // A Macronix cycle sets mode 0x80 first.
    void mx_cycles(uint64_t n)
    {
        for (uint64_t k = 0; k < n; ++k) {
            reg_write();
            command_cycle();
        }
    }

    void delay_10us() { out_.delays.us10 += 1; }
    void delay_100us() { out_.delays.us100 += 1; }
    void delay_20ms() { out_.delays.ms20 += 1; }

    // Polls. The Macronix status wait reads once with a full read and then
    // with data reads alone, as long as the chip is busy and once more for
    // the ready status.
    void status_wait(uint32_t busy_reads)
    {
        read_byte();
        byte_read(busy_reads);
    }
    // The Winbond toggle-bit poll, every read a full read, until two reads
    // agree in bit 6. The busy chip toggles bit 6 on each read (from the
    // value it last showed); then it shows the array byte, whose bit 6 is
    // array_bit6.
    void toggle_poll(uint32_t busy_reads, bool array_bit6)
    {
        uint64_t reads = 2;
        if (busy_reads > 0) {
            bool last = hw_.toggle ^ ((busy_reads & 1) != 0);
            reads = last == array_bit6 ? busy_reads + 1u : busy_reads + 2u;
            hw_.toggle = last;
        }
        for (uint64_t k = 0; k < reads; ++k) read_byte();
    }

    // Start-up: the SPP register test, then the EPP one; on a port without
    // EPP cycles the EPP test fails at its first read-back and the link
    // goes back to SPP with end_port.
    void probe()
    {
        use(Mode::spp);
        register_test(true);
        use(Mode::epp);
        if (hw_.epp) {
            register_test(true);
            return;
        }
        register_test(false);
        use(Mode::spp);
        end_port();
    }
    void register_test(bool passes)
    {
        init_port();
        reg_write(2);  // 0x12 to register 1, 0x34 to register 0
        select();
        read_direction();
        byte_read();
        if (!passes) return;
        select();
        read_direction();
        byte_read();
        end_port();
    }

    // In SPP mode, where no time-out tells of a card that has gone, the
    // register test without its init_port and end_port: at the end of each
    // bank, of the header read, of an erase and of the flash detection.
    void echo_test()
    {
        if (!link_.spp()) return;
        reg_write(2);
        select();
        read_direction();
        byte_read();
        select();
        read_direction();
        byte_read();
    }

    // Flash detection: the Winbond identification entry and its codes; if
    // they do not match, the Macronix entry and its codes. After the
    // Winbond codes and exit, the array's first bytes are read again; when
    // they hold the codes too, the Macronix identification decides.
    void check_eeprom()
    {
        const bool codes_in_array = hw_.first_bytes[0] == 0xDA && hw_.first_bytes[1] == 0x46;
        win_cycles(6);
        delay_10us();
        read_at();
        if (hw_.chip == Chip::win4 || codes_in_array) {
            read_at();
            win_cycles(3);
            read_at();
            if (hw_.first_bytes[0] != 0xDA) return;
            read_at();
            if (!codes_in_array) return;
            mx_cycles(3);
            read_at();
            if (hw_.chip == Chip::mx16) read_at();
            mx_cycles(3);
            return;
        }
        if (hw_.first_bytes[0] == 0xDA) read_at();
        mx_cycles(3);
        read_at();
        read_at();
        mx_cycles(3);
    }

    void read_bank()
    {
        set_bank();
        for (uint32_t p = 0; p < pages_per_bank; ++p) burst_read(page_bytes, true, false);
        echo_test();
    }
    void mx_erase()
    {
        mx_cycles(6);
        delay_100us();
        status_wait(hw_.erase_busy_reads);
        mx_cycles(3);
        echo_test();
    }
    void win_erase()
    {
        win_cycles(6);
        delay_20ms();
        toggle_poll(hw_.erase_busy_reads, true);  // an erased byte reads 0xFF
        echo_test();
    }
    void mx_half_page()
    {
        mx_cycles(3);  // page program prefix
        set_bank();
        burst_write(half_page_bytes, false);
        delay_10us();
        status_wait(hw_.program_busy_reads);
        mx_cycles(3);  // reset to the array
        set_bank();
        burst_read(half_page_bytes, true, false);
    }
    // A page is polled at its last byte.
    void win_page(uint8_t last_byte)
    {
        win_cycles(3);  // protection prefix
        set_bank();
        burst_write(page_bytes, false);
        reg_write();  // address low 0xFF
        toggle_poll(hw_.program_busy_reads, (last_byte & 0x40) != 0);
        burst_read(page_bytes, false, false);
    }
    // Without the image's bytes (image empty), each page's last byte is
    // taken as an erased one.
    void write_image(uint32_t banks, std::span<const uint8_t> image)
    {
        if (hw_.chip == Chip::mx16) mx_erase();
        for (uint32_t b = 0; b < banks; ++b) {
            if (hw_.chip == Chip::mx16) {
                for (uint32_t h = 0; h < 2 * pages_per_bank; ++h) mx_half_page();
                mx_cycles(3);
            } else {
                for (uint32_t p = 0; p < pages_per_bank; ++p)
                    win_page(image.empty() ? 0xFF : image[b * bank_bytes + p * page_bytes + page_bytes - 1]);
            }
            read_bank();  // the bank's own verify
        }
        for (uint32_t b = 0; b < banks; ++b) read_bank();  // the second pass
    }
    void verify_image(uint32_t banks)
    {
        for (uint32_t b = 0; b < banks; ++b) read_bank();
    }
    // The header is read byte by byte, each at its own address; then every
    // bank is read twice.
    void backup(uint32_t banks)
    {
        for (uint32_t k = 0; k < header_bytes; ++k) {
            set_adr();
            byte_read();
        }
        echo_test();
        for (uint32_t b = 0; b < banks; ++b) {
            read_bank();
            read_bank();
        }
    }
    void enable_sram()
    {
        init_port();
        set_adr();
        out_byte();
        out_byte();
        set_adr();
        out_byte();
        set_adr();
        out_byte();
        set_adr();
        out_byte();
        set_adr();  // banking mode 1
        out_byte();
    }
    // Banking mode 0 again before end_port.
    // The header the SRAM commands read first: one burst of 0x50 bytes at
    // 0x0100.
    void header_read() { burst_read(0x50, true, true); }
    void end_sram()
    {
        set_adr();
        out_byte();
    }
    void sram_read_banks()
    {
        for (uint32_t b = 0; b < hw_.sram_banks; ++b) {
            set_sram_bank();
            for (uint32_t p = 0; p < sram_pages_per_bank; ++p) burst_read(page_bytes, true, true);
            echo_test();
        }
    }
    void sram_write_banks()
    {
        for (uint32_t b = 0; b < hw_.sram_banks; ++b) {
            set_sram_bank();
            for (uint32_t p = 0; p < sram_pages_per_bank; ++p) burst_write(page_bytes, true);
            echo_test();
        }
    }
    void id()
    {
        if (hw_.chip == Chip::win4) {
            win_cycles(6);
            delay_10us();
            read_at();
            read_at();
            win_cycles(3);
        } else {
            mx_cycles(3);
            read_at();
            read_at();
            read_at();
            mx_cycles(3);
        }
    }

private:
    Hardware& hw_;
    Expect& out_;
    Link link_{Mode::spp};
    int ctl_ = ctl_unknown;  // the control value SPP mode last wrote
};

// Banks a backup copies: 2 << the header's ROM size code; the whole chip for -ba.
uint32_t backup_banks(Command c, const Hardware& hw, std::span<const uint8_t> image)
{
    if (c == Command::backup_all) return hw.chip == Chip::win4 ? 32 : 128;
    if (image.size() < 0x150 || image[0x148] > 6)
        throw std::runtime_error("the image has no usable ROM size code");
    return 2u << image[0x148];
}

}  // namespace

const char* command_option(Command c)
{
    switch (c) {
    case Command::start_up: return "(none)";
    case Command::write: return "-l";
    case Command::verify: return "-v";
    case Command::backup: return "-b";
    case Command::backup_all: return "-ba";
    case Command::save_sram: return "-bsa";
    case Command::load_sram: return "-lsa";
    case Command::test_sram: return "-tsf";
    case Command::erase: return "-e";
    case Command::id: return "-i";
    }
    return "?";
}

namespace {

// A run of a command on images of banks 16 KB banks (for a backup: the
// banks it copies); image: the bytes written, or empty.
Expect run_banks(Command command, Hardware& hw, uint32_t banks, std::span<const uint8_t> image)
{
    Expect out;
    Run r(hw, out);
    r.probe();
    if (command == Command::start_up) {  // the usage text: no card set-up
        r.end_port();
        return out;
    }
    r.init_port();
    r.check_eeprom();
    r.echo_test();
    // Backups and verifies run after the first flash probe; every other
    // command after a second one.
    bool second_probe =
        command != Command::backup && command != Command::backup_all && command != Command::verify;
    if (second_probe) {
        r.check_eeprom();
        r.echo_test();
    }
    switch (command) {
    case Command::start_up: break;
    case Command::write: r.write_image(banks, image); break;
    case Command::verify: r.verify_image(banks); break;
    case Command::backup:
    case Command::backup_all: r.backup(banks); break;
    case Command::save_sram:
        r.header_read();
        r.enable_sram();
        r.sram_read_banks();
        r.end_sram();
        break;
    case Command::load_sram:
        r.header_read();
        r.enable_sram();
        r.sram_write_banks();
        r.end_sram();
        break;
    case Command::test_sram:
        r.enable_sram();
        r.sram_write_banks();
        r.enable_sram();
        r.sram_read_banks();
        r.end_sram();
        break;
    case Command::erase:
        if (hw.chip == Chip::win4)
            r.win_erase();
        else
            r.mx_erase();
        break;
    case Command::id: r.id(); break;
    }
    r.end_port();
    return out;
}

}  // namespace

Expect run(Command command, Hardware& hw, std::span<const uint8_t> image)
{
    uint32_t banks = static_cast<uint32_t>(image.size() / bank_bytes);
    if (command == Command::backup || command == Command::backup_all)
        banks = backup_banks(command, hw, image);
    return run_banks(command, hw, banks, image);
}

Expect run_sized(Command command, Hardware& hw, uint32_t image_bytes)
{
    return run_banks(command, hw, image_bytes / bank_bytes, {});
}

}  // namespace model
