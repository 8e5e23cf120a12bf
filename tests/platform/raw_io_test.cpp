/*
 * Checks the raw port by the ioperm, inb and outb calls it makes on FakePortIo, whose registers
 * map holds what inb reads. Opening gains the five ports from the base up and, if an ECR address
 * is given, that port too; the ECR is then tested, and either switched to EPP mode or given up.
 * Accesses go straight to base plus register number. Release undoes the opening in reverse order,
 * with the ECR restored while its port is still granted. The last tests cover the message for each
 * reason ioperm can refuse.
 */
#include "platform/raw_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/platform/fakes.h"

namespace {

using Log = std::vector<std::string>;
using test::FakePortIo;

TEST(RawIo, GainsTheFivePortsAndUsesThemAsTheyAre)
{
    FakePortIo io;
    // What out() writes does not change these values: in(4) below gives 0x34 after 0x80 was
    // written there, and the data register, not set here, reads 0xFF.
    io.registers[0x379] = 0x78;
    io.registers[0x37C] = 0x34;
    std::string error;
    // An ECR address of 0 means there is none to test, so the log has a single ioperm.
    auto port = open_raw_port(io, 0x378, 0, error);
    ASSERT_NE(port, nullptr) << error;
    port->out(0, 0x55);
    port->out(2, 0x09);
    port->out(3, 0x02);
    port->out(4, 0x80);
    EXPECT_EQ(port->in(1), 0x78);
    EXPECT_EQ(port->in(4), 0x34);
    EXPECT_EQ(port->in(0), 0xFF);
    // The ioperm entries give first port, count, and 1 to gain or 0 to give back: 0x378 with 5
    // covers 0x378 to 0x37C.
    EXPECT_EQ(io.log, (Log{"ioperm 0x378 5 1", "outb 0x55 0x0378", "outb 0x09 0x037a", "outb 0x02 0x037b",
                           "outb 0x80 0x037c", "inb 0x0379", "inb 0x037c", "inb 0x0378"}));
}

TEST(RawIo, ClearsTheEppTimeOutAsTheKernelDoes)
{
    // Flag clear: one status read. Flag set: two more reads, then bit 0
    // written as 1 and as 0, for the chips that clear it either way.
    FakePortIo io;
    io.registers[0x379] = 0x7E;
    std::string error;
    auto port = open_raw_port(io, 0x378, 0, error);
    ASSERT_NE(port, nullptr) << error;
    io.log.clear();
    port->out(1, 0x01);
    EXPECT_EQ(io.log, (Log{"inb 0x0379"}));
    io.registers[0x379] = 0x7F;
    io.log.clear();
    port->out(1, 0x01);
    // 0x7F with bit 0 set stays 0x7F, and with it cleared is 0x7E. The fake goes on reading 0x7F,
    // yet the sequence ends after one pass: it does not wait for the flag to drop.
    EXPECT_EQ(io.log,
              (Log{"inb 0x0379", "inb 0x0379", "inb 0x0379", "outb 0x7f 0x0379", "outb 0x7e 0x0379"}));
}

TEST(RawIo, ATimeOutCostsOneStatusReadAndOnlyAfterAnEppCycle)
{
    FakePortIo io;
    // Bit 0 is set from the start, so the first timed_out() below can be false only because no EPP
    // cycle has been made.
    io.registers[0x379] = 0x7F;
    std::string error;
    auto port = open_raw_port(io, 0x378, 0, error);
    ASSERT_NE(port, nullptr) << error;
    io.log.clear();
    port->out(2, 0x01);
    port->out(0, 0x12);
    EXPECT_FALSE(port->timed_out()) << "software cycles report no time-out";
    port->out(3, 0x02);
    port->out(4, 0x80);
    // Two EPP cycles went before, but the status is read once, here, and not after each cycle.
    EXPECT_TRUE(port->timed_out());
    EXPECT_EQ(io.log, (Log{"outb 0x01 0x037a", "outb 0x12 0x0378", "outb 0x02 0x037b", "outb 0x80 0x037c",
                           "inb 0x0379"}));
    io.registers[0x379] = 0x7E;
    // A new EPP cycle makes timed_out() go by the status register again. No clearing write is
    // needed for the answer to turn false, unlike with the ppdev port, which remembers the
    // time-out itself.
    port->in(4);
    EXPECT_FALSE(port->timed_out());
}

TEST(RawIo, GivesThePortsBackOnce)
{
    FakePortIo io;
    std::string error;
    auto port = open_raw_port(io, 0x278, 0, error);
    ASSERT_NE(port, nullptr);
    port->release();
    // The destructor runs after release() and must not give the ports back twice: another owner in
    // the process could have gained them since.
    port.reset();
    EXPECT_EQ(io.log, (Log{"ioperm 0x278 5 1", "ioperm 0x278 5 0"}));
}

// The ECR is tested for the kernel's way (its FIFO bits read 01, and 0x34
// written reads back as 0x35), switched from there to EPP mode keeping its
// other bits, and given back as found; between two modes from 010 up the
// switch passes through PS2 mode.
struct EcrCase {
    const char* what;
    // The ECR as the open finds it. Its top three bits are the mode; the low five have to survive
    // the switch.
    uint8_t found;
    // Only the calls after the ECR test; the test's own calls are the same in each case and are
    // added in the test body.
    Log opening;
    Log release;
};

class RawIoEcr : public testing::TestWithParam<EcrCase> {};

TEST_P(RawIoEcr, IsInEppModeForTheRunAndGivenBackAsFound)
{
    const EcrCase& c = GetParam();
    FakePortIo io;
    // Makes the fake treat this address as an ECR, which answers the written 0x34 with 0x35.
    // Without it the register would keep its set value, as in the no_read_back case below.
    io.ecr = 0x77A;
    io.registers[0x77A] = c.found;
    // Bit 0 is clear, so the ECR test reads the control register and has nothing to change there.
    io.registers[0x37A] = 0xC4;
    std::string error;
    auto port = open_raw_port(io, 0x378, 0x77A, error);
    ASSERT_NE(port, nullptr) << error;
    Log opening = {"ioperm 0x378 5 1", "ioperm 0x77a 1 1", "inb 0x037a",
                   "inb 0x077a",       "outb 0x34 0x077a", "inb 0x077a"};
    opening.insert(opening.end(), c.opening.begin(), c.opening.end());
    EXPECT_EQ(io.log, opening);
    io.log.clear();
    // The release reads the ECR before writing it, so the fake is given the value of EPP mode: for
    // 0x75, the low bits 0x15 with 0x80 make 0x95.
    io.registers[0x77A] = static_cast<uint8_t>((c.found & 0x1F) | 0x80);
    port.reset();
    Log release = c.release;
    // The ECR is written back before its permission goes; on x86 an access to a port without
    // permission kills the process with a signal.
    release.insert(release.end(), {"ioperm 0x77a 1 0", "ioperm 0x378 5 0"});
    EXPECT_EQ(io.log, release);
}

// The test leaves the ECR at 0x35, PS2 mode, so one write of 0x95 reaches EPP mode from each
// start. The way back depends on the mode found: 0x75 is mode 011 and EPP is 100, so 0x35 goes
// between them, while 0x35, 0x15 and an unchanged 0x95 take one write.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawIoEcr,
    testing::Values(EcrCase{"from_ps2", 0x35, {"outb 0x95 0x077a"}, {"inb 0x077a", "outb 0x35 0x077a"}},
                    EcrCase{"from_spp", 0x15, {"outb 0x95 0x077a"}, {"inb 0x077a", "outb 0x15 0x077a"}},
                    EcrCase{"from_ecp",
                            0x75,
                            {"outb 0x95 0x077a"},
                            {"inb 0x077a", "outb 0x35 0x077a", "outb 0x75 0x077a"}},
                    EcrCase{"already_epp", 0x95, {"outb 0x95 0x077a"}, {"inb 0x077a", "outb 0x95 0x077a"}}),
    [](const auto& test_case) { return std::string(test_case.param.what); });

