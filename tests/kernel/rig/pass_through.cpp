// The printer port of a QEMU guest, answered by a bench's card: loaded
// into qemu-system-x86_64 with LD_PRELOAD, it takes over the one path that
// QEMU's pass-through printer port opens as a host ppdev device
// (-chardev parallel,path=PATH) and makes each of QEMU's calls on it a port
// cycle at the bench's first printer port. Every other file goes on to the
// C library.
//
//   KFL14_RIG_PORT    the path QEMU opens
//   KFL14_RIG_BENCH   the bench whose card answers (locked while QEMU runs)
//   KFL14_RIG_CYCLES  where the port cycles are written when QEMU closes the
//                     port, one line each (sim::port_cycles_text); optional
//
// What QEMU makes of the guest's accesses (hw/char/parallel.c in
// pass-through mode): a data or control write that changes nothing is not
// passed on; a control write that turns the data lines round comes as
// PPDATADIR and then PPWCONTROL, which here make one control write, as the
// guest made it; control reads and status writes stay in QEMU; base+3 and
// base+4 come as PPSETMODE (EPP, with IEEE1284_ADDR for the address) and a
// read() or write() of the access's width. The interrupt enable (bit 4) is
// kept as the guest wrote it: the bench's port is the guest's port.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/bench/bench.h"
#include "sim/hardware/printer_port.h"

namespace {

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

class PassThrough {
public:
    bool is_port(const char* path) const { return path != nullptr && !path_.empty() && path_ == path; }
    bool is_fd(int fd) const { return fd >= 0 && fd == fd_; }

    // The port's file is /dev/null underneath, so that QEMU's own calls on
    // the descriptor (fcntl, fstat) find a real one.
    int open(int (*real_open)(const char*, int, ...))
    {
        const int fd = real_open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fd < 0) return fd;
        std::string error;
        bench_ = sim::Bench::open(bench_dir_, error);
        if (!bench_) {
            std::fprintf(stderr, "kfl14-rig: %s\n", error.c_str());
            next<int (*)(int)>("close")(fd);
            errno = EIO;
            return -1;
        }
        port_ = &bench_->machine().printer_port(0);
        if (!cycles_path_.empty()) port_->record_cycles(&cycles_);
        fd_ = fd;
        return fd;
    }

    int ioctl(unsigned long request, void* arg)
    {
        switch (request) {
        case PPCLAIM:
        case PPRELEASE:
        case PPEXCL: return 0;
        case PPSETMODE: mode_ = *static_cast<int*>(arg); return 0;
        case PPGETMODE: *static_cast<int*>(arg) = mode_; return 0;
        case PPRSTATUS: *static_cast<unsigned char*>(arg) = port_->read(1); return 0;
        case PPRDATA: *static_cast<unsigned char*>(arg) = port_->read(0); return 0;
        case PPWDATA: port_->write(0, *static_cast<unsigned char*>(arg)); return 0;
        case PPRCONTROL: *static_cast<unsigned char*>(arg) = port_->control() & 0x0F; return 0;
        case PPWCONTROL: {
            const auto value =
                static_cast<uint8_t>((*static_cast<unsigned char*>(arg) & 0x1F) | (reverse_ ? 0x20 : 0));
            port_->write(2, value);
            return 0;
        }
        // QEMU follows it with the PPWCONTROL of the same guest write.
        case PPDATADIR: reverse_ = *static_cast<int*>(arg) != 0; return 0;
        default: errno = ENOTTY; return -1;
        }
    }

    // An EPP transfer: one access of size bytes (1, or 2 and 4 for the
    // guest's 16- and 32-bit accesses at the data register). A time-out
    // makes it short, as the host's driver would; QEMU then sets its own
    // time-out flag, and the bench's is cleared for the next cycle.
    long transfer(uint8_t* buffer, size_t size, bool write)
    {
        const unsigned reg = (mode_ & IEEE1284_ADDR) != 0 ? 3 : 4;
        if ((mode_ & IEEE1284_MODE_EPP) == 0) {
            errno = EINVAL;
            return -1;
        }
        if (size == 4 && reg == 4) {
            if (write)
                port_->write32(reg, uint32_t{buffer[0]} | uint32_t{buffer[1]} << 8 |
                                        uint32_t{buffer[2]} << 16 | uint32_t{buffer[3]} << 24);
            else {
                const uint32_t word = port_->read32(reg);
                for (unsigned n = 0; n < 4; ++n) buffer[n] = static_cast<uint8_t>(word >> (8 * n));
            }
        } else {
            for (size_t n = 0; n < size; ++n) {
                if (write)
                    port_->write(reg, buffer[n]);
                else
                    buffer[n] = port_->read(reg);
            }
        }
        if (!port_->timed_out()) return static_cast<long>(size);
        port_->in(1);
        port_->out(1, 0x01);
        port_->out(1, 0x00);
        errno = EIO;
        return -1;
    }

