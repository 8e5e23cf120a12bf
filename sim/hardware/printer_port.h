// One printer port of the PC, seen from the PC at base+0 .. base+4:
//   +0  data: write latch; reads return the latch, or the lines while
//       control bit 5 has turned them round (floating, 0xFF, but for the
//       byte the card drives during a read strobe)
//   +1  status: bit 0 EPP time-out, bits 1-2 read 1, bits 3-6 the error,
//       select, paper-end and acknowledge lines (pulled up when nothing drives
//       them), bit 7 the inverted busy line (nWait; pulled up, reads 0, when
//       the card does not drive it)
//   +2  control: bits 0-3 the strobe, auto-feed, init and select-in lines,
//       bit 4 the acknowledge-interrupt enable, bit 5 the data direction on a
//       bidirectional chip; reads return bits 6-7 as 1
//   +3  EPP address: each access is one hardware address cycle
//   +4  EPP data: each access is one hardware data cycle
// and, on a chip with one (see sim/hardware/port_chip.h), the extended control
// register at the ECP high base + 2: bits 7-5 the mode, bit 0 reads 1
// (FIFO empty), bit 1 reads 0.
//
// The port is reached two ways:
//   in() and out(), the bench's direct path: the port as a program sees it
//     on a port that its firmware set up for EPP. The EPP registers work on
//     any chip with EPP hardware, whatever the ECR holds; on a chip without,
//     an access reads 0xFF and sets the time-out flag.
//   read() and write() (and the ECR's), port cycles as the kernel's drivers
//     and raw port I/O make them: the EPP registers work only on an epp
//     chip, or on an ecp-epp chip with the ECR in mode 100; anywhere else
//     base+3 and base+4 decode nothing (reads 0xFF, no time-out).
// A port with EPP switched off (Port::epp false) works as an spp chip.
//
// An EPP 1.7 chip makes a read cycle only while control bit 5 has turned
// the data lines round, and a write cycle with them turned round drives
// nothing (see EppVersion).
//
// An EPP cycle that no card answers sets the time-out flag; so does every
// cycle with a card that does not drive nWait (Card::handshakes), which
// moves the data all the same. What clears it
// differs between chips (a status read, writing 1 or writing 0 to bit 0);
// on a sticky chip a set flag stops every EPP cycle until it is cleared.
// A port at 0x3BC has no +3/+4 registers at all: accessing them is misuse.
// A port whose software-driven lines do not work (spp false) never passes
// the control lines on to the card, and its status lines float.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/hardware/archive.h"
#include "sim/hardware/card.h"
#include "sim/hardware/clock.h"
#include "sim/hardware/config.h"
#include "sim/hardware/error_log.h"
#include "sim/hardware/port_chip.h"

namespace sim {

// One port cycle at a printer port's registers (read() or write(), a 32-bit
// access as its byte cycles), as a recording keeps it.
struct PortCycle {
    uint16_t base;
    uint8_t reg;  // 0 to 4: base + reg
    bool write;
    uint8_t value;  // written, or what the read returned
};

// The cycles as text, one line each: the base and the register's address,
// "r" or "w", and the byte, in hexadecimal ("0x37a w 0c").
std::string port_cycles_text(const std::vector<PortCycle>& cycles);

class PrinterPort {
public:
    static constexpr unsigned registers = port_addresses;

    // card: the card on this port, or nullptr.
    // clock: where the port's time-outs and interrupts take their time.
    PrinterPort(const Port& port, Card* card, ErrorLog& errors, Clock& clock);

    uint16_t base() const { return base_; }
    uint8_t control() const { return control_; }
    const PortChipKind& chip() const { return kind_; }
    bool timed_out() const { return timeout_; }
    bool interrupt_configured() const { return irq_; }
    // The other kernel driver on the port (Port::holder), and how long a
    // busy lp keeps it from the run's start.
    Holder holder() const { return holder_; }
    unsigned lp_busy_seconds() const { return lp_busy_seconds_; }
    // Found through Plug and Play with no ECP range (Port::pnp), and with a
    // DMA channel (Port::dma).
    bool pnp() const { return pnp_; }
    bool dma() const { return dma_; }
    // Interrupts raised: rising edges of the acknowledge line (status bit 6)
    // while control bit 4 enables them on a port with an interrupt.
    uint64_t interrupts() const { return interrupts_; }

    // The direct path: an access at base + reg, reg < registers.
    uint8_t in(unsigned reg);
    void out(unsigned reg, uint8_t value);

    // A port cycle at base + reg. kernel_step names a control write the
    // kernel makes of its own accord (a claim, a mode switch): should the
    // card decode a cycle from it, that is misuse.
    uint8_t read(unsigned reg);
    void write(unsigned reg, uint8_t value, const char* kernel_step = nullptr);

    // A 32-bit port cycle at base + reg (insl, outsl), byte 0 at base + reg:
    // the chip splits it into four byte cycles at base + reg .. + 3 where
    // it decodes them (Port::epp_wide); elsewhere those bytes read 0xFF and
    // writes to them are lost.
    uint32_t read32(unsigned reg);
    void write32(unsigned reg, uint32_t value);

    // The extended control register; has_ecr() false: there is none.
    bool has_ecr() const { return kind_.ecr; }
    uint16_t ecr_address() const { return ecr_address_; }
    uint8_t read_ecr() const { return static_cast<uint8_t>((ecr_ & 0xFC) | 0x01); }
    void write_ecr(uint8_t value) { ecr_ = static_cast<uint8_t>(value & 0xFC); }
    uint8_t ecr() const { return ecr_; }

    // The card stops answering: from now on the port sees a floating bus.
    void detach_card() { card_ = nullptr; }

    // From now on every port cycle (read(), write() and the byte cycles of
    // read32() and write32(); not the direct path, nor the ECR) is added to
    // cycles, which must outlive the port or the recording; nullptr stops it.
    void record_cycles(std::vector<PortCycle>* cycles) { cycles_ = cycles; }

    // Its state as word n of the table.
    void state(Archive& a, unsigned n);

private:
    // Bits 0-4, and bit 5 on a bidirectional chip.
    uint8_t control_writable() const { return kind_.bidirectional ? 0x3F : 0x1F; }
    uint8_t status();
    void status_write(uint8_t value);
    void control_write(uint8_t value, const char* kernel_step);
    uint8_t data_lines() const;
    uint8_t lines_in() const;
    bool ack_line() const;
    bool epp_registers() const;
    bool epp_cycle(unsigned reg, bool write);
    bool epp_read_direction(unsigned reg);
    uint8_t epp_read(unsigned reg);
    void epp_write(unsigned reg, uint8_t value);
    uint8_t cycle_read(unsigned reg);
    void cycle_write(unsigned reg, uint8_t value, const char* kernel_step);

    uint16_t base_;
    bool spp_;
    const PortChipKind& kind_;
    EppVersion version_;
    bool wide_;
    bool irq_;
    Holder holder_;
    unsigned lp_busy_seconds_;
    bool pnp_;
    bool dma_;
    TimeoutClear clear_;
    bool sticky_;
    uint16_t ecr_address_;
    Card* card_;
    ErrorLog& errors_;
    Clock& clock_;
    uint8_t data_ = 0x00;
    uint8_t control_ = 0x00;
    uint8_t ecr_ = ecr_reset;
    bool timeout_ = false;
    uint64_t interrupts_ = 0;
    std::vector<PortCycle>* cycles_ = nullptr;
};

}  // namespace sim
