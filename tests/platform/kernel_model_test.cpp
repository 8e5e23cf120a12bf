// The real ppdev and raw I/O code over the models of the kernel and the
// port chips: what the lines and the ECR hold after a run, what each chip
// kind makes of an EPP cycle, how a time-out reaches kfl14, and what the
// kernel does of its own accord at claim and close.
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/hw_backend.h"
#include "sim/hardware/error_log.h"
#include "sim/hardware/printer_port.h"
#include "sim_backend/sim_kernel.h"
#include "tests/support/sim_fixture.h"

namespace {

// A machine with its storage and the kernel's models of it.
struct Pc : test::Rig {
    explicit Pc(const sim::Config& c)
        : Rig(c), machine(m()), ppdev(machine), cpu(machine), sys(ppdev), io(cpu)
    {
    }
    sim::Machine& machine;
    sim::KernelPpdev ppdev;
    sim::PortInstructions cpu;
    SimPpdevSys sys;
    SimPortIo io;

    sim::PrinterPort& port() { return machine.printer_port(0); }
    const std::vector<std::string>& misuse() const { return machine.errors(); }

    // The platform's backend as KFL14_IO and KFL14_PORTS choose it, over
    // the ports the kernel lists (none when unlisted).
    std::unique_ptr<Backend> open(const std::string& way, const std::string& ports = "", bool listed = true)
    {
        HwSettings settings;
        settings.io = way;
        settings.ports = ports;
        settings.dev_dir = "/dev";
        std::string error;
        auto backend = open_hw_ports(settings, listed ? sim_kernel_ports(machine) : std::vector<KernelPort>{},
                                     sys, io, error);
        EXPECT_NE(backend, nullptr) << error;
        return backend;
    }
};

// irq: the port has interrupt 7; kernel_fifo: the kernel is built with
// its FIFO support.
sim::Config bench(sim::PortChip chip, bool irq = false, bool kernel_fifo = false)
{
    sim::Config c;
    c.ports[0].chip = chip;
    c.ports[0].irq = irq ? 7 : 0;
    c.kernel_fifo = kernel_fifo;
    return c;
}

// The link's EPP sequences, as the link makes them.
void epp_set(Backend& b, uint8_t index, uint8_t value)
{
    b.out(0x37A, 0x01);
    b.out(0x37B, index);
    b.out(0x37A, 0x01);
    b.out(0x37C, value);
}
// The link's read direction in EPP mode turns the data lines round (0x20).
uint8_t epp_get(Backend& b, uint8_t index, uint8_t read_direction = 0x20)
{
    b.out(0x37A, 0x01);
    b.out(0x37A, 0x01);
    b.out(0x37B, index);
    b.out(0x37A, read_direction);
    return b.in(0x37C);
}
void end_port(Backend& b)
{
    epp_set(b, 2, 0x00);
    b.out(0x37A, 0x04);
}

const char* chip_name(sim::PortChip chip) { return sim::port_chip_kind(chip).name.data(); }

class KernelModel : public testing::TestWithParam<sim::PortChip> {};
INSTANTIATE_TEST_SUITE_P(Chips, KernelModel,
                         testing::Values(sim::PortChip::spp, sim::PortChip::epp, sim::PortChip::ecp_epp),
                         [](const auto& p) {
                             std::string name = chip_name(p.param);
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST_P(KernelModel, APpdevRunLeavesTheLinesWhereEndPortLeftThem)
{
    for (auto [irq, fifo] : {std::pair{false, false}, {true, false}, {true, true}}) {
        SCOPED_TRACE(std::string(irq ? "with an interrupt" : "without an interrupt") +
                     (fifo ? ", the kernel's FIFO support" : ""));
        Pc pc(bench(GetParam(), irq, fifo));
        auto b = pc.open("ppdev");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(pc.port().control(), irq ? 0x1C : 0x0C) << "the claim restores the device's state";
        EXPECT_EQ(pc.port().ecr(), sim::ecr_reset);
        b->out(0x379, 0x01);
        epp_set(*b, 2, 0x80);
        end_port(*b);
        b->close();
        EXPECT_EQ(pc.port().control() & 0x0F, 0x04);
        EXPECT_EQ(pc.port().control() & 0x10, irq ? 0x10 : 0x00) << "the kernel keeps the interrupt enabled";
        EXPECT_EQ(pc.port().ecr(), sim::ecr_reset);
        EXPECT_TRUE(pc.misuse().empty()) << pc.misuse()[0];
        // open, PPEXCL, PPCLAIM, PPGETMODES; per register write PPWCONTROL,
        // PPSETMODE and write() for the address and for the data; PPWCONTROL
        // 0x04; PPSETMODE COMPAT, PPRELEASE, close. A control write that
        // leaves the lines as they are is not made: on a pure EPP chip the
        // lines stay at the link's 0x01 between its EPP cycles, on an
        // ECP+EPP chip the kernel's own 0x04 is where end_port puts them.
        // Where the modes list EPP without ECP, one PPRCONTROL after the
        // first EPP call tells whether the kernel wraps its calls. The
        // kernel's software handshake on a chip without EPP, which the card
        // answers, ends at 0x04 too. On an ECP+EPP chip the kernel's
        // 0x04 overwrites every direction write before its EPP call: only
        // the first, which ends the claim's nSelectIn, is made.
        const bool learns =
            GetParam() == sim::PortChip::epp || (GetParam() == sim::PortChip::ecp_epp && !fifo);
        const unsigned syscalls =
            (learns ? 1u : 0u) + (GetParam() == sim::PortChip::epp       ? 4u + 5 + 4 + 1 + 3
                                  : GetParam() == sim::PortChip::ecp_epp ? 4u + 1 + 8 + 0 + 3
                                                                         : 4u + 6 + 6 + 0 + 3);
        EXPECT_EQ(pc.ppdev.counters().syscalls, syscalls);
    }
}

TEST_P(KernelModel, EppThroughPpdevWorksWhereTheChipHasEppHardware)
{
    Pc pc(bench(GetParam()));
    auto b = pc.open("ppdev");
    ASSERT_NE(b, nullptr);
    epp_set(*b, 1, 0x12);
    // The software handshake of a chip without EPP makes the strobes, so
    // the card takes the byte; the card does not drive nWait, so the kernel
    // reports every byte as timed out, and a read brings nothing.
    EXPECT_EQ(pc.machine.card_registers().address_high, 0x12);
    const bool hardware = GetParam() != sim::PortChip::spp;
    EXPECT_EQ(epp_get(*b, 1), hardware ? 0x12 : 0xFF);
    EXPECT_EQ(b->epp_timed_out(0x378), !hardware);
    b->out(0x379, 0x01);
    EXPECT_FALSE(b->epp_timed_out(0x378)) << "the link's status write clears what was seen";
    b->close();
    EXPECT_TRUE(pc.misuse().empty());
}

TEST_P(KernelModel, RawIoReachesEppOnEveryChipWithEppAndGivesTheEcrBack)
{
    Pc pc(bench(GetParam()));
    auto b = pc.open("raw");
    ASSERT_NE(b, nullptr);
    const bool hardware = GetParam() != sim::PortChip::spp;
    if (GetParam() == sim::PortChip::ecp_epp) {
        EXPECT_EQ(pc.port().ecr() & 0xE0, sim::ecr_mode_epp);
    }
    b->out(0x379, 0x01);
    epp_set(*b, 1, 0x34);
    EXPECT_EQ(epp_get(*b, 1), hardware ? 0x34 : 0xFF);
    EXPECT_EQ(pc.machine.card_registers().address_high, hardware ? 0x34 : 0x00);
    b->close();
    EXPECT_EQ(pc.port().ecr(), sim::ecr_reset);
    EXPECT_TRUE(pc.misuse().empty()) << pc.misuse()[0];
}

TEST(KernelModel, APortNamedOnlyByItsBaseIsDrivenWithoutItsEcr)
{
    struct Case {
        const char* ports;
        bool listed;
        bool reaches_epp;
    };
    for (const Case& c : {Case{"0x378", false, false}, Case{"0x378:0x778", false, true},
                          Case{"0x378", true, true}, Case{"", true, true}}) {
        SCOPED_TRACE(std::string(c.ports) + (c.listed ? " listed" : " unlisted"));
        Pc pc(bench(sim::PortChip::ecp_epp));
        auto b = pc.open("raw", c.ports, c.listed);
        ASSERT_NE(b, nullptr);
        epp_set(*b, 0, 0x56);
        EXPECT_EQ(epp_get(*b, 0), c.reaches_epp ? 0x56 : 0xFF);
        b->close();
        EXPECT_EQ(pc.port().ecr(), sim::ecr_reset);
        EXPECT_TRUE(pc.misuse().empty()) << pc.misuse()[0];
    }
}

TEST(KernelModel, RawIoUsesTheEcpHighBaseTheKernelLists)
{
    // A PCI card's ECP high base is no fixed distance from its base.
    sim::Config c = bench(sim::PortChip::ecp_epp);
    c.ports[0].ecp_base = 0xD008;
    Pc pc(c);
    auto b = pc.open("raw");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pc.port().ecr() & 0xE0, sim::ecr_mode_epp);
    epp_set(*b, 1, 0x78);
    EXPECT_EQ(epp_get(*b, 1), 0x78);
    b->close();
    EXPECT_EQ(pc.port().ecr(), sim::ecr_reset);
    EXPECT_TRUE(pc.misuse().empty()) << pc.misuse()[0];
}

// A port whose time-out flag is set, as a card that went away leaves it,
// with the card back.
void set_timeout(Pc& pc)
{
    std::string state = pc.machine.save_state();
    const std::string key = "port0.timeout 0x";
    state[state.find(key) + key.size()] = '1';
    ASSERT_TRUE(pc.machine.load_state(state));
}

TEST(KernelModel, RawIoClearsTheTimeOutOnEveryKindOfChip)
{
    for (sim::TimeoutClear clear :
         {sim::TimeoutClear::status_read, sim::TimeoutClear::write_one, sim::TimeoutClear::write_zero}) {
        SCOPED_TRACE(std::string(sim::timeout_clear_name(clear)));
        sim::Config c = bench(sim::PortChip::epp);
        c.ports[0].timeout_clear = clear;
        c.ports[0].timeout_sticky = true;

        // The status write alone, as the link's init_port makes it.
        Pc bare(c);
        set_timeout(bare);
        bare.cpu.ioperm(0x378, 5, 1);
        bare.cpu.outb(0x01, 0x379);
        EXPECT_EQ(bare.port().timed_out(), clear != sim::TimeoutClear::write_one);

        Pc pc(c);
        set_timeout(pc);
        auto b = pc.open("raw");
        ASSERT_NE(b, nullptr);
        b->out(0x379, 0x01);
        EXPECT_FALSE(pc.port().timed_out());
        epp_set(*b, 1, 0x9A);
        EXPECT_EQ(epp_get(*b, 1), 0x9A) << "a sticky flag left set would stop every EPP cycle";
        EXPECT_FALSE(b->epp_timed_out(0x378));
        b->close();
    }
}

TEST(KernelModel, TheKernelsCloseEndsAnEppModeLeftSetAndLeavesNSelectInAsserted)
{
    // What PpdevPort avoids by going back to compatibility mode first.
    for (int mode : {IEEE1284_MODE_EPP, IEEE1284_MODE_EPP | IEEE1284_ADDR}) {
        Pc pc(bench(sim::PortChip::epp));
        sim::KernelPpdev& k = pc.ppdev;
        int fd = k.open("/dev/parport0", O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(k.ioctl(fd, PPCLAIM, nullptr), 0);
        unsigned char control = 0x04;
        ASSERT_EQ(k.ioctl(fd, PPWCONTROL, &control), 0);
        int m = mode;
        ASSERT_EQ(k.ioctl(fd, PPSETMODE, &m), 0);
        ASSERT_EQ(k.ioctl(fd, PPRELEASE, nullptr), 0);
        EXPECT_EQ(pc.port().control(), 0x04);
        ASSERT_EQ(k.close(fd), 0);
        EXPECT_EQ(pc.port().control(), 0x0C) << "nInit high, nSelectIn low";
        if (mode == IEEE1284_MODE_EPP) {
            EXPECT_TRUE(pc.misuse().empty());
        } else {
            // With the address bit the kernel takes the mode for another
            // and ends it with nAutoFd pulses: a register read to the card.
            ASSERT_FALSE(pc.misuse().empty());
            EXPECT_NE(pc.misuse()[0].find("termination"), std::string::npos) << pc.misuse()[0];
        }
    }
}

TEST(KernelModel, PpdevReportsEachChipsModesAndMovesBlocksWithOneStatusCheck)
{
    // ECP (and COMPAT) only where the kernel uses the chip's FIFO: built
    // with CONFIG_PARPORT_PC_FIFO, on a port with an interrupt.
    constexpr unsigned epp_modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE | PARPORT_MODE_EPP;
    struct Case {
        sim::PortChip chip;
        bool irq;
        bool fifo;
        unsigned modes;
    };
    for (const Case& c :
         {Case{sim::PortChip::spp, false, false, PARPORT_MODE_PCSPP},
          Case{sim::PortChip::spp, true, true, PARPORT_MODE_PCSPP},
          Case{sim::PortChip::epp, false, false, epp_modes}, Case{sim::PortChip::epp, true, true, epp_modes},
          Case{sim::PortChip::ecp_epp, false, false, epp_modes},
          Case{sim::PortChip::ecp_epp, true, false, epp_modes},
          Case{sim::PortChip::ecp_epp, false, true, epp_modes},
          Case{sim::PortChip::ecp_epp, true, true, epp_modes | PARPORT_MODE_COMPAT | PARPORT_MODE_ECP}}) {
        SCOPED_TRACE(std::string(chip_name(c.chip)) + (c.irq ? " irq" : "") + (c.fifo ? " fifo" : ""));
        Pc pc(bench(c.chip, c.irq, c.fifo));
        const std::vector<KernelPort> listed = sim_kernel_ports(pc.machine);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].ecp_base, 0x778) << "base-addr's second number, ECR or not";
        EXPECT_EQ(listed[0].epp, (c.modes & PARPORT_MODE_EPP) != 0);
        EXPECT_EQ(listed[0].ecp, (c.modes & PARPORT_MODE_ECP) != 0);
        sim::KernelPpdev& k = pc.ppdev;
        int fd = k.open("/dev/parport0", O_RDWR | O_NONBLOCK);
        unsigned modes = 0;
        ASSERT_EQ(k.ioctl(fd, PPGETMODES, &modes), 0) << "answered before the claim too";
        EXPECT_EQ(modes, c.modes);
        k.close(fd);
    }

    // Eight bytes of SRAM from a pure EPP chip: byte by byte, one status read
    // per byte; as a block, one at the end. The interrupt enable follows.
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "block" : "byte by byte");
        Pc pc(bench(sim::PortChip::epp));
        auto b = pc.open("ppdev");
        epp_set(*b, 2, 0x81);
        b->close();
        sim::KernelPpdev& k = pc.ppdev;
        int fd = k.open("/dev/parport0", O_RDWR | O_NONBLOCK);
        ASSERT_EQ(k.ioctl(fd, PPCLAIM, nullptr), 0);
        int flags = fast ? PP_FASTREAD : 0;
        ASSERT_EQ(k.ioctl(fd, PPSETFLAGS, &flags), 0);
        int address = IEEE1284_MODE_EPP | IEEE1284_ADDR;
        ASSERT_EQ(k.ioctl(fd, PPSETMODE, &address), 0);
        unsigned char three = 3;
        ASSERT_EQ(k.write(fd, &three, 1), 1);
        int data = IEEE1284_MODE_EPP;
        ASSERT_EQ(k.ioctl(fd, PPSETMODE, &data), 0);
        unsigned char buffer[8] = {};
        const uint64_t before = k.counters().port_cycles;
        EXPECT_EQ(k.read(fd, buffer, sizeof buffer), 8);
        EXPECT_EQ(k.counters().port_cycles - before, fast ? 8u + 1 + 1 : 8u * 2 + 1);
        EXPECT_EQ(pc.machine.card_registers().address_low, 8);
        k.close(fd);
    }
}

