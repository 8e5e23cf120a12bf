#include "platform/ppdev.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/claim_wait.h"

namespace {

class KernelPpdevSys final : public PpdevSys {
public:
    int open(const char* path, int flags) override
    {
        int fd = ::open(path, flags);
        return fd < 0 ? -errno : fd;
    }
    int ioctl(int fd, unsigned long request, void* arg) override
    {
        return ::ioctl(fd, request, arg) < 0 ? -errno : 0;
    }
    long read(int fd, void* buffer, size_t size) override
    {
        ssize_t n = ::read(fd, buffer, size);
        return n < 0 ? -errno : static_cast<long>(n);
    }
    long write(int fd, const void* buffer, size_t size) override
    {
        ssize_t n = ::write(fd, buffer, size);
        return n < 0 ? -errno : static_cast<long>(n);
    }
    int close(int fd) override { return ::close(fd) < 0 ? -errno : 0; }
    std::string group_of(const char* path) override
    {
        struct stat st {};
        if (::stat(path, &st) != 0) return "";
        const struct group* g = ::getgrgid(st.st_gid);
        return g ? g->gr_name : "";
    }
    // /dev/parportN's port is /proc/sys/dev/parport/parportN.
    std::string holder_of(const char* path) override
    {
        const std::string name(path);
        const size_t slash = name.rfind('/');
        std::ifstream in("/proc/sys/dev/parport/" + name.substr(slash + 1) + "/devices/active");
        std::string holder;
        std::getline(in, holder);
        return holder;
    }
    // A process asleep in the claim has parport_claim_or_block as its
    // wait channel.
    std::string pending_claim() override
    {
        std::error_code ec;
        const std::string self = std::to_string(::getpid());
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string pid = entry.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
            std::ifstream wchan(entry.path() / "wchan");
            std::string where;
            std::getline(wchan, where);
            if (where != "parport_claim_or_block") continue;
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            std::getline(comm, name);
            return name + " (process " + pid + ")";
        }
        return "";
    }
};

// The kernel does the EPP handshake: after PPSETMODE, a write() or read()
// of one byte is one EPP address or data cycle, whose status the kernel
// checks: a time-out is a short count. The data, status and control
// registers are reached by their own ioctls in any mode. The channel keeps
// track of the lines (what it wrote and what the kernel drove itself) and
// of the device's mode, so that it makes no PPWCONTROL, PPSETMODE or
// PPDATADIR that would change nothing. A device starts in
// compatibility mode, and is put back to it before it is released: close()
// would otherwise claim the port again to end the mode, and leave the
// lines at 0x0C.
constexpr int mode_compat = IEEE1284_MODE_COMPAT;
constexpr int mode_epp_data = IEEE1284_MODE_EPP;
constexpr int mode_epp_address = IEEE1284_MODE_EPP | IEEE1284_ADDR;

constexpr int line_bits = 0x0F;
constexpr uint8_t reverse_bit = 0x20;
// nDataStrobe and nAddrStrobe.
constexpr int strobe_bits = 0x0A;
constexpr int lines_unknown = -1;
// What the claim restores: nInit high, nSelectIn asserted.
constexpr int claimed_lines = 0x0C;
// What the kernel's ECP+EPP transfers and software EPP handshake leave.
constexpr int kernel_lines = 0x04;

class PpdevPort final : public PortChannel {
public:
    // How the kernel makes EPP cycles on the port. PPGETMODES lists ECP
    // only where the kernel uses the chip's FIFO (a kernel built with
    // CONFIG_PARPORT_PC_FIFO, a port with an interrupt): a port that lists
    // EPP alone is a pure EPP chip or an ECP+EPP chip, whose every EPP
    // call the kernel wraps in ECR switches, control 0x04 and a turn of
    // the data lines. The first EPP call tells them apart (learn_chip).
    // A port without EPP hardware whose data lines only drive (no
    // TRISTATE) cannot read in the kernel's software handshake: it would
    // read back its own latch.
    enum class Chip { epp, ecp_epp, epp_or_ecp_epp, no_epp, no_reads, unknown };

