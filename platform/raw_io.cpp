#include "platform/raw_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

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
    bool is_root() override { return ::geteuid() == 0; }
    std::string lockdown() override
    {
        std::ifstream in("/sys/kernel/security/lockdown");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Every access is one port instruction on the port's own address.
class RawPort final : public PortChannel {
public:
    RawPort(PortIo& io, uint16_t base) : io_(io), base_(base) {}
    ~RawPort() override { release(); }

    uint8_t in(unsigned reg) override { return io_.inb(static_cast<uint16_t>(base_ + reg)); }
    void out(unsigned reg, uint8_t value) override { io_.outb(value, static_cast<uint16_t>(base_ + reg)); }
    void release() override
    {
        if (released_) return;
        io_.ioperm(base_, 5, 0);
        released_ = true;
    }

private:
    PortIo& io_;
    uint16_t base_;
    bool released_ = false;
};

bool locked_down(const std::string& state)
{
    return !state.empty() && state.find("[none]") == std::string::npos;
}

std::string refusal(PortIo& io, uint16_t base, int err)
{
    char head[64];
    std::snprintf(head, sizeof head, "raw port I/O at 0x%x refused: ", base);
    switch (err) {
    case EPERM:
        if (locked_down(io.lockdown()))
            return std::string(head) + "the kernel is locked down (Secure Boot): use ppdev instead "
                                       "(unset KFL14_IO and load the driver: sudo modprobe ppdev)";
        if (!io.is_root())
            return std::string(head) + "it needs root or the CAP_SYS_RAWIO capability: run kfl14 with sudo, "
                                       "or use ppdev (unset KFL14_IO)";
        return std::string(head) + "this process lacks the CAP_SYS_RAWIO capability (a container or a "
                                   "restricted service): grant it, or use ppdev (unset KFL14_IO)";
    case ENOSYS:
        return std::string(head) + "this kernel was built without ioperm (CONFIG_X86_IOPL_IOPERM is off): "
                                   "use ppdev (unset KFL14_IO)";
    case EOPNOTSUPP:
        return std::string(head) + "this machine has no port instructions (raw I/O exists on x86 only): "
                                   "use ppdev (unset KFL14_IO)";
    case EINVAL:
        return std::string(head) + "not a valid port range: check the base address in KFL14_PORTS";
    default:
        return std::string(head) + std::strerror(err);
    }
}

}  // namespace

PortIo& processor_port_io()
{
    static ProcessorPortIo io;
    return io;
}

std::unique_ptr<PortChannel> open_raw_port(PortIo& io, uint16_t base, std::string& error)
{
    int rc = io.ioperm(base, 5, 1);
    if (rc != 0) {
        error = refusal(io, base, -rc);
        return nullptr;
    }
    return std::make_unique<RawPort>(io, base);
}