TEST(KernelModel, ATimedOutBlockIsLostWhole)
{
    sim::Config c = bench(sim::PortChip::epp);
    c.card_port = 0;
    Pc pc(c);
    sim::KernelPpdev& k = pc.ppdev;
    int fd = k.open("/dev/parport0", O_RDWR | O_NONBLOCK);
    ASSERT_EQ(k.ioctl(fd, PPCLAIM, nullptr), 0);
    int mode = IEEE1284_MODE_EPP;
    ASSERT_EQ(k.ioctl(fd, PPSETMODE, &mode), 0);
    unsigned char buffer[16] = {};
    EXPECT_EQ(k.read(fd, buffer, 1), -EAGAIN) << "a non-blocking read that moved nothing";
    EXPECT_EQ(k.write(fd, buffer, 4), 0) << "a non-blocking write that moved nothing";
    int flags = PP_FASTREAD | PP_FASTWRITE;
    ASSERT_EQ(k.ioctl(fd, PPSETFLAGS, &flags), 0);
    const uint64_t before = k.counters().port_cycles;
    EXPECT_EQ(k.read(fd, buffer, 16), -EIO);
    EXPECT_GE(k.counters().port_cycles - before, 16u) << "the rest of the block still runs";
    EXPECT_EQ(k.write(fd, buffer, 16), -EIO);
    EXPECT_FALSE(pc.port().timed_out()) << "the kernel clears the flag it saw";
    k.close(fd);
}

