// The port accesses that the link protocol requires for each command, built
// from the per-operation costs of the link and the sequences the commands
// are made of, and the waits those sequences contain. It is written from
// the protocol alone and never calls the driver, so that a driver making
// more (or fewer) accesses than the protocol asks for shows as a
// difference against the bench's own counters.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace model {

// Port accesses: writes (io_out) and reads (io_in).
struct Count {
    uint64_t writes = 0;
    uint64_t reads = 0;

    uint64_t total() const { return writes + reads; }
    Count& operator+=(const Count& o)
    {
        writes += o.writes;
        reads += o.reads;
        return *this;
    }
    friend Count operator+(Count a, const Count& b) { return a += b; }
    friend Count operator*(Count a, uint64_t n) { return {a.writes * n, a.reads * n}; }
    friend bool operator==(const Count&, const Count&) = default;
};

// The fixed busy-wait delays a sequence contains.
struct Delays {
    uint64_t us10 = 0;
    uint64_t us100 = 0;
    uint64_t ms20 = 0;

    Delays& operator+=(const Delays& o)
    {
        us10 += o.us10;
        us100 += o.us100;
        ms20 += o.ms20;
        return *this;
    }
    uint64_t nominal_ns() const { return us10 * 10'000 + us100 * 100'000 + ms20 * 20'000'000; }
};

// How the accesses of EPP mode go to a port driven through the kernel's
// ppdev driver: each EPP register access alone is one read() or write() of
// one byte; a page burst is one block call of the page, or two where its
// length is a multiple of 4 (the driver keeps the kernel from 32-bit
// cycles); every other access is one ioctl, but those the driver leaves
// out: the status write (the kernel clears the time-out flag itself) and
// SPP mode's control writes that repeat the value before them.
struct Calls {
    uint64_t epp = 0;          // single EPP register accesses
    uint64_t blocks = 0;       // block calls
    uint64_t block_bytes = 0;  // the accesses those move
    uint64_t left_out = 0;     // accesses that make no call

    Calls& operator+=(const Calls& o)
    {
        epp += o.epp;
        blocks += o.blocks;
        block_bytes += o.block_bytes;
        left_out += o.left_out;
        return *this;
    }
};

struct Expect {
    Count count;
    Delays delays;
    Calls calls;

    Expect& operator+=(const Expect& o)
    {
        count += o.count;
        delays += o.delays;
        calls += o.calls;
        return *this;
    }
};

enum class Chip : uint8_t { win4, mx16 };
enum class Mode : uint8_t { spp, epp };

// What the simulated hardware of a bench does that the access count
// depends on: which link modes the card's port supports, the chip's busy
// times (in reads), and what the chip holds when the run starts.
struct Hardware {
    Chip chip = Chip::mx16;
    bool epp = true;                        // the port runs EPP cycles (SPP always works here)
    uint32_t program_busy_reads = 4;        // a page program stays busy for this many reads
    uint32_t erase_busy_reads = 16;         // a chip erase stays busy for this many reads
    bool toggle = false;                    // Winbond: the toggle bit's last value
    uint8_t first_bytes[2] = {0xFF, 0xFF};  // flash bytes 0 and 1 at the start of the run
    uint16_t sram_banks = 16;               // 8 KB SRAM banks the tool assumes for this chip
};

// The commands measured, as the command line names them.
enum class Command : uint8_t {
    start_up,
    write,
    verify,
    backup,
    backup_all,
    save_sram,
    load_sram,
    test_sram,
    erase,
    id
};

const char* command_option(Command c);

// Everything one run of the tool makes: the port probe, the card's set-up,
// the flash probes, the command and the link's shut-down. image is the ROM
// image the command writes or compares (write, verify) or the cartridge
// holds (backup); its header gives the backup's size. The hardware's
// toggle bit is advanced by the polls the run makes, so that a following
// run can be modelled from it.
Expect run(Command command, Hardware& hw, std::span<const uint8_t> image);

// The same run when only the size of the image is known: image_bytes are
// written or compared (write, verify) or copied (backup, backup_all); a
// Winbond page's last byte is taken as an erased one.
Expect run_sized(Command command, Hardware& hw, uint32_t image_bytes);

}  // namespace model
