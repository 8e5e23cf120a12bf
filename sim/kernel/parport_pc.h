// The Linux kernel's parport_pc driver on one simulated port, as its
// sources behave (drivers/parport/parport_pc.c, ieee1284.c,
// ieee1284_ops.c). Every register access is one port cycle on the
// PrinterPort, counted. The control register is written from the driver's
// soft copy, and only the bits the port can hold: the interrupt enable
// (bit 4) only on a port with an interrupt, the data direction (bit 5) only
// on a bidirectional chip.
//
// EPP transfers go by the chip kind: a pure EPP chip by the EPP registers
// with a status check after every byte; an ECP+EPP chip likewise, with the
// ECR switched to EPP mode, the data lines turned as needed and control
// 0x04 written before, and the ECR back to PS2 mode after; a chip without
// EPP by a software handshake on the control lines that waits on nWait
// (status bit 7). A block transfer (fast, more than one byte) makes its
// cycles back to back and checks the status once at the end; a data block
// whose length is a multiple of 4 goes by 32-bit accesses (insl, outsl).
// On an ECP+EPP chip that the kernel gave the plain EPP operations
// (EppOps::plain), or whose ECR it does not know (a Plug and Play port with
// one range), the EPP transfers go as on a pure EPP chip, to registers that
// the ECR's PS2 mode leaves decoding nothing.
//
// The kernel logs a line ("use data_reverse for this!") for every control
// write through the old interface with bit 5 set (PPWCONTROL) and every
// PPFCONTROL whose mask has bit 5; KernelCounters::kernel_log_lines counts
// them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/hardware/config.h"
#include "sim/hardware/kernel_counters.h"
#include "sim/hardware/printer_port.h"

namespace sim {

class ParportPc {
public:
    // config: the kernel's build (Config::kernel_fifo, kernel_epp_ops).
    ParportPc(PrinterPort& port, KernelCounters& counters, const Config& config);

    PrinterPort& port() { return port_; }
    unsigned modes() const { return modes_; }

    uint8_t read_data();
    void write_data(uint8_t value);
    uint8_t read_status();
    // The soft copy's line bits; no port cycle.
    uint8_t read_control() const { return static_cast<uint8_t>(ctr_ & 0x0F); }
    // PPWCONTROL and PPFCONTROL: the old interface, which logs a use of bit 5.
    void write_control(uint8_t value);
    void user_frob_control(uint8_t mask, uint8_t value);
    void frob_control(uint8_t mask, uint8_t value, const char* kernel_step = nullptr);
    void data_forward(const char* kernel_step = nullptr);
    void data_reverse(const char* kernel_step = nullptr);
    void enable_irq();

    // A device's saved port state, restored when it claims the port.
    struct State {
        uint8_t ctr;
        uint8_t ecr;
    };
    State init_state() const;
    void restore_state(const State& state);
    State save_state();

    // The EPP transfers: bytes moved, or -EIO when a block timed out.
    long epp_write(const uint8_t* buffer, size_t length, bool address, bool fast);
    long epp_read(uint8_t* buffer, size_t length, bool address, bool fast);

    // Ends the IEEE 1284 mode the port is in (parport_ieee1284_terminate).
    void terminate(int mode);

    // What parport_pc does to the port when it is loaded: the ECR test,
    // the SPP, EPP and PS/2 tests, then twice the IEEE 1284 daisy-chain
    // and device-ID probes (parport_pc_probe_port, parport_announce_port).
    void load_probes();

private:
    uint8_t cycle_read(unsigned reg);
    uint8_t read_control_port();
    void cycle_write(unsigned reg, uint8_t value, const char* kernel_step = nullptr);
    void write_ctr(uint8_t value, const char* kernel_step);
    void frob_ecr_mode(uint8_t mode);
    bool clear_epp_timeout();
    static bool by_words(bool address, size_t length);
    void block_write(unsigned reg, const uint8_t* buffer, size_t length, bool words);
    void block_read(unsigned reg, uint8_t* buffer, size_t length, bool words);
    long hw_write(const uint8_t* buffer, size_t length, bool address, bool fast);
    long hw_read(uint8_t* buffer, size_t length, bool address, bool fast);
    long sw_write(const uint8_t* buffer, size_t length, bool address);
    long sw_read(uint8_t* buffer, size_t length, bool address);
    bool poll_peripheral(uint8_t mask, uint8_t result, unsigned usec);
    bool wait_peripheral(uint8_t mask, uint8_t result);
    bool ecpepp_ops() const;
    void probe_cpp(const uint8_t* bytes, size_t count);
    void probe_device_id();

    PrinterPort& port_;
    KernelCounters& counters_;
    uint8_t ctr_;
    uint8_t ctr_writable_;
    bool kernel_ecr_;
    bool plain_ops_;
    unsigned modes_;
};

// The capability bits parport_pc lists for a port (PPGETMODES and
// /proc/sys/dev/parport/parportN/modes). An ECP+EPP chip lists ECP (and
// COMPAT) only when the kernel uses its FIFO, which takes a kernel built
// with CONFIG_PARPORT_PC_FIFO and a port with an interrupt; otherwise it
// lists PCSPP,TRISTATE,EPP, as a pure EPP chip does, and the kernel still
// switches the ECR around every EPP transfer. A port with a DMA channel
// lists DMA with ECP. A Plug and Play port without an ECP range has no ECR
// the kernel knows of, and lists neither.
unsigned listed_modes(const PrinterPort& port, bool kernel_fifo);

// Whether the kernel knows of the port's ECR: an ECR chip whose ECP high
// base it was given (every ISA-probed port, not a Plug and Play one with a
// single range).
bool kernel_knows_ecr(const PrinterPort& port);

}  // namespace sim