// The machine's own ports, as the bench's direct path reaches them.
class DirectPorts final : public Backend {
public:
    explicit DirectPorts(sim::Machine& machine) : m_(machine) {}
    uint8_t in(uint16_t address) override { return m_.in(address); }
    void out(uint16_t address, uint8_t value) override { m_.out(address, value); }
    uint16_t port_word(unsigned n) override { return m_.port_word(n); }

private:
    sim::Machine& m_;
};

// An EPP 1.7 chip reads only with the data lines turned round: a read with
// them forward gives back the PC's own data latch, on every path. With the
// link's 0x20 every path reads the card, and the write that follows a read
// goes with the lines forward again (a 1.7 chip would drive nothing).
TEST(KernelModel, AnEpp17ChipReadsTheCardOnlyWithTheDataLinesTurnedRound)
{
    for (sim::PortChip chip : {sim::PortChip::epp, sim::PortChip::ecp_epp}) {
        for (const char* way : {"direct", "ppdev", "raw"}) {
            for (uint8_t direction : {uint8_t{0x00}, uint8_t{0x20}}) {
                SCOPED_TRACE(std::string(chip_name(chip)) + " " + way + " read direction " +
                             std::to_string(direction));
                sim::Config c = bench(chip);
                c.ports[0].epp_version = sim::EppVersion::v1_7;
                Pc pc(c);
                std::unique_ptr<Backend> b =
                    std::string(way) == "direct" ? std::make_unique<DirectPorts>(pc.machine) : pc.open(way);
                ASSERT_NE(b, nullptr);
                b->out(0x378, 0xC3);
                epp_set(*b, 1, 0x5A);
                const uint8_t read = epp_get(*b, 1, direction);
                epp_set(*b, 0, 0x66);
                b->close();
                // Through ppdev on an ECP+EPP chip the kernel turns the lines
                // round itself before its read.
                const bool reads =
                    direction == 0x20 || (chip == sim::PortChip::ecp_epp && std::string(way) == "ppdev");
                EXPECT_EQ(read, reads ? 0x5A : 0xC3);
                EXPECT_EQ(pc.machine.card_registers().address_low, 0x66);
                EXPECT_TRUE(pc.misuse().empty()) << pc.misuse()[0];
            }
        }
    }
}