    PpdevPort(PpdevSys& sys, int fd) : sys_(sys), fd_(fd)
    {
        unsigned modes = 0;
        if (sys_.ioctl(fd_, PPGETMODES, &modes) != 0)
            chip_ = Chip::unknown;
        else if ((modes & (PARPORT_MODE_EPP | PARPORT_MODE_TRISTATE)) == 0)
            chip_ = Chip::no_reads;
        else if ((modes & PARPORT_MODE_EPP) == 0)
            chip_ = Chip::no_epp;
        else
            chip_ = (modes & PARPORT_MODE_ECP) != 0 ? Chip::ecp_epp : Chip::epp_or_ecp_epp;
    }
    ~PpdevPort() override { release(); }

    uint8_t in(unsigned reg) override
    {
        if (reg < 3) write_pending();
        switch (reg) {
        case 0: return read_register(PPRDATA);
        case 1: return read_register(PPRSTATUS);
        case 2: return read_register(PPRCONTROL);
        case 3: return epp_read(mode_epp_address);
        case 4: return epp_read(mode_epp_data);
        default: return 0xFF;
        }
    }

    void out(unsigned reg, uint8_t value) override
    {
        switch (reg) {
        case 0:
            // A software cycle needs the data lines driven; the kernel's
            // EPP read on a combined ECP/EPP chip leaves them turned round.
            write_pending();
            data_forward();
            sys_.ioctl(fd_, PPWDATA, &value);
            break;
        case 1:
            // The status register cannot be written from user space; the
            // kernel clears the EPP time-out flag after each EPP cycle
            // that timed out.
            timed_out_ = false;
            break;
        case 2: {
            // The kernel takes the PC register's own value and writes its
            // four line bits (strobe, auto-feed, init, select-in) as they
            // are; bit 5 set turns the data lines round, bit 5 clear is
            // ignored (they are turned forward before the next write). A
            // write that would leave the lines as they are is skipped.
            //
            // On a combined ECP/EPP chip the kernel's EPP calls write
            // control 0x04 and set the data direction themselves. A write
            // that only sets the direction (no strobe before or after it)
            // waits for the next access: an EPP call overwrites it, so it
            // is dropped, which changes no strobe the card sees; any other
            // access makes it first.
            if (chip_ == Chip::ecp_epp && lines_ != lines_unknown && ((value | lines_) & strobe_bits) == 0) {
                pending_ = value;
                break;
            }
            write_pending();
            write_control(value);
            break;
        }
        case 3: epp_write(mode_epp_address, value); break;
        case 4: epp_write(mode_epp_data, value); break;
        default: break;
        }
    }

    // A block of the EPP registers is one read() or write() with the
    // kernel's fast flags set: it makes the cycles by string I/O and checks
    // the status once after them. Any count but the whole block (a short
    // count, -EIO on a time-out inside it) loses the block.
    //
    // The kernel makes a data block whose length is a multiple of 4 by
    // insl/outsl: 32-bit accesses at base+4..base+7, which a chip or bridge
    // that decodes base+4 alone answers with three bytes in four lost (and
    // two reads of one block lost alike). Such a block goes as two calls
    // whose lengths are odd, which the kernel makes by insb/outsb.
    void in_block(unsigned reg, uint8_t* data, size_t count) override
    {
        if (reg < 3 || count < 2 || chip_ == Chip::no_reads) return PortChannel::in_block(reg, data, count);
        pending_ = no_pending;
        set_mode(reg == 3 ? mode_epp_address : mode_epp_data);
        set_fast();
        const size_t first = reg == 4 && count % 4 == 0 ? count - odd_tail : count;
        bool whole = fast_read(data, first);
        if (whole && first < count) whole = fast_read(data + first, count - first);
        if (!whole) {
            // The kernel copies nothing back from a failed call: what the
            // buffer holds is no data of this block, and reads as the
            // floating lines.
            std::fill_n(data, count, uint8_t{0xFF});
            block_lost();
        }
    }

    void out_block(unsigned reg, const uint8_t* data, size_t count) override
    {
        if (reg < 3 || count < 2) return PortChannel::out_block(reg, data, count);
        before_epp_write();
        set_mode(reg == 3 ? mode_epp_address : mode_epp_data);
        set_fast();
        const size_t first = reg == 4 && count % 4 == 0 ? count - odd_tail : count;
        bool whole = fast_write(data, first);
        if (whole && first < count) whole = fast_write(data + first, count - first);
        if (!whole) block_lost();
    }

