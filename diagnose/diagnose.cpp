// The checks read the cartridge one byte at a time at chosen addresses.
// A healthy cartridge shows the Game Boy logo at 0x104 (its 48 bytes hold
// every data bit at 0 and at 1), different bytes at addresses that differ
// in one address bit, different banks in the upper window, and the same
// byte each time an address is read again.
#include "diagnose/diagnose.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/state.h"
#include "gb/header.h"
#include "link/bus.h"
#include "link/card.h"
#include "link/link.h"
#include "rom/header.h"
#include "rom/reread.h"
#include "sram/sram_access.h"

namespace {

constexpr uint16_t logo_at = 0x104;
constexpr unsigned header_from = 0x100;
constexpr unsigned header_to = 0x150;
constexpr unsigned rereads = 128;

unsigned found = 0;

void finding(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fflush(stdout);
    std::fprintf(stderr, "kfl14: diagnosis: %s\n", text);
    found++;
}

void note(const char* text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "kfl14: diagnosis: %s\n", text);
}

uint8_t peek(uint16_t address)
{
    set_adr(address);
    return read_byte();
}

void poke(uint16_t address, uint8_t value)
{
    set_adr(address);
    out_byte(value);
}

// An MBC2 takes its ROM bank only at addresses with bit 8 set; the other
// mappers take it anywhere in 0x2000-0x3FFF.
uint16_t bank_register = 0x2000;

void select_bank(uint8_t bank_no) { set_bank(bank_register, bank_no); }

// The addresses every check reads: the header, the start of bank 0, spread
// over the rest of bank 0 and over the upper window (bank 1).
constexpr unsigned sample_size = 80 + 32 + 32 + 32;
uint16_t sample_address[sample_size];
uint8_t sample_value[sample_size];

void make_sample()
{
    unsigned n = 0;
    for (unsigned a = header_from; a < header_to; a++) sample_address[n++] = static_cast<uint16_t>(a);
    for (unsigned k = 0; k < 32; k++) sample_address[n++] = static_cast<uint16_t>(k * 8);
    for (unsigned k = 0; k < 32; k++) sample_address[n++] = static_cast<uint16_t>(0x150 + k * 0x1F5);
    for (unsigned k = 0; k < 32; k++) sample_address[n++] = static_cast<uint16_t>(0x4000 + k * 0x1FB);
}

void read_sample()
{
    for (unsigned n = 0; n < sample_size; n++) sample_value[n] = peek(sample_address[n]);
}

// Every address reads the same byte: nothing drives the data lines.
bool bus_floats()
{
    for (unsigned n = 1; n < sample_size; n++)
        if (sample_value[n] != sample_value[0]) return false;
    return true;
}

// The same addresses read again and again; the bits that changed.
void check_steady()
{
    uint8_t first[header_to - header_from];
    uint8_t flipped[header_to - header_from] = {};
    for (unsigned a = header_from; a < header_to; a++)
        first[a - header_from] = peek(static_cast<uint16_t>(a));
    for (unsigned round = 1; round < rereads; round++)
        for (unsigned a = header_from; a < header_to; a++)
            flipped[a - header_from] |=
                static_cast<uint8_t>(peek(static_cast<uint16_t>(a)) ^ first[a - header_from]);
    uint8_t bits = 0;
    unsigned count = 0;
    char where[96] = "";
    size_t used = 0;
    for (unsigned k = 0; k < header_to - header_from; k++) {
        if (flipped[k] == 0) continue;
        bits |= flipped[k];
        if (count < 6 && used < sizeof where)
            used += static_cast<size_t>(std::snprintf(where + used, sizeof where - used, "%s0x%04x",
                                                      count ? " " : "", header_from + k));
        count++;
    }
    if (count == 0) return;
    char lines[32];
    data_line_names(bits, lines, sizeof lines);
    finding(
        "unsteady reads: %u of the %u header bytes read %u times each changed (%s%s), data bits %s "
        "flipped: clean the cartridge's contacts and the card's slot (isopropyl alcohol), and reseat "
        "the cartridge",
        count, header_to - header_from, rereads, where, count > 6 ? " and more" : "", lines);
}

