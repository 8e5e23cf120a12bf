// A printer port through the kernel's ppdev driver (/dev/parportN).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/port_channel.h"

// The system calls the ppdev backend makes. Each returns what the call
// returns on success and -errno on failure, so that a fake can stand in.
class PpdevSys {
public:
    virtual ~PpdevSys() = default;
    virtual int open(const char* path, int flags) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual long read(int fd, void* buffer, size_t size) = 0;
    virtual long write(int fd, const void* buffer, size_t size) = 0;
    virtual int close(int fd) = 0;
    // The name of the group that owns the file, "" when it cannot be told.
    virtual std::string group_of(const char* path) = 0;
    // The driver that holds the port of the device at path, as
    // /proc/sys/dev/parport/parportN/devices/active names it; "" when it
    // cannot be told or none does.
    virtual std::string holder_of(const char* path)
    {
        (void)path;
        return "";
    }
    // Another program that sleeps in PPCLAIM of some port, as "NAME
    // (process PID)": ppdev's calls hold one lock for all its devices, so
    // every ppdev call waits, uninterruptibly, until that claim is granted.
    // "" when there is none or it cannot be told.
    virtual std::string pending_claim() { return ""; }
};

// The kernel's calls.
PpdevSys& kernel_ppdev_sys();

enum class PpdevFailure {
    none,
    cannot_open,   // the device could not be opened: another way to the port may work
    cannot_claim,  // the device is there but the port is held or refused
};

// Opens and claims the port at path for the run: exclusively when the
// kernel grants it, else shared with drivers that are only registered on
// the port (such as lp), which cannot use it while it is claimed. A shared
// claim waits for the driver that holds the port a few seconds at most
// (platform/claim_wait.h). On failure returns nullptr, sets error to one
// line naming the problem and the fix, and failure to its kind.
std::unique_ptr<PortChannel> open_ppdev_port(PpdevSys& sys, const std::string& path, std::string& error,
                                             PpdevFailure& failure);
