// What a backend provides. platform/ implements the real ports and
// sim_backend/ the simulated bench; the start-up (start/machine.h) chooses
// one and installs it with platform_adopt (platform/platform.h), tests with
// platform_use or platform_adopt.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// How a port is driven: through the kernel's ppdev driver, by raw port
// I/O, or on a bench, directly or through its model of either driver.
enum class PortWay : uint8_t { none, ppdev, raw, bench, bench_ppdev, bench_raw };

// The way in a word or two, for the verbose lines and the reports:
// "ppdev", "raw", "bench", "bench through the ppdev model" (or raw); empty
// for none.
const char* port_way_text(PortWay way);

class Backend {
public:
    virtual ~Backend() = default;
    virtual uint8_t in(uint16_t address) = 0;
    virtual void out(uint16_t address, uint8_t value) = 0;
    virtual uint16_t port_word(unsigned n) = 0;
    // count accesses of the one port at address, back to back, as the
    // processor's string instructions make them. A backend that has no
    // faster way makes them one by one.
    virtual void in_block(uint16_t address, uint8_t* data, size_t count)
    {
        for (size_t n = 0; n < count; ++n) data[n] = in(address);
    }
    virtual void out_block(uint16_t address, const uint8_t* data, size_t count)
    {
        for (size_t n = 0; n < count; ++n) out(address, data[n]);
    }
    // Whether the port at base reported an EPP time-out since the link last
    // cleared the flag (its write to the status register). At most one
    // status read, and none on a backend that learns of time-outs anyway.
    virtual bool epp_timed_out(uint16_t base)
    {
        (void)base;
        return false;
    }
    // How the port at base is driven; none for a base that is not in the
    // table.
    virtual PortWay way(uint16_t base)
    {
        (void)base;
        return PortWay::none;
    }
    // The least time between two port accesses that the backend keeps, 0
    // for none.
    virtual uint64_t pace_ns() { return 0; }
    // After an empty printer-port table: what to do to give the run a port,
    // one line without the "kfl14: " (the drivers, a bench and its export,
    // or the bench's own table).
    virtual std::string no_port_advice()
    {
        return "the kernel lists no parallel port: load its drivers with `sudo modprobe parport_pc ppdev` "
               "and enable the port in the BIOS set-up; without a port, run on a simulated bench made with "
               "`kfl14-sim new DIR`: `KFL14_SIM=DIR kfl14 ...`, or `export KFL14_SIM=DIR` (a KFL14_SIM set "
               "in the shell without export does not reach kfl14)";
    }
    // The port cycles of a one-byte EPP read() or write() through the
    // kernel's driver on the port at base, the kernel's own included: 3
    // with a pure EPP chip's operations, 9 with an ECP+EPP chip's, 8 by the
    // kernel's software handshake on a port without EPP hardware; 0 where
    // the port is not driven through the kernel or it is not known yet.
    virtual unsigned epp_call_cycles(uint16_t base)
    {
        (void)base;
        return 0;
    }
    // The port cycles of each byte of a block call there: 1 with EPP
    // hardware, 5 by the kernel's software handshake; 0 as above.
    virtual unsigned epp_byte_cycles(uint16_t base)
    {
        (void)base;
        return 0;
    }
    // Persists state and releases the hardware; called by platform_close.
    // What cannot be persisted is reported with platform_lost
    // (platform/platform.h).
    virtual void close() {}
    // True when device and inode are a file the backend itself keeps (a
    // bench's storage and state), which the run must not write; name is
    // then set to the file's path.
    virtual bool holds_file(dev_t device, ino_t inode, std::string& name)
    {
        (void)device;
        (void)inode;
        (void)name;
        return false;
    }
    // True when path, which need not exist, is a name the backend uses
    // itself (a bench's files and their temporary names), which the run
    // must neither write nor read as its own file; name is then set to it.
    virtual bool holds_name(const char* path, std::string& name)
    {
        (void)path;
        (void)name;
        return false;
    }
};