    bool timed_out() override { return timed_out_; }

    // The kernel's EPP call on a pure EPP chip: the cycle, the status
    // check, the interrupt enable after it; on an ECP+EPP chip six more:
    // the ECR read and written round it, control 0x04 and the data
    // direction before it.
    //
    // Without EPP hardware the kernel makes each byte by the software
    // handshake: the data (or the read of it), the strobe, a status poll
    // that the card answers at once, the strobe back and a second poll,
    // 5 cycles; round them the control and the data direction before and
    // the strobe (a read: the direction) after, 3 more per call.
    unsigned epp_call_cycles() override
    {
        if (chip_ == Chip::epp) return 3;
        if (chip_ == Chip::ecp_epp) return 9;
        if (chip_ == Chip::no_epp) return 8;
        return 0;
    }
    // The port cycles of each byte of a block call.
    unsigned epp_byte_cycles() override
    {
        if (chip_ == Chip::epp || chip_ == Chip::ecp_epp) return 1;
        if (chip_ == Chip::no_epp) return 5;
        return 0;
    }

    void release() override
    {
        if (fd_ < 0) return;
        write_pending();
        if (mode_ != mode_compat) {
            int compat = mode_compat;
            sys_.ioctl(fd_, PPSETMODE, &compat);
        }
        sys_.ioctl(fd_, PPRELEASE, nullptr);
        sys_.close(fd_);
        fd_ = -1;
    }

private:
    uint8_t read_register(unsigned long request)
    {
        unsigned char value = 0xFF;
        if (sys_.ioctl(fd_, request, &value) != 0) return 0xFF;
        return value;
    }

    void set_mode(int mode)
    {
        if (mode == mode_) return;
        int arg = mode;
        if (sys_.ioctl(fd_, PPSETMODE, &arg) == 0) mode_ = mode;
    }

    void set_fast()
    {
        if (fast_) return;
        int flags = PP_FASTREAD | PP_FASTWRITE;
        fast_ = sys_.ioctl(fd_, PPSETFLAGS, &flags) == 0;
    }

    static constexpr size_t odd_tail = 3;

    bool fast_read(uint8_t* data, size_t count)
    {
        const bool whole = sys_.read(fd_, data, count) == static_cast<long>(count);
        kernel_moved(true, whole);
        return whole;
    }

    bool fast_write(const uint8_t* data, size_t count)
    {
        const bool whole = sys_.write(fd_, data, count) == static_cast<long>(count);
        kernel_moved(false, whole);
        return whole;
    }

    // The kernel keeps its fast flags after a block that timed out.
    void block_lost() { timed_out_ = true; }

    // The device is opened non-blocking: an EPP cycle that times out
    // (no card) returns at once instead of being retried for ever.
    uint8_t epp_read(int mode)
    {
        pending_ = no_pending;
        if (chip_ == Chip::no_reads) {
            timed_out_ = true;
            return 0xFF;
        }
        set_mode(mode);
        unsigned char value = 0xFF;
        const bool done = sys_.read(fd_, &value, 1) == 1;
        kernel_moved(true, done);
        if (!done) {
            timed_out_ = true;
            return 0xFF;
        }
        return value;
    }

    // Bit 5 goes by PPDATADIR: PPWCONTROL with it set would take it too,
    // but the kernel logs a line for each such call ("use data_reverse for
    // this!"). The lines then go by PPWCONTROL, without bit 5.
    void write_control(uint8_t value)
    {
        if ((value & reverse_bit) != 0) data_reverse();
        if (lines_ == (value & line_bits)) return;
        uint8_t lines = value & line_bits;
        const bool done = sys_.ioctl(fd_, PPWCONTROL, &lines) == 0;
        lines_ = done ? lines : lines_unknown;
    }

    void data_reverse()
    {
        if (reversed_ && direction_known_) return;
        int reverse = 1;
        if (sys_.ioctl(fd_, PPDATADIR, &reverse) == 0) {
            reversed_ = true;
            direction_known_ = true;
        }
    }

    void write_pending()
    {
        if (pending_ < 0) return;
        const auto value = static_cast<uint8_t>(pending_);
        pending_ = no_pending;
        write_control(value);
    }

