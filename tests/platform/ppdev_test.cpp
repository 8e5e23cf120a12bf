#include "platform/ppdev.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/fakes.h"

namespace {

using Log = std::vector<std::string>;
using test::FakePpdevSys;

const std::string device = "/dev/parport0";

std::unique_ptr<PortChannel> open_port(FakePpdevSys& sys, std::string& error, PpdevFailure& failure)
{
    return open_ppdev_port(sys, device, error, failure);
}

// A claimed port with the open's own calls cleared from the log.
struct Claimed {
    // Declared before port and so destroyed after it: dropping the port still makes its release
    // calls through this object.
    FakePpdevSys sys;
    std::unique_ptr<PortChannel> port;
    // modes: what PPGETMODES answers (by default a pure EPP chip).
    explicit Claimed(unsigned modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE | PARPORT_MODE_EPP)
    {
        // Must be set before the open, which asks PPGETMODES as its last call; later accesses go
        // by that answer.
        sys.modes = modes;
        std::string error;
        PpdevFailure failure;
        port = open_port(sys, error, failure);
        sys.log.clear();
    }
};

TEST(PpdevOpen, ClaimsThePortExclusively)
{
    FakePpdevSys sys;
    std::string error;
    // Starts at a failure value, so the check for none below passes only if the open itself writes
    // it.
    PpdevFailure failure = PpdevFailure::cannot_open;
    auto port = open_port(sys, error, failure);
    ASSERT_NE(port, nullptr) << error;
    EXPECT_EQ(failure, PpdevFailure::none);
    // PPEXCL just sets a flag that the next PPCLAIM acts on, so it has to come first. The fake
    // numbers its descriptors from 3.
    EXPECT_EQ(sys.log, (Log{"open /dev/parport0 rdwr nonblock cloexec", "ioctl 3 PPEXCL", "ioctl 3 PPCLAIM",
                            "ioctl 3 PPGETMODES"}));
}

TEST(PpdevOpen, SharesThePortWithAnIdleDriverWhenExclusiveUseIsRefused)
{
    FakePpdevSys sys;
    // ENXIO on the exclusive claim leads to a second try without PPEXCL. Another error, such as
    // the EIO of the claim_refused case below, ends the open at once.
    sys.exclusive_claim_error = ENXIO;
    std::string error;
    PpdevFailure failure;
    auto port = open_port(sys, error, failure);
    ASSERT_NE(port, nullptr) << error;
    // The exclusive flag belongs to the open descriptor, so the second try closes 3 and opens the
    // device afresh as 4.
    EXPECT_EQ(sys.log,
              (Log{"open /dev/parport0 rdwr nonblock cloexec", "ioctl 3 PPEXCL", "ioctl 3 PPCLAIM", "close 3",
                   "open /dev/parport0 rdwr nonblock cloexec", "ioctl 4 PPCLAIM", "ioctl 4 PPGETMODES"}));
    EXPECT_EQ(sys.open_fds, (std::set<int>{4}));
}

// A signal other than the claim's own timer and the stop signals ends the
// sleep (a job-control stop and fg, a library's own signal): the claim is
// made again.
TEST(PpdevOpen, AClaimThatAnotherSignalEndedIsMadeAgain)
{
    FakePpdevSys sys;
    sys.exclusive_claim_error = ENXIO;
    sys.shared_claims_interrupted = 2;
    std::string error;
    PpdevFailure failure;
    auto port = open_port(sys, error, failure);
    ASSERT_NE(port, nullptr) << error;
    EXPECT_EQ(failure, PpdevFailure::none);
    EXPECT_EQ(sys.log, (Log{"open /dev/parport0 rdwr nonblock cloexec", "ioctl 3 PPEXCL", "ioctl 3 PPCLAIM",
                            "close 3", "open /dev/parport0 rdwr nonblock cloexec", "ioctl 4 PPCLAIM",
                            "ioctl 4 PPCLAIM", "ioctl 4 PPCLAIM", "ioctl 4 PPGETMODES"}));
}

TEST(PpdevOpen, ReleasesAndClosesOnceOnEveryWayOut)
{
    Claimed c;
    c.port->release();
    c.port->release();
    // The second release() adds no call. No PPSETMODE comes first either, because no EPP cycle has
    // taken the port out of compatibility mode.
    EXPECT_EQ(c.sys.log, (Log{"ioctl 3 PPRELEASE", "close 3"}));
    EXPECT_TRUE(c.sys.open_fds.empty());

    Claimed dropped;
    // Destroying the port without a release() has to give the same two calls.
    dropped.port.reset();
    EXPECT_EQ(dropped.sys.log, (Log{"ioctl 3 PPRELEASE", "close 3"}));
}

TEST(PpdevOpen, GoesBackToCompatibilityModeBeforeTheReleaseOnEveryWayOut)
{
    // Released in EPP mode, the device would be claimed again by close()
    // to end the mode, and the lines would rest at 0x0C.
    Claimed ended;
    // This cycle puts the device in EPP mode. The control write after it does not end that mode,
    // so the release still has to.
    ended.port->out(4, 0x00);
    ended.port->out(2, 0x04);
    ended.sys.log.clear();
    ended.port->release();
    EXPECT_EQ(ended.sys.log, (Log{"ioctl 3 PPSETMODE COMPAT", "ioctl 3 PPRELEASE", "close 3"}));

    Claimed dropped;  // a failure on another port, or a signal, drops it
    // Register 3 sets EPP|ADDR instead of EPP; the way back to COMPAT is the same.
    dropped.port->out(3, 0x02);
    dropped.sys.log.clear();
    dropped.port.reset();
    EXPECT_EQ(dropped.sys.log, (Log{"ioctl 3 PPSETMODE COMPAT", "ioctl 3 PPRELEASE", "close 3"}));
}

TEST(PpdevAccess, AShortReadOrWriteIsATimeOutUntilTheLinkClearsIt)
{
    struct Case {
        const char* what;
        long written;  // what write() returns; the read has no byte waiting
        bool read;
    };
    // A cycle can fall short in three ways: a read finds no byte, write() takes 0 bytes, or
    // write() fails. In the read case written stays 1, so the missing byte alone causes the
    // time-out.
    for (const Case& c :
         {Case{"read", 1, true}, Case{"write_of_nothing", 0, false}, Case{"failed_write", -EIO, false}}) {
        SCOPED_TRACE(c.what);
        Claimed p;
        // One byte for two reads: the first in(4) takes 0x55, and the one in the read case finds
        // nothing and gives 0xFF.
        p.sys.epp_bytes = {0x55};
        EXPECT_EQ(p.port->in(4), 0x55);
        p.port->out(4, 0x01);
        EXPECT_FALSE(p.port->timed_out());
        p.sys.written = c.written;
        if (c.read)
            EXPECT_EQ(p.port->in(4), 0xFF);
        else
            p.port->out(3, 0x02);
        p.sys.log.clear();
        EXPECT_TRUE(p.port->timed_out());
        EXPECT_TRUE(p.port->timed_out()) << "it stays until cleared";
        EXPECT_TRUE(p.sys.log.empty()) << "the kernel told already: no call to ask";
        // Writing 1 to the status register makes no kernel call (see status_write_is_skipped), but
        // it resets the time-out the port remembers.
        p.port->out(1, 0x01);
        EXPECT_FALSE(p.port->timed_out());
    }
}

struct OpenFailure {
    // Becomes part of the test's name through the lambda below, so it must be unique in the suite
    // and hold only letters, digits and underscores.
    const char* what;
    // 0 lets the open succeed, which leaves the result to the two claim errors below.
    int open_errno;
    int exclusive_errno;
    int shared_errno;
    // The group that owns the device. The advice names it, except for root, where joining the
    // group is not offered.
    const char* group;
    PpdevFailure failure;
    std::string message;
};

class PpdevOpenFailure : public testing::TestWithParam<OpenFailure> {};

TEST_P(PpdevOpenFailure, SaysWhatIsWrongAndHowToFixIt)
{
    const OpenFailure& c = GetParam();
    FakePpdevSys sys;
    if (c.open_errno) sys.open_errors[device] = c.open_errno;
    sys.exclusive_claim_error = c.exclusive_errno;
    sys.shared_claim_error = c.shared_errno;
    sys.group = c.group;
    std::string error;
    // Starts at none, so each case proves that the failed open sets the kind of failure.
    PpdevFailure failure = PpdevFailure::none;
    EXPECT_EQ(open_port(sys, error, failure), nullptr);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(sys.open_fds.empty()) << "a failed open must not keep the device open";
}

// The same errno can mean different things by step: ENXIO from the open is a missing port, ENXIO
// from both claims is a port held by another program. claim_refused leaves the shared claim free
// to succeed, so its failure shows that EIO is not tried again in shared mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, PpdevOpenFailure,
    testing::Values(
        OpenFailure{"no_permission", EACCES, 0, 0, "lp", PpdevFailure::cannot_open,
                    "cannot open /dev/parport0: permission denied: add yourself to group lp "
                    "(sudo usermod -aG lp $USER) and log in again"},
        OpenFailure{"other_group", EACCES, 0, 0, "dialout", PpdevFailure::cannot_open,
                    "cannot open /dev/parport0: permission denied: add yourself to group dialout "
                    "(sudo usermod -aG dialout $USER) and log in again"},
        OpenFailure{
            "root_only", EACCES, 0, 0, "root", PpdevFailure::cannot_open,
            "cannot open /dev/parport0: permission denied, and the device belongs to no user group: run "
            "kfl14 with sudo, or give the device to group lp with a udev rule (see kfl14(1), PERMISSIONS)"},
        OpenFailure{"no_node", ENOENT, 0, 0, "lp", PpdevFailure::cannot_open,
                    "cannot open /dev/parport0: no such device: the ppdev module is not loaded: load it with "
                    "sudo modprobe ppdev (add ppdev to /etc/modules to load it at every boot)"},
        OpenFailure{"no_driver", ENODEV, 0, 0, "lp", PpdevFailure::cannot_open,
                    "cannot open /dev/parport0: no such device: the ppdev module is not loaded: load it with "
                    "sudo modprobe ppdev (add ppdev to /etc/modules to load it at every boot)"},
        OpenFailure{"no_port", ENXIO, 0, 0, "lp", PpdevFailure::cannot_open,
                    "cannot open /dev/parport0: the kernel has no such port: check the port's number in "
                    "/proc/sys/dev/parport"},
        OpenFailure{"other_errno", EIO, 0, 0, "lp", PpdevFailure::cannot_open,
                    "cannot open /dev/parport0: Input/output error"},
        OpenFailure{
            "held_exclusively", 0, ENXIO, ENXIO, "lp", PpdevFailure::cannot_claim,
            "cannot claim /dev/parport0: another program holds the port for itself (another kfl14, or a "
            "tool using ppdev): let it finish or stop it, then try again"},
        OpenFailure{"claim_refused", 0, EIO, 0, "lp", PpdevFailure::cannot_claim,
                    "cannot claim /dev/parport0: Input/output error: unload the drivers that use the port "
                    "(sudo rmmod lp) and try again"}),
    [](const auto& test_case) { return std::string(test_case.param.what); });

