/*
 * Opens the hardware backend over a fake kernel and fake port instructions, and checks which ports
 * land in its table, whether each is reached through ppdev or raw I/O, and the text of each
 * failure. A test lists ports in a sample /proc tree, sets errors in the fakes, opens the backend,
 * and then compares the calls the fakes logged. The logs grow through a test, so they are cleared
 * before a part whose exact calls matter. The fake kernel hands out descriptors from 3 upwards,
 * which is how a log line is matched to its port.
 */
#include "platform/hw_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/fakes.h"
#include "tests/support/temp_dir.h"

namespace {

using Log = std::vector<std::string>;

// A machine: the kernel's port list in a sample /proc tree, and fakes for
// ppdev and the port instructions.
class Machine : public testing::Test {
protected:
    test::TempDir proc;
    test::FakePpdevSys sys;
    test::FakePortIo io;
    // Kept from one open() to the next within a test. A success after a failure must therefore
    // find it emptied by open_hw_backend, or the check in open() fails.
    std::string error;

    // Writes the two addresses in decimal with a tab between them: 0x378 becomes "888\t1912", the
    // second being base + 0x400 (0x778).
    void list(unsigned number, unsigned base)
    {
        proc.write("parport" + std::to_string(number) + "/base-addr",
                   std::to_string(base) + "\t" + std::to_string(base + 0x400) + "\n");
    }

    std::unique_ptr<Backend> open(const std::string& io_way = "", const std::string& ports = "")
    {
        HwSettings settings;
        settings.io = io_way;
        settings.ports = ports;
        settings.kernel_dir = proc.path();
        settings.dev_dir = "/dev";
        auto backend = open_hw_backend(settings, sys, this->io, error);
        // A null backend and a message go together: a failure without a text, or a success that
        // leaves one, fails the calling test here.
        EXPECT_EQ(backend == nullptr, !error.empty()) << error;
        return backend;
    }