// ppdev's EPP on a chip without EPP hardware is the kernel's software
// handshake: it completes against a card that drives nWait, and never
// against one that does not (which still takes the written byte).
TEST(KernelModel, TheSoftwareHandshakeCompletesOnlyWithACardThatDrivesNWait)
{
    for (bool handshake : {true, false}) {
        SCOPED_TRACE(handshake ? "drives nWait" : "does not drive nWait");
        sim::Config c = bench(sim::PortChip::ps2);
        c.card_epp_handshake = handshake;
        Pc pc(c);
        sim::KernelPpdev& k = pc.ppdev;
        int fd = k.open("/dev/parport0", O_RDWR | O_NONBLOCK);
        ASSERT_EQ(k.ioctl(fd, PPCLAIM, nullptr), 0);
        int address = IEEE1284_MODE_EPP | IEEE1284_ADDR;
        ASSERT_EQ(k.ioctl(fd, PPSETMODE, &address), 0);
        unsigned char index = 1;
        EXPECT_EQ(k.write(fd, &index, 1), handshake ? 1 : 0);
        int data = IEEE1284_MODE_EPP;
        ASSERT_EQ(k.ioctl(fd, PPSETMODE, &data), 0);
        unsigned char bytes[2] = {0x5A, 0x66};
        EXPECT_EQ(k.write(fd, bytes, 1), handshake ? 1 : 0);
        EXPECT_EQ(pc.machine.card_registers().address_high, 0x5A) << "the card took the byte";
        unsigned char got[2] = {};
        EXPECT_EQ(k.read(fd, got, 1), handshake ? 1 : -EAGAIN);
        if (handshake) {
            EXPECT_EQ(got[0], 0x5A);
        }
        k.close(fd);
        EXPECT_TRUE(pc.misuse().empty()) << pc.misuse()[0];
    }
}