// A bit that never changes over the sample is stuck; two bits that always
// agree, where the logo has them differ, are shorted together.
void check_data_lines(bool logo_right)
{
    if (logo_right) return;
    uint8_t ones = 0;
    uint8_t zeros = 0xFF;
    for (unsigned n = 0; n < sample_size; n++) {
        ones = static_cast<uint8_t>(ones | sample_value[n]);
        zeros = static_cast<uint8_t>(zeros & sample_value[n]);
    }
    uint8_t stuck = 0;
    for (unsigned bit = 0; bit < 8; bit++) {
        const uint8_t mask = static_cast<uint8_t>(1u << bit);
        if ((ones & mask) == 0) {
            finding(
                "data line D%u reads 0 at every address: it is stuck at 0 (shorted to ground) or its "
                "contact is broken: clean pin %u of the cartridge's edge (D0 is pin 22) and look for a "
                "solder bridge",
                bit, 22 + bit);
            stuck |= mask;
        } else if ((zeros & mask) != 0) {
            finding(
                "data line D%u reads 1 at every address: it is stuck at 1 or its contact is open: clean "
                "pin %u of the cartridge's edge (D0 is pin 22) and look for a solder bridge",
                bit, 22 + bit);
            stuck |= mask;
        }
    }
    for (unsigned a = 0; a < 8; a++)
        for (unsigned b = a + 1; b < 8; b++) {
            const uint8_t pair = static_cast<uint8_t>((1u << a) | (1u << b));
            if (stuck & pair) continue;
            bool apart = false;
            for (unsigned n = 0; n < sample_size && !apart; n++) {
                const uint8_t v = sample_value[n] & pair;
                apart = v != 0 && v != pair;
            }
            bool logo_apart = false;
            for (uint8_t v : gb::logo) logo_apart = logo_apart || ((v & pair) != 0 && (v & pair) != pair);
            if (!apart && logo_apart)
                finding(
                    "data lines D%u and D%u always read alike, where the logo has them differ: they are "
                    "shorted together: look for a solder bridge or dirt between pins %u and %u",
                    a, b, 22 + a, 22 + b);
        }
}

// Addresses that differ in one bit read alike everywhere: that address
// line does not reach the cartridge. Pairs in bank 0 and in banks 1 to 3.
void check_address_lines(unsigned banks)
{
    unsigned open = 0;
    for (unsigned bit = 0; bit < 14; bit++) {
        const unsigned step = 1u << bit;
        unsigned pairs = 0;
        unsigned differ = 0;
        const unsigned upper_banks = banks > 4 ? 4 : banks;
        for (unsigned bank_no = 0; bank_no < upper_banks && differ == 0; bank_no++) {
            const unsigned window = bank_no == 0 ? 0x0000 : 0x4000;
            if (bank_no != 0) select_bank(static_cast<uint8_t>(bank_no));
            for (unsigned k = 0; k < 24 && differ == 0; k++) {
                // Header bytes and bytes spread over the bank, with the bit clear.
                unsigned at = k < 12 ? header_from + k * 6 : (k - 12) * 0x547 + 0x31;
                at = (at & ~step) & 0x3FFF;
                const uint8_t low = peek(static_cast<uint16_t>(window + at));
                const uint8_t high = peek(static_cast<uint16_t>(window + (at | step)));
                pairs++;
                if (low != high) differ++;
            }
        }
        select_bank(1);
        if (differ == 0) {
            finding(
                "address line A%u does not reach the cartridge: the %u pairs of addresses that differ in "
                "it alone read alike, in bank 0 and the upper window: clean pin %u of the cartridge's edge "
                "(A0 is pin 6) and reseat it",
                bit, pairs, 6 + bit);
            open++;
        }
    }
    // A14 selects the upper window: banks 1 to 3 there, bank 0 below (a
    // bank number whose data bit is stuck may select bank 0 itself).
    unsigned differ = 0;
    const unsigned upper_banks = banks > 4 ? 4 : banks;
    for (unsigned bank_no = 1; bank_no < upper_banks && differ == 0; bank_no++) {
        select_bank(static_cast<uint8_t>(bank_no));
        for (unsigned a = header_from; a < header_to && differ == 0; a++)
            if (peek(static_cast<uint16_t>(a)) != peek(static_cast<uint16_t>(a | 0x4000))) differ++;
        for (unsigned k = 0; k < 16 && differ == 0; k++) {
            const auto at = static_cast<uint16_t>(0x200 + k * 0x3C1);
            if (peek(at) != peek(static_cast<uint16_t>(at | 0x4000))) differ++;
        }
    }
    select_bank(1);
    if (differ == 0)
        finding(
            "address line A14 does not reach the cartridge: the upper window (0x4000-0x7FFF) reads as the "
            "lower one: clean pin 20 of the cartridge's edge (A14) and reseat it");
    (void)open;
}

// With the bank register written, the upper window shows another bank: a
// spread of bytes of banks 2 to 8 compared with bank 1's.
void check_banks(unsigned banks)
{
    if (banks < 4) return;
    constexpr unsigned points = 32;
    uint8_t first[points];
    const auto at = [](unsigned k) { return static_cast<uint16_t>(0x4000 + k * 0x1F9 + 3); };
    select_bank(1);
    for (unsigned k = 0; k < points; k++) first[k] = peek(at(k));
    const unsigned last = banks > 9 ? 9 : banks;
    bool switched = false;
    for (unsigned bank_no = 2; bank_no < last && !switched; bank_no++) {
        select_bank(static_cast<uint8_t>(bank_no));
        for (unsigned k = 0; k < points && !switched; k++) switched = peek(at(k)) != first[k];
    }
    select_bank(1);
    if (!switched)
        finding(
            "bank switching does not work: banks 2 to %u all read as bank 1, though the header announces "
            "%u banks: the mapper takes no bank number (clean the edge's A13-A15, /WR and D0-D4 contacts), "
            "or the cartridge's mapper is not one the header names",
            last - 1, banks);
}