// Where the test finds no ECR the port is driven by its five registers
// alone, and the ECR's address is given back at once. A control register
// seen again at the ECR's address reads its bits 0-1 there: with nWrite
// let go for the test they read 00, not the ECR's 01.
TEST(RawIo, WithoutAnEcrWhereOneMayBeThePortGoesByItsFiveRegisters)
{
    struct Case {
        const char* what;
        uint8_t control;  // the control register as found
        uint8_t other;    // what the ECR's address reads
        Log test;
    };
    // 0xFF and 0x34 end in 11 and 00, so they are turned down before anything is written. 0x01
    // passes that check but does not read back as 0x35. In the last case control bit 0 is set, so
    // 0xC4 is written for the test and 0xC5 put back afterwards.
    for (const Case& c :
         {Case{"nothing_there", 0xC4, 0xFF, {"inb 0x037a", "inb 0x077a"}},
          Case{"no_fifo_bits", 0xC4, 0x34, {"inb 0x037a", "inb 0x077a"}},
          Case{"no_read_back", 0xC4, 0x01, {"inb 0x037a", "inb 0x077a", "outb 0x34 0x077a", "inb 0x077a"}},
          Case{"control_seen_again",
               0xC5,
               0xC4,
               {"inb 0x037a", "outb 0xc4 0x037a", "inb 0x077a", "outb 0xc5 0x037a"}}}) {
        SCOPED_TRACE(c.what);
        FakePortIo io;
        io.registers[0x37A] = c.control;
        io.registers[0x77A] = c.other;
        std::string error;
        auto port = open_raw_port(io, 0x378, 0x77A, error);
        ASSERT_NE(port, nullptr) << error;
        Log expected = {"ioperm 0x378 5 1", "ioperm 0x77a 1 1"};
        expected.insert(expected.end(), c.test.begin(), c.test.end());
        expected.push_back("ioperm 0x77a 1 0");
        EXPECT_EQ(io.log, expected);
        io.log.clear();
        port->out(4, 0x80);
        port.reset();
        // No ECR call appears at the release: its port was given back during the open.
        EXPECT_EQ(io.log, (Log{"outb 0x80 0x037c", "ioperm 0x378 5 0"}));
    }
}