// A chip that decodes base+4 alone: the kernel's insl for a data block
// whose length is a multiple of 4 brings 0xFF for three bytes in four. The
// ppdev backend's blocks of the same length read the card's bytes.
TEST(KernelModel, ANarrowDecodeLosesThreeBytesInFourOfAnInslButNoneOfTheBackendsBlocks)
{
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        sim::Config c = bench(sim::PortChip::epp);
        c.ports[0].epp_wide = wide;
        Pc pc(c);
        for (size_t n = 0; n < 256; ++n) pc.rom[n] = static_cast<uint8_t>(n);
        auto b = pc.open("ppdev");
        ASSERT_NE(b, nullptr);
        const auto page_zero = [&] {
            epp_set(*b, 1, 0x00);
            epp_set(*b, 0, 0x00);
            epp_set(*b, 2, 0x81);
            b->out(0x37A, 0x01);
            b->out(0x37A, 0x01);
            b->out(0x37B, 0x03);
            b->out(0x37A, 0x20);
        };
        page_zero();
        uint8_t page[256] = {};
        b->in_block(0x37C, page, sizeof page);
        EXPECT_FALSE(b->epp_timed_out(0x378));
        for (size_t n = 0; n < sizeof page; ++n) ASSERT_EQ(page[n], n) << "byte " << n;
        b->close();

        // The kernel's own call, as a program that reads 256 bytes at once
        // makes it; the card's address has come round to 0x00 again.
        sim::KernelPpdev& k = pc.ppdev;
        int fd = k.open("/dev/parport0", O_RDWR | O_NONBLOCK);
        ASSERT_EQ(k.ioctl(fd, PPCLAIM, nullptr), 0);
        int flags = PP_FASTREAD;
        ASSERT_EQ(k.ioctl(fd, PPSETFLAGS, &flags), 0);
        int mode = IEEE1284_MODE_EPP;
        ASSERT_EQ(k.ioctl(fd, PPSETMODE, &mode), 0);
        uint8_t raw[256] = {};
        EXPECT_EQ(k.read(fd, raw, sizeof raw), 256);
        // Narrow, the card sees one byte cycle of each 32-bit access.
        for (size_t n = 0; n < 16; ++n)
            EXPECT_EQ(raw[n], wide ? n : n % 4 == 0 ? n / 4 : 0xFF) << "byte " << n;
        k.close(fd);
    }
}