    static std::vector<uint16_t> table(Backend& b) { return {b.port_word(0), b.port_word(1)}; }
};

TEST_F(Machine, NoPortIsAnEmptyTableUnlessAWayWasAskedFor)
{
    auto backend = open();
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(table(*backend), (std::vector<uint16_t>{0, 0}));
    // With an empty table a read gives 0xFF and a write is dropped, and neither reaches a fake.
    EXPECT_EQ(backend->in(0x379), 0xFF);
    backend->out(0x378, 0x00);
    EXPECT_TRUE(sys.log.empty());
    EXPECT_TRUE(io.log.empty());

    // Naming a port does not change the message, since ppdev needs a port that the kernel lists.
    for (const char* ports : {"", "0x378"}) {
        EXPECT_EQ(open("ppdev", ports), nullptr);
        EXPECT_EQ(error,
                  "KFL14_IO=ppdev: the kernel lists no parallel port: load its drivers (sudo modprobe "
                  "parport_pc ppdev) and check that the port is enabled in the BIOS set-up");
    }
    EXPECT_EQ(open("raw"), nullptr);
    EXPECT_EQ(error,
              "KFL14_IO=raw: no port to use, as the kernel lists none: give the port's base address, for "
              "example KFL14_PORTS=0x378");
    EXPECT_TRUE(io.log.empty());
}

TEST_F(Machine, TheTableIsTheKernelsFirstTwoPortsThroughPpdev)
{
    list(0, 0x378);
    list(1, 0x278);
    // A third listed port is left out of the table; the accesses to 0x3BC and 0x3BD below rely on
    // that.
    list(2, 0x3BC);
    auto backend = open();
    ASSERT_NE(backend, nullptr) << error;
    EXPECT_EQ(table(*backend), (std::vector<uint16_t>{0x378, 0x278}));
    EXPECT_EQ(sys.open_fds, (std::set<int>{3, 4}));
    EXPECT_TRUE(io.log.empty()) << "no raw I/O where ppdev works";

    sys.log.clear();
    // The address picks both the port and the register: 0x37A is 0x378 + 2, the control register
    // on descriptor 3, while 0x27C is 0x278 + 4, an EPP data cycle on descriptor 4, which needs
    // EPP mode set first.
    backend->out(0x37A, 0x04);
    backend->out(0x27C, 0x80);
    backend->out(0x3BC, 0x11);  // not in the table: never passed on
    sys.status = 0x78;
    EXPECT_EQ(backend->in(0x279), 0x78);
    EXPECT_EQ(backend->in(0x3BD), 0xFF);
    // One below the first port's base, so it belongs to no port.
    EXPECT_EQ(backend->in(0x377), 0xFF);
    EXPECT_EQ(sys.log, (Log{"ioctl 3 PPWCONTROL 0x04", "ioctl 4 PPSETMODE EPP", "write 4 0x80",
                            "ioctl 4 PPRCONTROL", "ioctl 4 PPRSTATUS"}));

    sys.log.clear();
    backend->close();
    // Port 2 made an EPP cycle: it goes back to compatibility mode first.
    EXPECT_EQ(sys.log, (Log{"ioctl 3 PPRELEASE", "close 3", "ioctl 4 PPSETMODE COMPAT", "ioctl 4 PPRELEASE",
                            "close 4"}));
}

TEST_F(Machine, KFL14_PORTSGivesTheTableInItsOwnOrder)
{
    list(0, 0x378);
    list(1, 0x278);
    auto backend = open("", "0x278,0x378");
    ASSERT_NE(backend, nullptr) << error;
    EXPECT_EQ(table(*backend), (std::vector<uint16_t>{0x278, 0x378}));
    // The device number follows the kernel's list, not the place in KFL14_PORTS: 0x278 is parport1
    // and is opened first. Opening a port logs four calls, so the second open is at index 4.
    EXPECT_EQ(sys.log[0], "open /dev/parport1 rdwr nonblock cloexec");
    EXPECT_EQ(sys.log[4], "open /dev/parport0 rdwr nonblock cloexec");
}

TEST_F(Machine, APortNoDriverListsGoesByRawIo)
{
    list(0, 0x378);
    auto backend = open("", "0x3bc");
    ASSERT_NE(backend, nullptr) << error;
    EXPECT_EQ(table(*backend), (std::vector<uint16_t>{0x3BC, 0}));
    EXPECT_TRUE(sys.log.empty());
    backend->out(0x3BE, 0x04);
    // The range of 5 runs from the base to base + 4, 0x3bc to 0x3c0, and so takes in the EPP data
    // register.
    EXPECT_EQ(io.log, (Log{"ioperm 0x3bc 5 1", "outb 0x04 0x03be"}));
}

// The kernel lists ECP only where it uses the chip's FIFO: an ECP+EPP chip
// on most kernels lists EPP alone, as a pure EPP chip does. A port listed
// with ECP and without EPP is an ECP chip, whose ECR mode 100 is no EPP.
TEST_F(Machine, RawIoLooksForAnEcrWhereverTheModesListEpp)
{
    struct Case {
        const char* modes;
        const char* ports;
        const char* ecr;  // nullptr: the ECR is left alone
    };
    // The expected ECR is the port's second address plus 2: 0x778 + 2 = 0x77a for the listed port,
    // 0x1000 + 2 = 0x1002 where the setting gives one after the colon. For 0x3bc without a second
    // address, no ECR is asked for.
    for (const Case& c : {Case{"PCSPP,TRISTATE,COMPAT,EPP,ECP,DMA\n", "", "0x77a"},
                          // An ECP chip without EPP: mode 100 is no EPP mode there.
                          Case{"PCSPP,TRISTATE,COMPAT,ECP\n", "", nullptr},
                          Case{"PCSPP,TRISTATE,COMPAT,ECP,DMA\n", "", nullptr},
                          Case{"PCSPP,TRISTATE,EPP\n", "", "0x77a"}, Case{"PCSPP,TRISTATE\n", "", nullptr},
                          Case{"PCSPP,TRISTATE,COMPAT,EPP,ECP\n", "0x378:0x1000", "0x1002"},
                          Case{"PCSPP,TRISTATE,COMPAT,EPP,ECP\n", "0x3bc", nullptr},
                          Case{"PCSPP,TRISTATE,COMPAT,EPP,ECP\n", "0x3bc:0x7bc", "0x7be"}}) {
        SCOPED_TRACE(std::string(c.modes) + " " + c.ports);
        list(0, 0x378);
        proc.write("parport0/modes", c.modes);
        // Lines from the round before would otherwise satisfy the search below.
        io.log.clear();
        auto backend = open("raw", c.ports);
        ASSERT_NE(backend, nullptr) << error;
        const std::string wanted = c.ecr ? std::string("ioperm ") + c.ecr + " 1 1" : "";
        // The ECR is requested as a range of one, so its line ends in " 1 1"; the port's own
        // request ends in " 5 1" and does not match. Searching for any address also catches a
        // request at a wrong one where none is due.
        const bool asked = std::find_if(io.log.begin(), io.log.end(), [](const std::string& line) {
                               return line.rfind("ioperm", 0) == 0 && line.find(" 1 1") != std::string::npos;
                           }) != io.log.end();
        EXPECT_EQ(asked, c.ecr != nullptr) << testing::PrintToString(io.log);
        if (c.ecr) {
            EXPECT_NE(std::find(io.log.begin(), io.log.end(), wanted), io.log.end());
        }
    }
}

TEST_F(Machine, EachPortReportsItsOwnTimeOuts)
{
    list(0, 0x378);
    list(1, 0x278);
    auto backend = open("ppdev");
    ASSERT_NE(backend, nullptr) << error;
    backend->out(0x27C, 0x80);
    EXPECT_FALSE(backend->epp_timed_out(0x278));
    // The write moves 0 of 1 byte, which counts as a time-out and must mark 0x278 alone.
    sys.written = 0;
    backend->out(0x27C, 0x80);
    EXPECT_TRUE(backend->epp_timed_out(0x278));
    EXPECT_FALSE(backend->epp_timed_out(0x378));
    EXPECT_FALSE(backend->epp_timed_out(0x3BC)) << "not a port of the table";
}

TEST_F(Machine, WithoutPpdevRawIoIsUsedWherePermitted)
{
    list(0, 0x378);
    // A missing device lets the default way fall back to raw I/O, unlike a held port, which stops
    // the open.
    sys.open_errors["/dev/parport0"] = ENOENT;
    auto backend = open();
    ASSERT_NE(backend, nullptr) << error;
    backend->out(0x378, 0x12);
    EXPECT_EQ(io.log, (Log{"ioperm 0x378 5 1", "outb 0x12 0x0378"}));
}

TEST_F(Machine, WhenNeitherWayWorksThePpdevProblemIsReported)
{
    list(0, 0x378);
    sys.open_errors["/dev/parport0"] = EACCES;
    // Both ways are now closed; the message still names the ppdev cause, with the group that the
    // fake's group_of gives.
    io.ioperm_error = EPERM;
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(error,
              "cannot open /dev/parport0: permission denied: add yourself to group lp "
              "(sudo usermod -aG lp $USER) and log in again");
}

TEST_F(Machine, AHeldPortIsNotTakenBehindTheKernelsBack)
{
    list(0, 0x378);
    // Both kinds of claim fail, so sharing the port is no way out either.
    sys.exclusive_claim_error = ENXIO;
    sys.shared_claim_error = ENXIO;
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(error,
              "cannot claim /dev/parport0: another program holds the port for itself (another kfl14, or a "
              "tool using ppdev): let it finish or stop it, then try again");
    EXPECT_TRUE(io.log.empty());
}

TEST_F(Machine, KFL14_IOForcesOneWay)
{
    list(0, 0x378);
    sys.open_errors["/dev/parport0"] = ENOENT;
    EXPECT_EQ(open("ppdev"), nullptr);
    EXPECT_EQ(error,
              "cannot open /dev/parport0: no such device: the ppdev module is not loaded: load it with sudo "
              "modprobe ppdev (add ppdev to /etc/modules to load it at every boot)");
    // Raw I/O would have been granted here, but a forced ppdev does not fall back to it.
    EXPECT_TRUE(io.log.empty());

    sys.open_errors.clear();
    sys.log.clear();
    auto raw = open("raw");
    ASSERT_NE(raw, nullptr) << error;
    // Still descriptor 3, because the failed open above used up no number.
    EXPECT_EQ(sys.log, (Log{"open /dev/parport0 rdwr nonblock cloexec", "ioctl 3 PPEXCL", "ioctl 3 PPCLAIM",
                            "ioctl 3 PPGETMODES"}))
        << "raw I/O holds the port's ppdev claim for the run";
    EXPECT_EQ(io.log, (Log{"ioperm 0x378 5 1"}));
    sys.log.clear();
    raw->close();
    EXPECT_EQ(io.log.back(), "ioperm 0x378 5 0");
    EXPECT_EQ(sys.log, (Log{"ioctl 3 PPRELEASE", "close 3"})) << "the claim is given back after the ports";
    io.log.clear();

    io.ioperm_error = EPERM;
    EXPECT_EQ(open("raw"), nullptr);
    EXPECT_EQ(error,
              "raw port I/O at 0x378 refused: it needs root or the CAP_SYS_RAWIO capability: run kfl14 with "
              "sudo, or use ppdev (unset KFL14_IO)");

    // Without KFL14_IO this same unlisted port goes by raw I/O; forcing ppdev turns it into an
    // error.
    EXPECT_EQ(open("ppdev", "0x3bc"), nullptr);
    EXPECT_EQ(error,
              "KFL14_IO=ppdev: the kernel lists no parallel port at 0x3bc (it lists 0x378): name a listed "
              "port in KFL14_PORTS, or use KFL14_IO=raw for a port that no driver lists");

    // The value is matched with its case.
    EXPECT_EQ(open("PPDEV"), nullptr);
    EXPECT_EQ(error,
              "KFL14_IO=PPDEV is not known: use KFL14_IO=ppdev or KFL14_IO=raw, or unset it to let kfl14 "
              "choose");
}

// Raw I/O on a port that another program holds through ppdev is refused as
// ppdev refuses it; a port without a ppdev device is driven unclaimed.
TEST_F(Machine, RawIoTakesNoPortThatAnotherDriverHolds)
{
    list(0, 0x378);
    // The fake would still grant a shared claim, yet raw I/O is refused.
    sys.exclusive_claim_error = EBUSY;
    EXPECT_EQ(open("raw"), nullptr);
    EXPECT_EQ(
        error,
        "cannot claim /dev/parport0: another program holds the port for itself (another kfl14, or a tool "
        "using ppdev): let it finish or stop it, then try again");
    EXPECT_TRUE(io.log.empty()) << "no raw I/O behind its back";
    EXPECT_TRUE(sys.open_fds.empty());

    sys.exclusive_claim_error = 0;
    sys.open_errors["/dev/parport0"] = ENOENT;
    auto raw = open("raw");
    ASSERT_NE(raw, nullptr) << error;
    EXPECT_EQ(io.log, (Log{"ioperm 0x378 5 1"}));
}

TEST_F(Machine, AFailureOnTheSecondPortGivesTheFirstBack)
{
    list(0, 0x378);
    list(1, 0x278);
    sys.open_errors["/dev/parport1"] = EACCES;
    EXPECT_EQ(open("ppdev"), nullptr);
    // The second open fails before it gets a descriptor, so descriptor 3 is the one that has to be
    // closed.
    EXPECT_TRUE(sys.open_fds.empty());
    EXPECT_EQ(sys.log.back(), "close 3");

    io.ioperm_error = 0;
    EXPECT_EQ(open("raw", "0x378,0x278,0x3bc"), nullptr);
    // Compares the start of the message only. The empty log below shows that the count is checked
    // before a port is touched.
    EXPECT_EQ(error.rfind("KFL14_PORTS=0x378,0x278,0x3bc: the printer-port table holds two ports at most", 0),
              0u)
        << error;
    EXPECT_TRUE(io.log.empty());
}

}  // namespace
