#include "sim/kernel/parport_pc.h"

#include <linux/parport.h>
#include <time.h>

#include <cerrno>
#include <iterator>

namespace sim {

namespace {

constexpr uint8_t control_strobe = PARPORT_CONTROL_STROBE;  // nWrite in EPP terms
constexpr uint8_t control_autofd = PARPORT_CONTROL_AUTOFD;  // nDataStrobe
constexpr uint8_t control_init = PARPORT_CONTROL_INIT;
constexpr uint8_t control_select = PARPORT_CONTROL_SELECT;  // nAddrStrobe
constexpr uint8_t control_lines = 0x0F;
constexpr uint8_t control_irq = 0x10;
constexpr uint8_t control_reverse = 0x20;
constexpr uint8_t status_busy = PARPORT_STATUS_BUSY;
constexpr uint8_t status_ack = PARPORT_STATUS_ACK;
constexpr uint8_t ecr_mode_shift = 5;
constexpr uint8_t mode_ps2 = 1;
constexpr uint8_t mode_epp = 4;
// The kernel spins this long on a status condition before it sleeps
// (the port's spintime), then polls every 10 ms for 40 ms more.
constexpr unsigned spin_usec = 500;
constexpr unsigned slow_polls = 4;
constexpr long slow_poll_ns = 10'000'000;

}  // namespace

bool kernel_knows_ecr(const PrinterPort& port) { return port.has_ecr() && !port.pnp(); }

unsigned listed_modes(const PrinterPort& port, bool kernel_fifo)
{
    unsigned modes = port.chip().modes;
    if (!kernel_fifo || !port.interrupt_configured() || !kernel_knows_ecr(port))
        modes &= ~static_cast<unsigned>(PARPORT_MODE_ECP | PARPORT_MODE_COMPAT);
    else if (port.dma())
        modes |= PARPORT_MODE_DMA;
    return modes;
}

ParportPc::ParportPc(PrinterPort& port, KernelCounters& counters, const Config& config)
    : port_(port),
      counters_(counters),
      ctr_(port.control()),
      ctr_writable_(static_cast<uint8_t>(control_lines | (port.interrupt_configured() ? control_irq : 0) |
                                         (port.chip().bidirectional ? control_reverse : 0))),
      kernel_ecr_(kernel_knows_ecr(port)),
      plain_ops_(config.kernel_epp_ops == EppOps::plain),
      modes_(listed_modes(port, config.kernel_fifo))
{
}

// The ECP+EPP operations: an ECR chip with EPP whose ECR the kernel knows,
// unless it was given the plain ones.
bool ParportPc::ecpepp_ops() const { return port_.chip().ecr && kernel_ecr_ && !plain_ops_; }

uint8_t ParportPc::cycle_read(unsigned reg)
{
    ++counters_.port_cycles;
    return port_.read(reg);
}

void ParportPc::cycle_write(unsigned reg, uint8_t value, const char* kernel_step)
{
    ++counters_.port_cycles;
    port_.write(reg, value, kernel_step);
}

uint8_t ParportPc::read_data() { return cycle_read(0); }
void ParportPc::write_data(uint8_t value) { cycle_write(0, value); }
uint8_t ParportPc::read_status() { return cycle_read(1); }
uint8_t ParportPc::read_control_port() { return cycle_read(2); }

// __parport_pc_frob_control: the new value goes to the port and into the
// soft copy, both limited to the bits the port can hold.
void ParportPc::write_ctr(uint8_t value, const char* kernel_step)
{
    // Without an interrupt, enable_irq() on 0x0C asks for 0x1C and gets 0x0C, but the write still
    // takes its cycle.
    ctr_ = static_cast<uint8_t>(value & ctr_writable_);
    cycle_write(2, ctr_, kernel_step);
}

// parport_pc_write_control: bit 5 set is taken, with a line in the log
// that names the call to use instead.
void ParportPc::write_control(uint8_t value)
{
    if ((value & control_reverse) != 0) {
        ++counters_.kernel_log_lines;
        data_reverse();
    }
    write_ctr(static_cast<uint8_t>((ctr_ & ~control_lines) | (value & control_lines)), nullptr);
}

// parport_pc_frob_control: likewise for a mask with bit 5.
void ParportPc::user_frob_control(uint8_t mask, uint8_t value)
{
    if ((mask & control_reverse) != 0) ++counters_.kernel_log_lines;
    frob_control(mask, value);
}

void ParportPc::frob_control(uint8_t mask, uint8_t value, const char* kernel_step)
{
    if ((mask & control_reverse) != 0) {
        if ((value & control_reverse) != 0)
            data_reverse(kernel_step);
        else
            data_forward(kernel_step);
    }
    mask &= control_lines;
    value &= control_lines;
    // The exclusive or sets bits that the mask has cleared, but flips those outside it: from 0x0C,
    // mask 0x02 with value 0x02 gives 0x0E, while value 0x06 gives 0x0A. Keep value within mask.
    write_ctr(static_cast<uint8_t>((ctr_ & ~mask) ^ value), kernel_step);
}

void ParportPc::data_forward(const char* kernel_step)
{
    write_ctr(static_cast<uint8_t>(ctr_ & ~control_reverse), kernel_step);
}

void ParportPc::data_reverse(const char* kernel_step)
{
    write_ctr(static_cast<uint8_t>(ctr_ | control_reverse), kernel_step);
}

void ParportPc::enable_irq() { write_ctr(static_cast<uint8_t>(ctr_ | control_irq), "interrupt enable"); }

ParportPc::State ParportPc::init_state() const
{
    return {.ctr = static_cast<uint8_t>(0x0C | (port_.interrupt_configured() ? control_irq : 0)),
            .ecr = ecr_reset};
}

void ParportPc::restore_state(const State& state)
{
    write_ctr(state.ctr, "claim");
    if (kernel_ecr_) {
        ++counters_.port_cycles;
        port_.write_ecr(state.ecr);
    }
}

ParportPc::State ParportPc::save_state()
{
    State state{.ctr = ctr_, .ecr = 0};
    if (kernel_ecr_) {
        ++counters_.port_cycles;
        state.ecr = port_.read_ecr();
    }
    return state;
}

// frob_set_mode: a read of the ECR, then the mode bits written.
void ParportPc::frob_ecr_mode(uint8_t mode)
{
    counters_.port_cycles += 2;
    uint8_t ecr = port_.read_ecr();
    // Mode 4 lands as 0x80 and mode 1 as 0x20; the bits outside the mask are written back as read.
    port_.write_ecr(static_cast<uint8_t>((ecr & ~ecr_mode_mask) ^ (mode << ecr_mode_shift)));
}

// Chips differ in what clears the flag, so the kernel does all of it: two
// status reads, then bit 0 written as 1 and as 0.
bool ParportPc::clear_epp_timeout()
{
    if ((read_status() & 0x01) == 0) return true;
    read_status();
    uint8_t r = read_status();
    cycle_write(1, static_cast<uint8_t>(r | 0x01));
    cycle_write(1, static_cast<uint8_t>(r & 0xFE));
    return (read_status() & 0x01) == 0;
}

// The kernel's buffer is kmalloc'ed, so only the length decides: a data
// block whose length is a multiple of 4 goes by insl/outsl, 32-bit accesses
// that the ISA or LPC bus splits into four byte cycles.
bool ParportPc::by_words(bool address, size_t length) { return !address && length % 4 == 0; }

void ParportPc::block_write(unsigned reg, const uint8_t* buffer, size_t length, bool words)
{
    if (!words) {
        for (size_t n = 0; n < length; ++n) cycle_write(reg, buffer[n]);
        return;
    }
    for (size_t n = 0; n < length; n += 4) {
        counters_.port_cycles += 4;
        // The lowest address goes in the low byte, so 01 02 03 04 is written as 0x04030201. A
        // length that is not a multiple of 4 would read past the end, which by_words() rules out.
        port_.write32(reg, uint32_t{buffer[n]} | uint32_t{buffer[n + 1]} << 8 |
                               uint32_t{buffer[n + 2]} << 16 | uint32_t{buffer[n + 3]} << 24);
    }
}

void ParportPc::block_read(unsigned reg, uint8_t* buffer, size_t length, bool words)
{
    if (!words) {
        for (size_t n = 0; n < length; ++n) buffer[n] = cycle_read(reg);
        return;
    }
    for (size_t n = 0; n < length; n += 4) {
        counters_.port_cycles += 4;
        const uint32_t word = port_.read32(reg);
        for (unsigned k = 0; k < 4; ++k) buffer[n + k] = static_cast<uint8_t>(word >> (8 * k));
    }
}

long ParportPc::hw_write(const uint8_t* buffer, size_t length, bool address, bool fast)
{
    const unsigned reg = address ? 3 : 4;
    if (fast && length > 1) {
        block_write(reg, buffer, length, by_words(address, length));
        // One status check covers the whole block, so after a timeout there is no telling how many
        // bytes got through, and the result is an error instead of a count.
        if ((read_status() & 0x01) != 0) {
            clear_epp_timeout();
            return -EIO;
        }
        return static_cast<long>(length);
    }
    size_t written = 0;
    for (; written < length; ++written) {
        cycle_write(reg, buffer[written]);
        if ((read_status() & 0x01) != 0) {
            clear_epp_timeout();
            // Leaving before the increment keeps the timed-out byte out of the count, which can be
            // 0.
            break;
        }
    }
    return static_cast<long>(written);
}

long ParportPc::hw_read(uint8_t* buffer, size_t length, bool address, bool fast)
{
    const unsigned reg = address ? 3 : 4;
    if (fast && length > 1) {
        block_read(reg, buffer, length, by_words(address, length));
        if ((read_status() & 0x01) != 0) {
            clear_epp_timeout();
            return -EIO;
        }
        return static_cast<long>(length);
    }
    size_t got = 0;
    for (; got < length; ++got) {
        // The byte is stored before the check, so after a timeout the buffer holds one more byte
        // than the count covers.
        buffer[got] = cycle_read(reg);
        if ((read_status() & 0x01) != 0) {
            clear_epp_timeout();
            break;
        }
    }
    return static_cast<long>(got);
}

// parport_poll_peripheral: true once (status & mask) == result, reading the
// status every 5 us for usec microseconds.
bool ParportPc::poll_peripheral(uint8_t mask, uint8_t result, unsigned usec)
{
    // 10 us gives 4 reads, 5 us gives 3 and spin_usec gives 102.
    const unsigned count = usec / 5 + 2;
    for (unsigned n = 0; n < count; ++n)
        if ((read_status() & mask) == result) return true;
    return false;
}

// parport_wait_peripheral: a status read every microsecond for the spin
// time, then one every 10 ms for 40 ms, a sleep that a signal ends.
bool ParportPc::wait_peripheral(uint8_t mask, uint8_t result)
{
    for (unsigned n = 0; n < spin_usec; ++n)
        if ((read_status() & mask) == result) return true;
    for (unsigned n = 0; n < slow_polls; ++n) {
        struct timespec wait {
            0, slow_poll_ns
        };
        const bool woken = nanosleep(&wait, nullptr) != 0;
        counters_.slept_ns += static_cast<uint64_t>(slow_poll_ns);
        if (woken) return false;
        if ((read_status() & mask) == result) return true;
    }
    return false;
}

// The IEEE 1284 EPP handshake in software: the strobe goes low, the
// peripheral answers by raising nWait, the strobe goes high, nWait falls.
long ParportPc::sw_write(const uint8_t* buffer, size_t length, bool address)
{
    const uint8_t strobe = address ? control_select : control_autofd;
    // A set strobe, autofd or select bit pulls its line low, while init is not inverted. This
    // makes nWrite low for a write and leaves both strobes high.
    frob_control(control_strobe | control_autofd | control_select | control_init,
                 control_strobe | control_init);
    data_forward();
    size_t written = 0;
    for (; written < length; ++written) {
        write_data(buffer[written]);
        frob_control(strobe, strobe);
        // The busy bit is the inverse of nWait, so 0 means the peripheral has answered. A byte
        // counts only once both waits have succeeded.
        if (!poll_peripheral(status_busy, 0, 10)) break;
        frob_control(strobe, 0);
        if (!poll_peripheral(status_busy, status_busy, 5)) break;
    }
    frob_control(control_strobe, 0);
    return static_cast<long>(written);
}

long ParportPc::sw_read(uint8_t* buffer, size_t length, bool address)
{
    const uint8_t strobe = address ? control_select : control_autofd;
    frob_control(control_strobe | control_autofd | control_select | control_init, control_init);
    data_reverse();
    size_t got = 0;
    for (; got < length; ++got) {
        frob_control(strobe, strobe);
        if (!wait_peripheral(status_busy, 0)) break;
        buffer[got] = read_data();
        frob_control(strobe, 0);
        if (!poll_peripheral(status_busy, status_busy, 5)) break;
    }
    data_forward();
    return static_cast<long>(got);
}

long ParportPc::epp_write(const uint8_t* buffer, size_t length, bool address, bool fast)
{
    const PortChipKind& chip = port_.chip();
    if (!chip.epp) return sw_write(buffer, length, address);
    if (!ecpepp_ops()) return hw_write(buffer, length, address, fast);
    frob_ecr_mode(mode_epp);
    frob_control(control_lines, control_init, "ECP+EPP write's control 0x04");
    data_forward("ECP+EPP write's data direction");
    long written = hw_write(buffer, length, address, fast);
    frob_ecr_mode(mode_ps2);
    return written;
}

long ParportPc::epp_read(uint8_t* buffer, size_t length, bool address, bool fast)
{
    const PortChipKind& chip = port_.chip();
    if (!chip.epp) return sw_read(buffer, length, address);
    if (!ecpepp_ops()) return hw_read(buffer, length, address, fast);
    frob_ecr_mode(mode_epp);
    data_reverse("ECP+EPP read's data direction");
    frob_control(control_lines, control_init, "ECP+EPP read's control 0x04");
    long got = hw_read(buffer, length, address, fast);
    frob_ecr_mode(mode_ps2);
    return got;
}

void ParportPc::terminate(int mode)
{
    const char* step = "termination back to compatibility mode";
    switch (mode) {
    case IEEE1284_MODE_EPP:
    case IEEE1284_MODE_EPPSL:
    case IEEE1284_MODE_EPPSWE:
        // nInit low for 50 us, then nInit high with nSelectIn low.
        frob_control(control_init, 0, step);
        frob_control(control_select | control_init, control_select | control_init, step);
        break;
    default:
        // nSelectIn low with nAutoFd high asks the peripheral to end the mode; nAck low, nAutoFd
        // low, nAck high and nAutoFd high should follow. The results of the polls are ignored: a
        // silent peripheral only costs the full count of reads, and the sequence still finishes.
        frob_control(control_select | control_autofd, control_select, step);
        poll_peripheral(status_ack, 0, spin_usec);
        frob_control(control_autofd, control_autofd, step);
        poll_peripheral(status_ack, status_ack, spin_usec);
        frob_control(control_autofd, 0, step);
        break;
    }
}

// The CPP commands of a daisy-chain or multiplexor probe (daisy.c's
// cpp_mux and cpp_daisy): a byte sequence on the data lines that a
// multiplexor or daisy-chain device answers on the status lines. No such
// device answers, so each probe stops at its first status check.
void ParportPc::probe_cpp(const uint8_t* bytes, size_t count)
{
    for (size_t n = 0; n < count; ++n) write_data(bytes[n]);
    read_status();
}

// The device ID request (parport_device_id): IEEE 1284 negotiation of
// nibble mode with the device-ID bit. The request byte goes on the data
// lines, nSelectIn is released and nAutoFd asserted, and the kernel polls
// the status for the peripheral's answer (101 to 105 reads on the rig's
// kernel, as its timing gives);
// none comes, and the lines go back.
void ParportPc::probe_device_id()
{
    write_data(IEEE1284_MODE_NIBBLE | IEEE1284_DEVICEID);
    frob_control(control_select | control_autofd, control_autofd);
    for (unsigned n = 0; n < 105; ++n) read_status();
    frob_control(control_select | control_autofd, control_select);
}

// In the order Debian's kernel 6.1 made them on QEMU's port (the kernel
// rig): the cycles that reached the port, where QEMU passed them on.
void ParportPc::load_probes()
{
    auto ecr_in = [this] {
        ++counters_.port_cycles;
        return port_.has_ecr() ? port_.read_ecr() : uint8_t{0xFF};
    };
    auto ecr_out = [this](uint8_t value) {
        ++counters_.port_cycles;
        if (port_.has_ecr()) port_.write_ecr(value);
    };
    // parport_ECR_present, on a port with an ECP base: an ECR that does
    // not alias the control register, and reads 0x35 after 0x34.
    bool ecr = false;
    if (!port_.pnp()) {
        uint8_t r = read_control_port();
        ecr = true;
        if ((ecr_in() & 0x03) == (r & 0x03)) {
            cycle_write(2, static_cast<uint8_t>(r ^ 0x02));
            r = read_control_port();
            if ((ecr_in() & 0x02) == (r & 0x02)) ecr = false;
        }
        if (ecr && (ecr_in() & 0x03) != 0x01) ecr = false;
        if (ecr) {
            ecr_out(ecr_reset);
            ecr = ecr_in() == (ecr_reset | 0x01);
        }
        write_ctr(0x0C, nullptr);
    }
    // parport_SPP_supported: the time-out cleared, the data register
    // written and read back; parport_EPP_supported's time-out check (in
    // ECR mode 100 on an ECR chip with the ECP+EPP operations); the
    // control register's test.
    clear_epp_timeout();
    write_data(0xAA);
    read_data();
    clear_epp_timeout();
    if (ecr && ecpepp_ops()) {
        const uint8_t old = ecr_in();
        ecr_out(ecr_mode_epp | (ecr_reset & ~ecr_mode_mask));
        write_ctr(0x04, nullptr);
        clear_epp_timeout();
        ecr_out(old);
    } else {
        clear_epp_timeout();
    }
    write_ctr(0x0E, nullptr);
    write_ctr(0x0C, nullptr);
    // parport_PS2_supported (in ECR mode 001 on an ECR chip): what the
    // data register reads with the lines turned round.
    clear_epp_timeout();
    if (ecr) ecr_out(ecr_reset);
    data_reverse();
    for (uint8_t w : {uint8_t{0x55}, uint8_t{0xAA}}) {
        write_data(w);
        read_data();
    }
    data_forward();
    write_data(0x00);
    // parport_announce_port: parport_daisy_init looks for a multiplexor
    // and daisy-chain devices, asks for the device ID, resets them (nInit
    // low with nSelectIn asserted) and does it all once more.
    static constexpr uint8_t mux[] = {0xAA, 0x55, 0xF0, 0x0F, 0x52, 0xAD, 0x51};
    static constexpr uint8_t daisy[] = {0xAA, 0x55, 0x00, 0xFF};
    for (unsigned attempt = 0; attempt < 2; ++attempt) {
        probe_cpp(mux, std::size(mux));
        probe_cpp(daisy, std::size(daisy));
        probe_cpp(daisy, std::size(daisy));
        probe_device_id();
        if (attempt == 0) {
            write_ctr(control_select, nullptr);
            write_ctr(control_select | control_init, nullptr);
        }
    }
}

}  // namespace sim