TEST(KernelModel, RawIoWithoutIopermForAPortIsMisuse)
{
    Pc pc(bench(sim::PortChip::ecp_epp));
    pc.cpu.ioperm(0x378, 5, 1);
    EXPECT_EQ(pc.cpu.inb(0x77A), 0xFF);
    pc.cpu.outb(0x94, 0x77A);
    EXPECT_EQ(pc.port().ecr(), sim::ecr_reset);
    ASSERT_EQ(pc.misuse().size(), 2u);
    EXPECT_NE(pc.misuse()[0].find("inb 0x077a without ioperm"), std::string::npos) << pc.misuse()[0];
}

// A signal in a while, to this thread; its handler does nothing, and
// without SA_RESTART it ends the sleep it falls into, as a caught signal
// ends the kernel's interruptible sleeps.
class SignalIn {
public:
    explicit SignalIn(std::chrono::milliseconds after)
    {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, &previous_);
        struct sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGUSR2;
        event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
        timer_create(CLOCK_MONOTONIC, &event, &timer_);
        struct itimerspec when {};
        when.it_value.tv_sec = static_cast<time_t>(after.count() / 1000);
        when.it_value.tv_nsec = static_cast<long>(after.count() % 1000) * 1000000L;
        timer_settime(timer_, 0, &when, nullptr);
    }
    ~SignalIn()
    {
        timer_delete(timer_);
        sigaction(SIGUSR2, &previous_, nullptr);
    }
    SignalIn(const SignalIn&) = delete;
    SignalIn& operator=(const SignalIn&) = delete;

private:
    timer_t timer_{};
    struct sigaction previous_ {};
};

using Clock = std::chrono::steady_clock;

// The kernel logs a line for each use of bit 5 through the old interface
// (PPWCONTROL with it set, PPFCONTROL with it in the mask), none for
// PPDATADIR; an unknown request is -EINVAL, as ppdev gives it.
TEST(KernelModel, TheOldWayToTurnTheDataLinesIsLoggedAndAnUnknownRequestIsInvalid)
{
    Pc pc(bench(sim::PortChip::epp));
    sim::KernelPpdev& k = pc.ppdev;
    int fd = k.open("/dev/parport0", O_RDWR | O_NONBLOCK);
    ASSERT_EQ(k.ioctl(fd, PPCLAIM, nullptr), 0);
    int reverse = 1;
    ASSERT_EQ(k.ioctl(fd, PPDATADIR, &reverse), 0);
    unsigned char lines = 0x04;
    ASSERT_EQ(k.ioctl(fd, PPWCONTROL, &lines), 0);
    EXPECT_EQ(k.counters().kernel_log_lines, 0u);
    EXPECT_EQ(pc.port().control() & 0x2F, 0x24);
    unsigned char with_bit5 = 0x24;
    ASSERT_EQ(k.ioctl(fd, PPWCONTROL, &with_bit5), 0);
    EXPECT_EQ(k.counters().kernel_log_lines, 1u);
    ppdev_frob_struct frob{.mask = 0x20, .val = 0x00};
    ASSERT_EQ(k.ioctl(fd, PPFCONTROL, &frob), 0);
    EXPECT_EQ(k.counters().kernel_log_lines, 2u);
    EXPECT_EQ(pc.port().control() & 0x20, 0x00);
    EXPECT_EQ(k.ioctl(fd, _IO('p', 0xFE), nullptr), -EINVAL);
    k.close(fd);
}

// A claim of a port that another open device holds sleeps as the kernel's
// does, until a signal ends it.
TEST(KernelModel, AClaimOfAPortAnotherDeviceHoldsSleepsUntilASignal)
{
    Pc pc(bench(sim::PortChip::epp));
    sim::KernelPpdev& k = pc.ppdev;
    int holder = k.open("/dev/parport0", O_RDWR | O_NONBLOCK);
    ASSERT_EQ(k.ioctl(holder, PPCLAIM, nullptr), 0);
    int other = k.open("/dev/parport0", O_RDWR | O_NONBLOCK);
    const auto start = Clock::now();
    {
        SignalIn signal(std::chrono::milliseconds(100));
        EXPECT_EQ(k.ioctl(other, PPCLAIM, nullptr), -EINTR);
    }
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90)) << "it did not sleep";
    EXPECT_EQ(k.holder_of("/dev/parport0"), "ppdev0");
    EXPECT_TRUE(pc.misuse().empty()) << pc.misuse()[0];
    k.close(other);
    k.close(holder);
}