    void close()
    {
        if (!cycles_path_.empty()) {
            port_->record_cycles(nullptr);
            const std::string text = sim::port_cycles_text(cycles_);
            std::FILE* file = std::fopen(cycles_path_.c_str(), "we");
            if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
                std::fclose(file) != 0)
                std::fprintf(stderr, "kfl14-rig: cannot write the cycles to %s\n", cycles_path_.c_str());
            cycles_.clear();
        }
        std::string error;
        if (bench_ && !bench_->close(error)) std::fprintf(stderr, "kfl14-rig: %s\n", error.c_str());
        bench_.reset();
        port_ = nullptr;
        fd_ = -1;
    }

private:
    static std::string variable(const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    }

    std::string path_ = variable("KFL14_RIG_PORT");
    std::string bench_dir_ = variable("KFL14_RIG_BENCH");
    std::string cycles_path_ = variable("KFL14_RIG_CYCLES");
    std::unique_ptr<sim::Bench> bench_;
    sim::PrinterPort* port_ = nullptr;
    std::vector<sim::PortCycle> cycles_;
    int fd_ = -1;
    int mode_ = IEEE1284_MODE_COMPAT;
    bool reverse_ = false;
};

PassThrough& pass_through()
{
    static PassThrough p;
    return p;
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);

int mode_of(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, int) : 0; }

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    if (pass_through().is_port(path)) return pass_through().open(next<OpenFn>("open"));
    va_list args;
    va_start(args, flags);
    const int mode = mode_of(flags, args);
    va_end(args);
    return next<OpenFn>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    if (pass_through().is_port(path)) return pass_through().open(next<OpenFn>("open"));
    va_list args;
    va_start(args, flags);
    const int mode = mode_of(flags, args);
    va_end(args);
    return next<OpenFn>("open64")(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    if (pass_through().is_port(path)) return pass_through().open(next<OpenFn>("open"));
    va_list args;
    va_start(args, flags);
    const int mode = mode_of(flags, args);
    va_end(args);
    return next<OpenAtFn>("openat")(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    if (pass_through().is_port(path)) return pass_through().open(next<OpenFn>("open"));
    va_list args;
    va_start(args, flags);
    const int mode = mode_of(flags, args);
    va_end(args);
    return next<OpenAtFn>("openat64")(dir, path, flags, mode);
}

int __open_2(const char* path, int flags)
{
    if (pass_through().is_port(path)) return pass_through().open(next<OpenFn>("open"));
    return next<int (*)(const char*, int)>("__open_2")(path, flags);
}

int __open64_2(const char* path, int flags)
{
    if (pass_through().is_port(path)) return pass_through().open(next<OpenFn>("open"));
    return next<int (*)(const char*, int)>("__open64_2")(path, flags);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (pass_through().is_fd(fd)) return pass_through().ioctl(request, arg);
    return next<int (*)(int, unsigned long, void*)>("ioctl")(fd, request, arg);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    if (pass_through().is_fd(fd)) return pass_through().transfer(static_cast<uint8_t*>(buffer), size, false);
    return next<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, size);
}

ssize_t write(int fd, const void* buffer, size_t size)
{
    if (pass_through().is_fd(fd)) {
        std::vector<uint8_t> bytes(static_cast<const uint8_t*>(buffer),
                                   static_cast<const uint8_t*>(buffer) + size);
        return pass_through().transfer(bytes.data(), size, true);
    }
    return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buffer, size);
}

int close(int fd)
{
    if (pass_through().is_fd(fd)) pass_through().close();
    return next<int (*)(int)>("close")(fd);
}

}  // extern "C"