    // A data write with the lines turned round would drive nothing.
    void data_forward()
    {
        if (!reversed_) return;
        int forward = 0;
        if (sys_.ioctl(fd_, PPDATADIR, &forward) == 0) {
            reversed_ = false;
            direction_known_ = true;
        }
    }

    // The kernel turns the lines forward itself before an EPP write on a
    // combined ECP/EPP chip and in its software handshake; a pure EPP
    // chip's write goes with the lines as they are.
    void before_epp_write()
    {
        pending_ = no_pending;
        if (chip_ == Chip::epp || chip_ == Chip::epp_or_ecp_epp || chip_ == Chip::unknown) data_forward();
    }

    // After an EPP call on a port that lists EPP alone: the kernel's
    // ECP+EPP ops leave control at 0x04 (PPRCONTROL answers from the
    // kernel's copy, no port cycle), a pure EPP chip's leave the lines as
    // they were. Lines that were at 0x04 already tell nothing yet; any
    // other answer leaves the lines unknown after every call.
    void learn_chip()
    {
        if (lines_ == kernel_lines || lines_ == lines_unknown) return;
        unsigned char control = 0;
        if (sys_.ioctl(fd_, PPRCONTROL, &control) != 0) return;
        if ((control & line_bits) == kernel_lines)
            chip_ = Chip::ecp_epp;
        else if ((control & line_bits) == lines_)
            chip_ = Chip::epp;
        else
            chip_ = Chip::unknown;
    }

    void epp_write(int mode, uint8_t value)
    {
        before_epp_write();
        set_mode(mode);
        const bool done = sys_.write(fd_, &value, 1) == 1;
        kernel_moved(false, done);
        if (!done) timed_out_ = true;
    }

    // What the kernel's EPP read() or write() left on the lines. A pure
    // EPP chip's hardware makes the cycles and changes neither the control
    // lines nor the data direction. On a combined ECP/EPP chip the kernel
    // writes control 0x04 and turns the data lines for the transfer (back
    // to forward after a write, round after a read). Without EPP hardware
    // the kernel's software handshake ends at 0x04 with the data lines
    // forward, unless the peripheral stopped answering in the middle.
    void kernel_moved(bool read, bool done)
    {
        if (chip_ == Chip::epp_or_ecp_epp) learn_chip();
        switch (chip_) {
        case Chip::epp: break;
        case Chip::ecp_epp:
            lines_ = kernel_lines;
            reversed_ = read;
            direction_known_ = true;
            break;
        case Chip::no_epp:
        case Chip::no_reads:
            lines_ = done ? kernel_lines : lines_unknown;
            reversed_ = false;
            direction_known_ = true;
            break;
        case Chip::epp_or_ecp_epp:
        case Chip::unknown:
            // Either way: taken as turned round before a write, and as not
            // known before a read, which turns them round itself.
            lines_ = lines_unknown;
            reversed_ = true;
            direction_known_ = false;
            break;
        }
    }

    PpdevSys& sys_;
    int fd_;
    int mode_ = mode_compat;
    Chip chip_ = Chip::unknown;
    // The control lines (bits 0-3) as the kernel last drove them, or
    // lines_unknown; whether the data lines are turned round, and whether
    // that is known.
    int lines_ = claimed_lines;
    bool reversed_ = false;
    bool direction_known_ = true;
    // A direction write that waits for the next access, or no_pending.
    static constexpr int no_pending = -1;
    int pending_ = no_pending;
    bool timed_out_ = false;
    bool fast_ = false;
};

std::string open_error(PpdevSys& sys, const std::string& path, int err)
{
    std::string head = "cannot open " + path + ": ";
    switch (err) {
    case EACCES:
    case EPERM: {
        std::string group = sys.group_of(path.c_str());
        if (group.empty() || group == "root")
            return head +
                   "permission denied, and the device belongs to no user group: run kfl14 with sudo, "
                   "or give the device to group lp with a udev rule (see kfl14(1), PERMISSIONS)";
        return head + "permission denied: add yourself to group " + group + " (sudo usermod -aG " + group +
               " $USER) and log in again";
    }
    case ENOENT:
    case ENODEV:
        return head +
               "no such device: the ppdev module is not loaded: load it with sudo modprobe ppdev "
               "(add ppdev to /etc/modules to load it at every boot)";
    case ENXIO: return head + "the kernel has no such port: check the port's number in /proc/sys/dev/parport";
    default: return head + std::strerror(err);
    }
}