// lp's states on the port: idle lp refuses the exclusive claim and grants
// the shared one; a busy lp lets go after its write; lp for ever holds it.
TEST(KernelModel, LpIdleBusyOrHoldingForEver)
{
    for (sim::Holder holder : {sim::Holder::lp_idle, sim::Holder::lp_busy, sim::Holder::lp}) {
        SCOPED_TRACE(static_cast<int>(holder));
        sim::Config c = bench(sim::PortChip::epp);
        c.ports[0].holder = holder;
        c.ports[0].lp_busy_seconds = 1;
        Pc pc(c);
        sim::KernelPpdev& k = pc.ppdev;
        EXPECT_EQ(k.holder_of("/dev/parport0"), holder == sim::Holder::lp_idle ? "none" : "lp");
        int exclusive = k.open("/dev/parport0", O_RDWR | O_NONBLOCK);
        ASSERT_EQ(k.ioctl(exclusive, PPEXCL, nullptr), 0);
        EXPECT_EQ(k.ioctl(exclusive, PPCLAIM, nullptr), -ENXIO);
        k.close(exclusive);
        int shared = k.open("/dev/parport0", O_RDWR | O_NONBLOCK);
        const auto start = Clock::now();
        int rc = 0;
        {
            SignalIn signal(std::chrono::milliseconds(1500));
            rc = k.ioctl(shared, PPCLAIM, nullptr);
        }
        const auto took = Clock::now() - start;
        EXPECT_EQ(rc, holder == sim::Holder::lp ? -EINTR : 0);
        if (holder == sim::Holder::lp_idle) {
            EXPECT_LT(took, std::chrono::milliseconds(500));
        } else {
            EXPECT_GE(took, std::chrono::milliseconds(900));
        }
        k.close(shared);
        EXPECT_TRUE(pc.misuse().empty()) << pc.misuse()[0];
    }
}

// On -EIO ppdev copies nothing back: the caller's buffer stays as it was,
// and the ppdev backend gives the floating lines for the block, never what
// the buffer held, with the time-out reported.
TEST(KernelModel, AFailedBlockCopiesNothingBackAndIsNeverData)
{
    sim::Config c = bench(sim::PortChip::epp);
    c.card_epp_handshake = false;
    Pc pc(c);
    sim::KernelPpdev& k = pc.ppdev;
    int fd = k.open("/dev/parport0", O_RDWR | O_NONBLOCK);
    ASSERT_EQ(k.ioctl(fd, PPCLAIM, nullptr), 0);
    int mode = IEEE1284_MODE_EPP;
    ASSERT_EQ(k.ioctl(fd, PPSETMODE, &mode), 0);
    int flags = PP_FASTREAD;
    ASSERT_EQ(k.ioctl(fd, PPSETFLAGS, &flags), 0);
    std::vector<uint8_t> buffer(16, 0x5A);
    EXPECT_EQ(k.read(fd, buffer.data(), buffer.size()), -EIO);
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0x5A)) << "copied back";
    k.close(fd);

    Pc again(c);
    auto b = again.open("ppdev");
    ASSERT_NE(b, nullptr);
    std::vector<uint8_t> block(16, 0x5A);
    b->in_block(0x37C, block.data(), block.size());
    EXPECT_TRUE(b->epp_timed_out(0x378));
    EXPECT_EQ(block, std::vector<uint8_t>(16, 0xFF));
    b->close();
}

// The software EPP handshake waits for nWait 500 us fast, then up to 40 ms
// in 10 ms sleeps, which a signal ends: a card that hangs with nWait low.
TEST(KernelModel, TheSoftwareHandshakeWaitsSlowlyAfterItsSpinAndStopsOnASignal)
{
    for (bool signalled : {false, true}) {
        SCOPED_TRACE(signalled ? "a signal at 15 ms" : "no signal");
        sim::Config c = bench(sim::PortChip::ps2);
        c.faults.card_holds_nwait = true;
        Pc pc(c);
        sim::KernelPpdev& k = pc.ppdev;
        int fd = k.open("/dev/parport0", O_RDWR | O_NONBLOCK);
        ASSERT_EQ(k.ioctl(fd, PPCLAIM, nullptr), 0);
        int mode = IEEE1284_MODE_EPP;
        ASSERT_EQ(k.ioctl(fd, PPSETMODE, &mode), 0);
        const uint64_t cycles = k.counters().port_cycles;
        unsigned char got = 0;
        const auto start = Clock::now();
        {
            std::unique_ptr<SignalIn> signal;
            if (signalled) signal = std::make_unique<SignalIn>(std::chrono::milliseconds(15));
            EXPECT_EQ(k.read(fd, &got, 1), -EAGAIN);
        }
        const auto took = Clock::now() - start;
        if (signalled) {
            EXPECT_LT(took, std::chrono::milliseconds(35)) << "the signal did not end the wait";
            EXPECT_LT(k.counters().slept_ns, 40'000'000u);
        } else {
            EXPECT_GE(took, std::chrono::milliseconds(40));
            EXPECT_EQ(k.counters().slept_ns, 40'000'000u);
            EXPECT_GE(k.counters().port_cycles - cycles, 504u) << "500 fast status reads and 4 slow ones";
        }
        k.close(fd);
    }
}

