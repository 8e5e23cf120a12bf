// One printer port of the PC, seen from the PC at base+0 .. base+4:
//   +0  data: write latch (reads return the latch)
//   +1  status: read; writing 1 to bit 0 clears the EPP time-out flag
//   +2  control: write latch (reads return it, bits 6-7 as 1)
//   +3  EPP address: each access is one hardware address cycle
//   +4  EPP data: each access is one hardware data cycle
// Status: bit 0 EPP time-out, bits 1-2 read 1, bits 3-6 the error,
// select, paper-end and acknowledge lines (pulled up when nothing drives
// them), bit 7 the inverted busy line, which nothing drives (reads 0).
//
// A port without EPP hardware ignores +3/+4 cycles (reads 0xFF) and sets
// the time-out flag; so does an EPP cycle that no card answers. A port at
// 0x3BC has no +3/+4 registers at all: accessing them is misuse. A port
// whose software-driven lines do not work (spp false) never passes the
// control lines on to the card, and its status lines float.
#pragma once

#include <cstdint>

#include "sim/archive.h"
#include "sim/card.h"
#include "sim/error_log.h"
#include "sim/machine.h"

namespace sim {

class PrinterPort {
public:
    static constexpr unsigned registers = 5;

    // card: the card on this port, or nullptr.
    PrinterPort(const Port& port, Card* card, ErrorLog& errors);

    uint16_t base() const { return base_; }
    uint8_t control() const { return control_; }

    // An access at base + reg, reg < registers.
    uint8_t in(unsigned reg);
    void out(unsigned reg, uint8_t value);

    // The card stops answering: from now on the port sees a floating bus.
    void detach_card() { card_ = nullptr; }

    // Its state as word n of the table.
    void state(Archive& a, unsigned n);

private:
    bool epp_cycle(unsigned reg, bool write);
    bool epp_read_direction(unsigned reg);

    uint16_t base_;
    bool spp_;
    bool epp_;
    Card* card_;
    ErrorLog& errors_;
    uint8_t data_ = 0x00;
    uint8_t control_ = 0x00;
    bool timeout_ = false;
};

}  // namespace sim