// One port access and the calls it must become.
struct Translation {
    const char* what;
    bool write;
    // Offset from the port's base: 0 data, 1 status, 2 control, 3 EPP address, 4 EPP data.
    unsigned reg;
    uint8_t value;  // written, or expected back
    Log calls;
};

class PpdevAccess : public testing::TestWithParam<Translation> {};

TEST_P(PpdevAccess, BecomesTheKernelCallsForThatRegister)
{
    const Translation& c = GetParam();
    Claimed p;
    // The four sources hold different values, so a read sent to the wrong one fails on its value
    // as well as on the log.
    p.sys.data = 0x5A;
    p.sys.status = 0x78;
    p.sys.control = 0x04;
    p.sys.epp_bytes = {0x34};
    if (c.write) {
        p.port->out(c.reg, c.value);
    } else {
        EXPECT_EQ(p.port->in(c.reg), c.value);
    }
    EXPECT_EQ(p.sys.log, c.calls);
}

// The first EPP cycle after the claim costs three calls: the mode, the transfer, and one
// PPRCONTROL to see what the kernel did to its copy of the control lines. Later cycles do without
// the last, and without the first while the mode stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, PpdevAccess,
    testing::Values(
        Translation{"data_write", true, 0, 0x55, {"ioctl 3 PPWDATA 0x55"}},
        Translation{"status_write_is_skipped", true, 1, 0x01, {}},
        Translation{"control_write", true, 2, 0x09, {"ioctl 3 PPWCONTROL 0x09"}},
        Translation{"epp_address_write",
                    true,
                    3,
                    0x02,
                    {"ioctl 3 PPSETMODE EPP|ADDR", "write 3 0x02", "ioctl 3 PPRCONTROL"}},
        Translation{
            "epp_data_write", true, 4, 0x80, {"ioctl 3 PPSETMODE EPP", "write 3 0x80", "ioctl 3 PPRCONTROL"}},
        Translation{"data_read", false, 0, 0x5A, {"ioctl 3 PPRDATA"}},
        Translation{"status_read", false, 1, 0x78, {"ioctl 3 PPRSTATUS"}},
        Translation{"control_read", false, 2, 0x04, {"ioctl 3 PPRCONTROL"}},
        Translation{"epp_address_read",
                    false,
                    3,
                    0x34,
                    {"ioctl 3 PPSETMODE EPP|ADDR", "read 3 1", "ioctl 3 PPRCONTROL"}},
        Translation{
            "epp_data_read", false, 4, 0x34, {"ioctl 3 PPSETMODE EPP", "read 3 1", "ioctl 3 PPRCONTROL"}}),
    [](const auto& test_case) { return std::string(test_case.param.what); });

