// Stand-ins for the kernel under the real-hardware backends: every call is
// logged as one line of text, and each can be made to fail.
#pragma once

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ppdev.h"
#include "platform/raw_io.h"

namespace test {

inline std::string hex8(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

class FakePpdevSys final : public PpdevSys {
public:
    // Paths whose open fails, with the errno.
    std::map<std::string, int> open_errors;
    // errno of PPCLAIM after PPEXCL, and of a claim without it (0: granted).
    int exclusive_claim_error = 0;
    int shared_claim_error = 0;
    // Claims without PPEXCL that end with EINTR first, as a signal whose
    // handler ran ends the sleep.
    int shared_claims_interrupted = 0;
    std::string group = "lp";
    // What the registers read as; PPWCONTROL sets the control lines.
    unsigned char data = 0x00, status = 0x00, control = 0x00;
    // Bytes that EPP reads return, in order; empty: the cycle times out.
    std::deque<unsigned char> epp_bytes;
    // Every ioctl of this request fails with EIO.
    unsigned long failing_request = 0;
    // What write() returns (-errno for a failure); unset: the size asked for.
    std::optional<long> written;
    // What PPGETMODES answers: a pure EPP chip.
    unsigned modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE | PARPORT_MODE_EPP;

    std::vector<std::string> log;
    std::set<int> open_fds;

    int open(const char* path, int flags) override
    {
        log.push_back(std::string("open ") + path + flag_text(flags));
        if (auto it = open_errors.find(path); it != open_errors.end()) return -it->second;
        int fd = next_fd_++;
        open_fds.insert(fd);
        exclusive_[fd] = false;
        return fd;
    }

    int ioctl(int fd, unsigned long request, void* arg) override
    {
        auto byte = [&] { return *static_cast<unsigned char*>(arg); };
        auto word = [&] { return *static_cast<int*>(arg); };
        std::string line = "ioctl " + std::to_string(fd) + " ";
        int rc = request == failing_request ? -EIO : 0;
        switch (request) {
        case PPEXCL:
            line += "PPEXCL";
            exclusive_[fd] = true;
            break;
        case PPCLAIM:
            line += "PPCLAIM";
            rc = -(exclusive_[fd] ? exclusive_claim_error : shared_claim_error);
            if (!exclusive_[fd] && shared_claims_interrupted > 0) {
                --shared_claims_interrupted;
                rc = -EINTR;
            }
            if (rc == 0) control = 0x0C;
            break;
        case PPRELEASE: line += "PPRELEASE"; break;
        case PPWDATA: line += "PPWDATA " + hex8(byte()); break;
        case PPWCONTROL:
            // The kernel's copy of the lines, which PPRCONTROL answers.
            line += "PPWCONTROL " + hex8(byte());
            if (rc == 0) control = static_cast<unsigned char>((control & ~0x0F) | (byte() & 0x0F));
            break;
        case PPRDATA:
            line += "PPRDATA";
            if (rc == 0) *static_cast<unsigned char*>(arg) = data;
            break;
        case PPRSTATUS:
            line += "PPRSTATUS";
            if (rc == 0) *static_cast<unsigned char*>(arg) = status;
            break;
        case PPRCONTROL:
            line += "PPRCONTROL";
            if (rc == 0) *static_cast<unsigned char*>(arg) = control;
            break;
        case PPDATADIR: line += "PPDATADIR " + std::to_string(word()); break;
        case PPSETMODE: line += "PPSETMODE " + mode_text(word()); break;
        case PPSETFLAGS: line += "PPSETFLAGS " + std::to_string(word()); break;
        case PPGETMODES:
            line += "PPGETMODES";
            if (rc == 0) *static_cast<unsigned*>(arg) = modes;
            break;
        default: line += "request " + std::to_string(request); break;
        }
        log.push_back(line);
        return rc;
    }

    long read(int fd, void* buffer, size_t size) override
    {
        log.push_back("read " + std::to_string(fd) + " " + std::to_string(size));
        if (epp_bytes.empty()) return -EAGAIN;
        *static_cast<unsigned char*>(buffer) = epp_bytes.front();
        epp_bytes.pop_front();
        return 1;
    }

    long write(int fd, const void* buffer, size_t size) override
    {
        std::string line = "write " + std::to_string(fd);
        for (size_t n = 0; n < size; ++n) line += " " + hex8(static_cast<const unsigned char*>(buffer)[n]);
        log.push_back(line);
        return written ? *written : static_cast<long>(size);
    }

    int close(int fd) override
    {
        log.push_back("close " + std::to_string(fd));
        open_fds.erase(fd);
        return 0;
    }

    std::string group_of(const char*) override { return group; }

private:
    static std::string flag_text(int flags)
    {
        std::string text;
        if ((flags & O_ACCMODE) == O_RDWR) text += " rdwr";
        if (flags & O_NONBLOCK) text += " nonblock";
        if (flags & O_CLOEXEC) text += " cloexec";
        return text;
    }
    static std::string mode_text(int mode)
    {
        if (mode == IEEE1284_MODE_COMPAT) return "COMPAT";
        if (mode == IEEE1284_MODE_EPP) return "EPP";
        if (mode == (IEEE1284_MODE_EPP | IEEE1284_ADDR)) return "EPP|ADDR";
        return std::to_string(mode);
    }
    int next_fd_ = 3;
    std::map<int, bool> exclusive_;
};

class FakePortIo final : public PortIo {
public:
    int ioperm_error = 0;                 // errno of ioperm(..., 1)
    unsigned long refuse_from = 0x10000;  // ioperm(..., 1) of a range from here: EINVAL
    bool root = false;
    std::string lockdown_state;
    std::map<uint16_t, uint8_t> registers;  // what inb returns; 0xFF elsewhere
    // An extended control register at this address (0: none): a write sets
    // bits 7-2 of what inb returns there, bit 0 (FIFO empty) reads 1.
    uint16_t ecr = 0;

    std::vector<std::string> log;

    int ioperm(unsigned long from, unsigned long count, int on) override
    {
        char line[64];
        std::snprintf(line, sizeof line, "ioperm 0x%lx %lu %d", from, count, on);
        log.push_back(line);
        if (on && from >= refuse_from) return -EINVAL;
        return on ? -ioperm_error : 0;
    }
    uint8_t inb(uint16_t address) override
    {
        char line[32];
        std::snprintf(line, sizeof line, "inb 0x%04x", address);
        log.push_back(line);
        auto it = registers.find(address);
        return it == registers.end() ? 0xFF : it->second;
    }
    void outb(uint8_t value, uint16_t address) override
    {
        char line[32];
        std::snprintf(line, sizeof line, "outb 0x%02x 0x%04x", value, address);
        log.push_back(line);
        if (ecr != 0 && address == ecr) registers[ecr] = static_cast<uint8_t>((value & 0xFC) | 0x01);
    }
    bool is_root() override { return root; }
    std::string lockdown() override { return lockdown_state; }
};

}  // namespace test
