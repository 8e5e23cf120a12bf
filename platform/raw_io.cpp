#include "platform/raw_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/epp_timeout.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KFL14_HAVE_PORT_IO 1
#endif

namespace {

class ProcessorPortIo final : public PortIo {
public:
    int ioperm(unsigned long from, unsigned long count, int on) override
    {
#ifdef KFL14_HAVE_PORT_IO
        return ::ioperm(from, count, on) == 0 ? 0 : -errno;
#else
        (void)from, (void)count, (void)on;
        return -EOPNOTSUPP;
#endif
    }
    uint8_t inb(uint16_t address) override
    {
#ifdef KFL14_HAVE_PORT_IO
        return ::inb(address);
#else
        (void)address;
        return 0xFF;
#endif
    }
    void outb(uint8_t value, uint16_t address) override
    {
#ifdef KFL14_HAVE_PORT_IO
        ::outb(value, address);
#else
        (void)value, (void)address;
#endif
    }
    void insb(uint16_t address, uint8_t* data, size_t count) override
    {
#ifdef KFL14_HAVE_PORT_IO
        ::insb(address, data, static_cast<unsigned long>(count));
#else
        for (size_t n = 0; n < count; ++n) data[n] = 0xFF;
        (void)address;
#endif
    }
    void outsb(uint16_t address, const uint8_t* data, size_t count) override
    {
#ifdef KFL14_HAVE_PORT_IO
        ::outsb(address, data, static_cast<unsigned long>(count));
#else
        (void)address, (void)data, (void)count;
#endif
    }
    bool is_root() override { return ::geteuid() == 0; }
    std::string lockdown() override
    {
        std::ifstream in("/sys/kernel/security/lockdown");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Every access is one port instruction on the port's own address, but for
// the status write, which clears the EPP time-out flag.
class RawPort final : public PortChannel {
public:
    RawPort(PortIo& io, uint16_t base, uint16_t ecr) : io_(io), base_(base), ecr_(ecr) {}
    ~RawPort() override { release(); }

    // Tests for the ECR, if one may be there; puts it in EPP mode and
    // records what it held. Without one the ECR's address is given back.
    void start()
    {
        if (ecr_ == 0) return;
        if (!ecr_present()) {
            io_.ioperm(ecr_, 1, 0);
            ecr_ = 0;
            return;
        }
        write_ecr(ecr_reset, static_cast<uint8_t>((found_ecr_ & ~ecr_mode_mask) | ecr_mode_epp));
    }

    uint8_t in(unsigned reg) override
    {
        if (reg >= 3) epp_cycles_ = true;
        return io_.inb(address(reg));
    }
    void out(unsigned reg, uint8_t value) override
    {
        if (reg == 1) {
            clear_epp_timeout();
            return;
        }
        if (reg >= 3) epp_cycles_ = true;
        io_.outb(value, address(reg));
    }
    // The EPP registers by string I/O; the time-out check after the block
    // (timed_out) covers it whole.
    void in_block(unsigned reg, uint8_t* data, size_t count) override
    {
        if (reg < 3) return PortChannel::in_block(reg, data, count);
        epp_cycles_ = true;
        io_.insb(address(reg), data, count);
    }
    void out_block(unsigned reg, const uint8_t* data, size_t count) override
    {
        if (reg < 3) return PortChannel::out_block(reg, data, count);
        epp_cycles_ = true;
        io_.outsb(address(reg), data, count);
    }
    bool timed_out() override
    {
        if (!epp_cycles_) return false;
        epp_cycles_ = false;
        return (io_.inb(address(1)) & 0x01) != 0;
    }
    void release() override
    {
        if (released_) return;
        if (ecr_ != 0) {
            write_ecr(io_.inb(ecr_), found_ecr_);
            io_.ioperm(ecr_, 1, 0);
        }
        io_.ioperm(base_, 5, 0);
        released_ = true;
    }

private:
    // The kernel's test (parport_ECR_present): an ECR reads 01 in bits 0-1
    // (FIFO empty, not full), and 0x35 after 0x34 (PS2 mode) is written.
    // Its other half, a control register seen again at the ECR's address on
    // a chip that decodes too few address lines, reads the control
    // register's bits 0-1 there: with those at 00 it fails the first
    // check. The kernel clears them with control 0x0C and 0x0E, which
    // assert nAddrStrobe and nDataStrobe at the card; here only nWrite is
    // let go, when it is the one set, and put back after the test.
    bool ecr_present()
    {
        const uint16_t control = address(2);
        const uint8_t lines = io_.inb(control);
        const bool write_line = (lines & 0x03) == 0x01;
        if (write_line) io_.outb(static_cast<uint8_t>(lines & ~0x01), control);
        found_ecr_ = io_.inb(ecr_);
        bool present = (found_ecr_ & 0x03) == 0x01;
        if (present) {
            io_.outb(ecr_reset, ecr_);
            present = io_.inb(ecr_) == (ecr_reset | 0x01);
        }
        if (write_line) io_.outb(lines, control);
        return present;
    }

    static constexpr uint8_t ecr_reset = 0x34;
    static constexpr uint8_t ecr_mode_mask = 0xE0;
    static constexpr uint8_t ecr_mode_ps2 = 0x20;
    static constexpr uint8_t ecr_mode_epp = 0x80;

    uint16_t address(unsigned reg) const { return static_cast<uint16_t>(base_ + reg); }

    // Changes the ECR from now to value. Between two of the modes from 010
    // up the chip must pass through PS2 mode (001), as the kernel does it.
    void write_ecr(uint8_t now, uint8_t value)
    {
        uint8_t from = now & ecr_mode_mask;
        uint8_t to = value & ecr_mode_mask;
        if (from != to && from >= 0x40 && to >= 0x40)
            io_.outb(static_cast<uint8_t>((now & ~ecr_mode_mask) | ecr_mode_ps2), ecr_);
        io_.outb(value, ecr_);
    }

    void clear_epp_timeout()
    {
        const uint16_t status = address(1);
        ::clear_epp_timeout([&] { return io_.inb(status); }, [&](uint8_t value) { io_.outb(value, status); });
    }

    PortIo& io_;
    uint16_t base_;
    uint16_t ecr_;
    uint8_t found_ecr_ = 0;
    bool epp_cycles_ = false;
    bool released_ = false;
};

bool locked_down(const std::string& state)
{
    return !state.empty() && state.find("[none]") == std::string::npos;
}

// Without KFL14_IO raw I/O is the fallback for a port that has no ppdev
// device, so the way to ppdev is to make that device, not to unset a
// variable that is not set.
std::string use_ppdev(bool io_forced)
{
    if (io_forced) return "use ppdev (unset KFL14_IO)";
    return "use ppdev (load it: sudo modprobe ppdev)";
}

std::string refusal(PortIo& io, uint16_t base, int err, bool io_forced)
{
    char head[64];
    std::snprintf(head, sizeof head, "raw port I/O at 0x%x refused: ", base);
    switch (err) {
    case EPERM:
        if (locked_down(io.lockdown()))
            return std::string(head) +
                   "the kernel is locked down (Secure Boot): use ppdev instead "
                   "(unset KFL14_IO and load the driver: sudo modprobe ppdev)";
        if (!io.is_root())
            return std::string(head) +
                   "it needs root or the CAP_SYS_RAWIO capability: run kfl14 with sudo, "
                   "or " +
                   use_ppdev(io_forced);
        return std::string(head) +
               "this process lacks the CAP_SYS_RAWIO capability (a container or a "
               "restricted service): grant it, or " +
               use_ppdev(io_forced);
    case ENOSYS:
        return std::string(head) + "this kernel was built without ioperm (CONFIG_X86_IOPL_IOPERM is off): " +
               use_ppdev(io_forced);
    case EOPNOTSUPP:
        return std::string(head) +
               "this machine has no port instructions (raw I/O exists on x86 only): " + use_ppdev(io_forced);
    case EINVAL: return std::string(head) + "not a valid port range: check the base address in KFL14_PORTS";
    default: return std::string(head) + std::strerror(err);
    }
}

}  // namespace

PortIo& processor_port_io()
{
    static ProcessorPortIo io;
    return io;
}

std::unique_ptr<PortChannel> open_raw_port(PortIo& io, uint16_t base, uint16_t ecr, std::string& error,
                                           bool io_forced)
{
    int rc = io.ioperm(base, 5, 1);
    if (rc != 0) {
        error = refusal(io, base, -rc, io_forced);
        return nullptr;
    }
    if (ecr != 0) {
        rc = io.ioperm(ecr, 1, 1);
        if (rc != 0) {
            io.ioperm(base, 5, 0);
            error = refusal(io, ecr, -rc, io_forced);
            return nullptr;
        }
    }
    auto port = std::make_unique<RawPort>(io, base, ecr);
    port->start();
    return port;
}