TEST(PpdevAccess, ControlValuesReachThePortUnchanged)
{
    Claimed p;
    Log expected;
    // Neighbouring values differ, so each write costs a call. A control value the lines already
    // hold can be left out, as the next test shows.
    for (uint8_t value : std::initializer_list<uint8_t>{0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x09}) {
        p.port->out(2, value);
        expected.push_back("ioctl 3 PPWCONTROL " + test::hex8(value));
    }
    EXPECT_EQ(p.sys.log, expected);
}

// Bit 5 turns the data lines round by PPDATADIR: a PPWCONTROL with it set
// would make the kernel log a line each time. The lines go by PPWCONTROL
// without it, and only when they change.
TEST(PpdevAccess, TheDataDirectionGoesByPpdatadirAndTheLinesWithoutBit5)
{
    Claimed p;
    p.port->out(2, 0x20);
    p.port->out(2, 0x24);
    p.port->out(2, 0x24);
    p.port->out(2, 0x21);
    p.port->out(0, 0x5A);
    p.port->out(2, 0x20);
    EXPECT_EQ(p.sys.log, (Log{"ioctl 3 PPDATADIR 1", "ioctl 3 PPWCONTROL 0x00", "ioctl 3 PPWCONTROL 0x04",
                              "ioctl 3 PPWCONTROL 0x01", "ioctl 3 PPDATADIR 0", "ioctl 3 PPWDATA 0x5a",
                              "ioctl 3 PPDATADIR 1", "ioctl 3 PPWCONTROL 0x00"}));
    for (const std::string& line : p.sys.log)
        if (line.rfind("ioctl 3 PPWCONTROL", 0) == 0) {
            EXPECT_EQ(line.find("0x2"), std::string::npos) << line;
        }
}