// The probes parport_pc makes when it is loaded reach the card: some 40
// writes and 260 status reads on the rig's kernel; the card still answers
// the link afterwards, and the kernel's own steps are no misuse.
TEST(KernelModel, TheLoadProbesReachTheCardWhichStillAnswers)
{
    for (sim::PortChip chip : {sim::PortChip::epp, sim::PortChip::ecp_epp, sim::PortChip::ps2}) {
        SCOPED_TRACE(chip_name(chip));
        sim::Config c = bench(chip);
        c.kernel_load_probes = true;
        Pc pc(c);
        EXPECT_GE(pc.ppdev.counters().port_cycles, 200u);
        EXPECT_LE(pc.ppdev.counters().port_cycles, 400u);
        EXPECT_EQ(pc.port().ecr(), sim::ecr_reset);
        auto b = pc.open("ppdev");
        ASSERT_NE(b, nullptr);
        b->out(0x379, 0x01);
        epp_set(*b, 2, 0x80);
        epp_set(*b, 1, 0x12);
        const uint8_t read = epp_get(*b, 1);
        if (chip != sim::PortChip::ps2) {
            EXPECT_EQ(read, 0x12);
        }
        b->close();
        EXPECT_TRUE(pc.misuse().empty()) << pc.misuse()[0];
    }
}

// An ECR chip given the plain EPP operations, or a Plug and Play port whose
// ECR the kernel does not know: ppdev's EPP cycles go to registers the
// ECR's PS2 mode leaves dead. They read 0xFF with no time-out, and the card
// takes no write; raw I/O, which sets the ECR, reaches it.
TEST(KernelModel, PlainEppOperationsOnAnEcrChipReachNothingButRawIoDoes)
{
    for (bool pnp : {false, true}) {
        SCOPED_TRACE(pnp ? "Plug and Play" : "plain operations");
        sim::Config c = bench(sim::PortChip::ecp_epp);
        if (pnp)
            c.ports[0].pnp = true;
        else
            c.kernel_epp_ops = sim::EppOps::plain;
        Pc pc(c);
        EXPECT_EQ(sim_kernel_ports(pc.machine)[0].ecp_base, pnp ? 0 : 0x778);
        EXPECT_TRUE(sim_kernel_ports(pc.machine)[0].epp);
        auto b = pc.open("ppdev");
        ASSERT_NE(b, nullptr);
        b->out(0x379, 0x01);
        epp_set(*b, 1, 0x12);
        EXPECT_NE(pc.machine.card_registers().address_high, 0x12);
        EXPECT_EQ(epp_get(*b, 1), 0xFF);
        EXPECT_FALSE(b->epp_timed_out(0x378));
        b->close();
        if (!pnp) {
            auto raw = pc.open("raw");
            ASSERT_NE(raw, nullptr);
            epp_set(*raw, 1, 0x12);
            EXPECT_EQ(epp_get(*raw, 1), 0x12);
            raw->close();
        }
        EXPECT_TRUE(pc.misuse().empty()) << pc.misuse()[0];
    }
}

// With the lines at rest at 0x04, which an ECP+EPP chip's kernel calls
// leave too, the first EPP calls cannot tell the chip kinds apart; the
// read direction 0x24 still turns the lines round on a pure EPP 1.7 chip,
// which reads only so.
TEST(KernelModel, TheReadDirectionTurnsTheLinesRoundBeforeTheChipIsKnown)
{
    sim::Config c = bench(sim::PortChip::epp);
    c.ports[0].epp_version = sim::EppVersion::v1_7;
    Pc pc(c);
    auto b = pc.open("ppdev");
    ASSERT_NE(b, nullptr);
    b->out(0x379, 0x01);
    for (auto [index, value] : {std::pair<uint8_t, uint8_t>{2, 0x80}, {1, 0x12}}) {
        b->out(0x37A, 0x04);
        b->out(0x37B, index);
        b->out(0x37A, 0x04);
        b->out(0x37C, value);
    }
    for (int n = 0; n < 2; ++n) {
        b->out(0x37A, 0x04);
        b->out(0x37B, 1);
        b->out(0x37A, 0x24);
        EXPECT_EQ(b->in(0x37C), 0x12) << "read " << n;
    }
    b->close();
    EXPECT_EQ(pc.ppdev.counters().kernel_log_lines, 0u);
    EXPECT_TRUE(pc.misuse().empty()) << pc.misuse()[0];
}

}  // namespace
