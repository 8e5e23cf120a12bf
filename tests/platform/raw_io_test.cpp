#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/raw_io.h"
#include "tests/platform/fakes.h"

namespace {

using Log = std::vector<std::string>;
using test::FakePortIo;

TEST(RawIo, GainsTheFivePortsAndUsesThemAsTheyAre)
{
    FakePortIo io;
    io.registers[0x379] = 0x78;
    io.registers[0x37C] = 0x34;
    std::string error;
    auto port = open_raw_port(io, 0x378, error);
    ASSERT_NE(port, nullptr) << error;
    port->out(0, 0x55);
    port->out(1, 0x01);  // clears the EPP time-out flag on the real port
    port->out(2, 0x09);
    port->out(3, 0x02);
    port->out(4, 0x80);
    EXPECT_EQ(port->in(1), 0x78);
    EXPECT_EQ(port->in(4), 0x34);
    EXPECT_EQ(port->in(0), 0xFF);
    EXPECT_EQ(io.log, (Log{"ioperm 0x378 5 1", "outb 0x55 0x0378", "outb 0x01 0x0379", "outb 0x09 0x037a",
                           "outb 0x02 0x037b", "outb 0x80 0x037c", "inb 0x0379", "inb 0x037c", "inb 0x0378"}));
}

TEST(RawIo, GivesThePortsBackOnce)
{
    FakePortIo io;
    std::string error;
    auto port = open_raw_port(io, 0x278, error);
    ASSERT_NE(port, nullptr);
    port->release();
    port.reset();
    EXPECT_EQ(io.log, (Log{"ioperm 0x278 5 1", "ioperm 0x278 5 0"}));
}

struct Refusal {
    const char* what;
    int err;
    bool root;
    const char* lockdown;
    std::string message;
};

class RawIoRefused : public testing::TestWithParam<Refusal> {};

TEST_P(RawIoRefused, SaysWhyAndWhatToDo)
{
    const Refusal& c = GetParam();
    FakePortIo io;
    io.ioperm_error = c.err;
    io.root = c.root;
    io.lockdown_state = c.lockdown;
    std::string error;
    EXPECT_EQ(open_raw_port(io, 0x378, error), nullptr);
    EXPECT_EQ(error, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawIoRefused,
    testing::Values(
        Refusal{"not_root", EPERM, false, "[none] integrity confidentiality\n",
                "raw port I/O at 0x378 refused: it needs root or the CAP_SYS_RAWIO capability: run kfl14 with "
                "sudo, or use ppdev (unset KFL14_IO)"},
        Refusal{"not_root_old_kernel", EPERM, false, "",
                "raw port I/O at 0x378 refused: it needs root or the CAP_SYS_RAWIO capability: run kfl14 with "
                "sudo, or use ppdev (unset KFL14_IO)"},
        Refusal{"lockdown", EPERM, true, "none [integrity] confidentiality\n",
                "raw port I/O at 0x378 refused: the kernel is locked down (Secure Boot): use ppdev instead "
                "(unset KFL14_IO and load the driver: sudo modprobe ppdev)"},
        Refusal{"lockdown_not_root", EPERM, false, "none integrity [confidentiality]\n",
                "raw port I/O at 0x378 refused: the kernel is locked down (Secure Boot): use ppdev instead "
                "(unset KFL14_IO and load the driver: sudo modprobe ppdev)"},
        Refusal{"root_without_capability", EPERM, true, "[none] integrity confidentiality\n",
                "raw port I/O at 0x378 refused: this process lacks the CAP_SYS_RAWIO capability (a container "
                "or a restricted service): grant it, or use ppdev (unset KFL14_IO)"},
        Refusal{"no_ioperm_in_kernel", ENOSYS, true, "",
                "raw port I/O at 0x378 refused: this kernel was built without ioperm (CONFIG_X86_IOPL_IOPERM is "
                "off): use ppdev (unset KFL14_IO)"},
        Refusal{"no_port_instructions", EOPNOTSUPP, true, "",
                "raw port I/O at 0x378 refused: this machine has no port instructions (raw I/O exists on x86 "
                "only): use ppdev (unset KFL14_IO)"},
        Refusal{"bad_range", EINVAL, true, "",
                "raw port I/O at 0x378 refused: not a valid port range: check the base address in KFL14_PORTS"},
        Refusal{"other", ENOMEM, true, "", "raw port I/O at 0x378 refused: Cannot allocate memory"}),
    [](const auto& test_case) { return std::string(test_case.param.what); });

}  // namespace