TEST(PpdevAccess, SetsTheEppModeOnlyWhenItChanges)
{
    // EPP set_ai_data(2, 0x80), two data writes, a data read, then
    // set_ai_data(0, 0x34) as the link makes them. On a pure EPP chip the
    // kernel's EPP cycles leave the control lines alone, so only the first
    // control write changes them; the kernel's copy of them after the first
    // EPP call tells that the kernel does not wrap its calls in ECR switches.
    Claimed p;
    p.sys.epp_bytes = {0x12};
    p.port->out(2, 0x01);
    p.port->out(3, 0x02);
    p.port->out(2, 0x01);
    p.port->out(4, 0x80);
    p.port->out(4, 0x81);
    EXPECT_EQ(p.port->in(4), 0x12);
    p.port->out(2, 0x01);
    p.port->out(3, 0x00);
    p.port->out(2, 0x01);
    p.port->out(4, 0x34);
    // Ten accesses become twelve calls. The six EPP cycles need four mode changes, since 0x80,
    // 0x81 and the read share one; the first adds PPRCONTROL; and of the four control writes of
    // 0x01 the last three are dropped.
    EXPECT_EQ(p.sys.log,
              (Log{"ioctl 3 PPWCONTROL 0x01", "ioctl 3 PPSETMODE EPP|ADDR", "write 3 0x02",
                   "ioctl 3 PPRCONTROL", "ioctl 3 PPSETMODE EPP", "write 3 0x80", "write 3 0x81", "read 3 1",
                   "ioctl 3 PPSETMODE EPP|ADDR", "write 3 0x00", "ioctl 3 PPSETMODE EPP", "write 3 0x34"}));
}