TEST(RawIo, ARefusedEcrGivesTheFivePortsBack)
{
    // An ECP high base beyond the ports that ioperm grants.
    FakePortIo io;
    io.refuse_from = 0xFFFF;
    std::string error;
    auto port = open_raw_port(io, 0x378, 0xFFFF, error);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(io.log, (Log{"ioperm 0x378 5 1", "ioperm 0xffff 1 1", "ioperm 0x378 5 0"}));
    // The message names the address that was refused, 0xffff, and not the base 0x378, which had
    // been granted.
    EXPECT_EQ(
        error,
        "raw port I/O at 0xffff refused: not a valid port range: check the base address in KFL14_PORTS");
}

struct Refusal {
    const char* what;
    int err;
    bool root;
    // The kernel lists the lockdown states and puts the one in force in brackets, so [none] means
    // no lockdown.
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
    EXPECT_EQ(open_raw_port(io, 0x378, 0, error), nullptr);
    EXPECT_EQ(error, c.message);
}

// For EPERM the lockdown is judged before root: lockdown_not_root gets the lockdown text, since
// sudo would not help there. The other error numbers decide the text by themselves, and one
// without advice of its own, ENOMEM, gets the system's description.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawIoRefused,
    testing::Values(
        Refusal{
            "not_root", EPERM, false, "[none] integrity confidentiality\n",
            "raw port I/O at 0x378 refused: it needs root or the CAP_SYS_RAWIO capability: run kfl14 with "
            "sudo, or use ppdev (unset KFL14_IO)"},
        Refusal{
            "not_root_old_kernel", EPERM, false, "",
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
        Refusal{
            "no_ioperm_in_kernel", ENOSYS, true, "",
            "raw port I/O at 0x378 refused: this kernel was built without ioperm (CONFIG_X86_IOPL_IOPERM is "
            "off): use ppdev (unset KFL14_IO)"},
        Refusal{"no_port_instructions", EOPNOTSUPP, true, "",
                "raw port I/O at 0x378 refused: this machine has no port instructions (raw I/O exists on x86 "
                "only): use ppdev (unset KFL14_IO)"},
        Refusal{
            "bad_range", EINVAL, true, "",
            "raw port I/O at 0x378 refused: not a valid port range: check the base address in KFL14_PORTS"},
        Refusal{"other", ENOMEM, true, "", "raw port I/O at 0x378 refused: Cannot allocate memory"}),
    [](const auto& test_case) { return std::string(test_case.param.what); });

// Chosen without KFL14_IO (the port has no ppdev device), the remedy is the
// device, not a variable that is not set.
TEST(RawIo, TheRemedyWithoutKfl14IoIsThePpdevDriver)
{
    FakePortIo io;
    io.ioperm_error = ENOSYS;
    io.root = true;
    std::string error;
    // With the last argument false the remedy ends in how to load the driver; the table above,
    // which leaves the argument out, expects "unset KFL14_IO" for the same ENOSYS.
    EXPECT_EQ(open_raw_port(io, 0x378, 0, error, false), nullptr);
    EXPECT_EQ(
        error,
        "raw port I/O at 0x378 refused: this kernel was built without ioperm (CONFIG_X86_IOPL_IOPERM is "
        "off): use ppdev (load it: sudo modprobe ppdev)");
}

}  // namespace