std::string held_error(const std::string& path, const std::string& holder, unsigned waited_ms)
{
    const std::string seconds = std::to_string(waited_ms / 1000);
    if (holder.empty() || holder == "none")
        return "cannot claim " + path + ": another driver has held the port for " + seconds +
               " seconds and does not let go: wait until it is done (a print job?), or unload the drivers that "
               "use the port (sudo rmmod lp), then try again";
    return "cannot claim " + path + ": " + holder + " has held the port for " + seconds +
           " seconds and does not let go" + (holder.rfind("lp", 0) == 0 ? " (a print job)" : "") +
           ": wait until it is done or cancel it, or unload the printer driver (sudo rmmod lp), then try again";
}

std::string claim_error(const std::string& path, int err)
{
    std::string head = "cannot claim " + path + ": ";
    if (err == ENXIO || err == EBUSY)
        return head +
               "another program holds the port for itself (another kfl14, or a tool using ppdev): "
               "let it finish or stop it, then try again";
    return head + std::strerror(err) + ": unload the drivers that use the port (sudo rmmod lp) and try again";
}

}  // namespace

PpdevSys& kernel_ppdev_sys()
{
    static KernelPpdevSys sys;
    return sys;
}

std::unique_ptr<PortChannel> open_ppdev_port(PpdevSys& sys, const std::string& path, std::string& error,
                                             PpdevFailure& failure)
{
    constexpr int flags = O_RDWR | O_NONBLOCK | O_CLOEXEC;
    failure = PpdevFailure::none;
    int fd = sys.open(path.c_str(), flags);
    if (fd < 0) {
        error = open_error(sys, path, -fd);
        failure = PpdevFailure::cannot_open;
        return nullptr;
    }
    // Every ppdev call takes the driver's one lock, which a program asleep
    // in its claim of any port holds: the calls below then wait for it, and
    // no signal ends that wait.
    if (const std::string sleeper = sys.pending_claim(); !sleeper.empty())
        std::fprintf(
            stderr,
            "kfl14: %s is waiting to claim a parallel port and holds the ppdev driver's lock meanwhile: "
            "kfl14 waits (Ctrl-C cannot end it) until that program gets its port; stop it to go on "
            "at once\n",
            sleeper.c_str());
    int rc = sys.ioctl(fd, PPEXCL, nullptr);
    if (rc == 0) rc = sys.ioctl(fd, PPCLAIM, nullptr);
    if (rc == -ENXIO) {
        // Exclusive access is refused while any other driver is registered
        // on the port, even one that is idle (lp). PPEXCL cannot be undone
        // on an open device, so the shared claim needs a fresh one.
        sys.close(fd);
        fd = sys.open(path.c_str(), flags);
        if (fd < 0) {
            error = open_error(sys, path, -fd);
            failure = PpdevFailure::cannot_open;
            return nullptr;
        }
        rc = claim_waiting(sys, fd, claim_wait_ms);
    }
    unsigned waited_ms = claim_wait_ms;
    std::string holder = rc == -ETIMEDOUT ? sys.holder_of(path.c_str()) : "";
    for (unsigned retry = 0; retry < lp_retries && rc == -ETIMEDOUT && holder.rfind("lp", 0) == 0; ++retry) {
        std::fprintf(stderr,
                     "kfl14: %s prints on %s, which it lets go after its current write: waiting %u seconds "
                     "more\n",
                     holder.c_str(), path.c_str(), claim_wait_ms / 1000);
        rc = claim_waiting(sys, fd, claim_wait_ms);
        waited_ms += claim_wait_ms;
        if (rc == -ETIMEDOUT) holder = sys.holder_of(path.c_str());
    }
    if (rc != 0) {
        sys.close(fd);
        error = rc == -ETIMEDOUT ? held_error(path, holder, waited_ms) : claim_error(path, -rc);
        failure = PpdevFailure::cannot_claim;
        return nullptr;
    }
    return std::make_unique<PpdevPort>(sys, fd);
}