TEST(PpdevAccess, AModeTheKernelRefusedIsAskedForAgain)
{
    Claimed p;
    // Only the mode call fails; the transfer is still made. The port must not record the refused
    // mode, or the second write would go out without asking for it, as 0x81 does in the test
    // above.
    p.sys.failing_request = PPSETMODE;
    p.port->out(4, 0x01);
    p.port->out(4, 0x02);
    EXPECT_EQ(p.sys.log, (Log{"ioctl 3 PPSETMODE EPP", "write 3 0x01", "ioctl 3 PPRCONTROL",
                              "ioctl 3 PPSETMODE EPP", "write 3 0x02"}));
}

TEST(PpdevAccess, ATimedOutOrFailedReadGivesFloatingLines)
{
    Claimed p;  // no EPP byte waiting: the cycle times out
    EXPECT_EQ(p.port->in(4), 0xFF);
    // With 0x00 in the register, a result of 0xFF can come only from the failed call.
    p.sys.status = 0x00;
    p.sys.failing_request = PPRSTATUS;
    EXPECT_EQ(p.port->in(1), 0xFF);
}

TEST(PpdevAccess, DrivesTheDataLinesAgainAfterAnEppRead)
{
    // The SPP fall-back of the probe: an EPP read, then software cycles.
    // The kernel's EPP read on a combined ECP/EPP chip leaves the data
    // lines turned round; a pure EPP chip's hardware turns them back itself.
    Claimed p(PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE | PARPORT_MODE_EPP | PARPORT_MODE_ECP);
    p.sys.epp_bytes = {0x00};
    p.port->in(4);
    p.port->out(0, 0x02);
    p.port->out(0, 0x00);
    // PPDATADIR 0 comes once, before the first data byte; the second finds the lines driven again.
    // With ECP among the modes there is also no PPRCONTROL after the first EPP cycle, unlike on
    // the pure EPP chip below.
    EXPECT_EQ(p.sys.log, (Log{"ioctl 3 PPSETMODE EPP", "read 3 1", "ioctl 3 PPDATADIR 0",
                              "ioctl 3 PPWDATA 0x02", "ioctl 3 PPWDATA 0x00"}));

    Claimed pure;
    pure.sys.epp_bytes = {0x00};
    pure.port->in(4);
    pure.port->out(0, 0x02);
    EXPECT_EQ(pure.sys.log,
              (Log{"ioctl 3 PPSETMODE EPP", "read 3 1", "ioctl 3 PPRCONTROL", "ioctl 3 PPWDATA 0x02"}));

    // A chip whose modes the kernel did not tell: the lines are taken as
    // turned round.
    FakePpdevSys sys;
    // A refused PPGETMODES does not fail the open: the port comes back usable, and the lists below
    // match those of the chip with ECP.
    sys.failing_request = PPGETMODES;
    std::string error;
    PpdevFailure failure;
    auto unknown = open_port(sys, error, failure);
    ASSERT_NE(unknown, nullptr) << error;
    sys.failing_request = 0;
    sys.log.clear();
    sys.epp_bytes = {0x00};
    unknown->in(4);
    unknown->out(0, 0x02);
    EXPECT_EQ(sys.log,
              (Log{"ioctl 3 PPSETMODE EPP", "read 3 1", "ioctl 3 PPDATADIR 0", "ioctl 3 PPWDATA 0x02"}));
}

}  // namespace