// A few bytes of each save RAM bank: each written with its complement, read
// back and put back as it was; then one byte of each bank written with the
// bank's own value, to see that the banks are apart.
void check_sram(uint8_t ram_code)
{
    static constexpr uint8_t banks_by_code[6] = {0, 1, 1, 4, 16, 8};
    const unsigned banks = ram_code < 6 ? banks_by_code[ram_code] : 0;
    if (banks == 0) {
        note("the header announces no save RAM: its test is left out");
        return;
    }
    const uint16_t last = ram_code == 1 ? 0xA7FF : 0xBFFF;
    const uint16_t offsets[] = {0xA000, 0xA001, 0xA555,
                                static_cast<uint16_t>(ram_code == 1 ? 0xA2AA : 0xAAAA), last};
    enable_sram_bank();
    unsigned bad = 0;
    unsigned unrestored = 0;
    for (unsigned b = 0; b < banks; b++) {
        set_sram_bank(static_cast<uint8_t>(b));
        for (uint16_t address : offsets) {
            const uint8_t was = peek(address);
            const auto other = static_cast<uint8_t>(~was);
            poke(address, other);
            const uint8_t read = peek(address);
            poke(address, was);
            if (peek(address) != was) unrestored++;
            if (read != other) {
                if (bad == 0)
                    finding(
                        "save RAM bank %u: 0x%04x read 0x%02x after 0x%02x was written: the save RAM does "
                        "not keep what is written (a dead RAM, its /CS or /WR contact, or a flat battery "
                        "circuit): clean the contacts and test again",
                        b, address, read, other);
                bad++;
            }
        }
    }
    uint8_t kept[16];
    for (unsigned b = 0; b < banks; b++) {
        set_sram_bank(static_cast<uint8_t>(b));
        kept[b] = peek(0xA010);
    }
    for (unsigned b = 0; b < banks; b++) {
        set_sram_bank(static_cast<uint8_t>(b));
        poke(0xA010, static_cast<uint8_t>(0x5A ^ (b * 0x11)));
    }
    unsigned alias = banks;
    for (unsigned b = 0; b < banks && alias == banks; b++) {
        set_sram_bank(static_cast<uint8_t>(b));
        if (peek(0xA010) != static_cast<uint8_t>(0x5A ^ (b * 0x11))) alias = b;
    }
    for (unsigned b = 0; b < banks; b++) {
        set_sram_bank(static_cast<uint8_t>(b));
        poke(0xA010, kept[b]);
        if (peek(0xA010) != kept[b]) unrestored++;
    }
    if (alias != banks && bad == 0)
        finding(
            "save RAM bank %u shows another bank's byte: the RAM's banks are not apart (its bank lines, "
            "or a smaller RAM than the header's %u banks): clean the contacts and test again",
            alias, banks);
    set_sram_bank(0);
    end_sram_bank();
    poke(0x0000, 0x00);
    if (unrestored != 0)
        finding(
            "save RAM: %u bytes could not be put back as they were: back the save up (-bsa) before the "
            "next run",
            unrestored);
}

}  // namespace

unsigned diagnose_cartridge(bool test_sram)
{
    found = 0;
    set_ai_data(reg_mode, mode_normal);
    set_bank(0x6000, 0);
    make_sample();

    // The header's cartridge type decides the bank register: read it first.
    const uint8_t type = peek(0x147);
    bank_register = type == 5 || type == 6 ? 0x2100 : 0x2000;
    select_bank(1);
    read_sample();

    if (bus_floats()) {
        if (eeprom_type != 0) {
            note(
                "the flash chip answers its identification, and every address reads the same: it is "
                "erased, and holds no game to check its lines with; write one (-l) and run --diagnose again");
            return 0;
        }
        finding(
            "every address reads 0x%02x: the bus floats, as without a cartridge: insert the cartridge "
            "and push it fully home; if it is in, clean its contacts (A15, /RD and the power pins too)",
            sample_value[0]);
        return found;
    }
    check_steady();

    bool logo_right = true;
    for (unsigned k = 0; k < gb::logo_size; k++)
        logo_right = logo_right && peek(static_cast<uint16_t>(logo_at + k)) == gb::logo[k];
    check_data_lines(logo_right);

    const uint8_t rom_code = peek(0x148);
    const unsigned banks = logo_right && rom_code <= 8 ? 2u << rom_code : 4;
    check_address_lines(banks);
    if (logo_right) check_banks(banks);
    if (test_sram) check_sram(peek(0x149));
    set_ai_data(reg_mode, mode_normal);

    if (found == 0)
        note(logo_right
                 ? "no fault found: the cartridge answers, its logo reads right, its address lines and bank "
                   "switching work and its reads are steady"
                 : "no fault found in the lines, but the header has no Game Boy logo: the cartridge holds no "
                   "game, or a game without the logo");
    return found;
}
