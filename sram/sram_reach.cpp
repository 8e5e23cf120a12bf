/*
 * Weighs the save RAM that a cartridge's header announces against what the rule's bank count
 * covers, and words the standard-error lines for when the two part. note_sram_header has to run
 * first: it fills the state that the messages and the RAM queries read. After a failed header read
 * the announced size counts as 0, so the messages fall back to the rule's count alone or stay
 * silent.
 */
#include "sram/sram_reach.h"

#include <cstdio>

#include "common/state.h"
#include "sram/save_shape.h"

namespace {

constexpr uint32_t bank_bytes = 8192;

save_shape announced{};
uint16_t rule_bank_count = 0;

// The RAM the header announces in bytes; 0 when it announces none, none
// that kfl14 knows the size of, or no header was read.
uint32_t announced_bytes()
{
    // 0xFFFFFFFF stands for a size not known; let through, it would exceed every reach and set off
    // the messages. An MBC2 has a kind of its own and gives 0 here.
    if (header_ok == 0 || announced.kind != save_ram || announced.ram_bytes == 0xFFFFFFFFu) return 0;
    return announced.ram_bytes;
}

bool mbc3() { return cart_type >= 0x0F && cart_type <= 0x13; }

// Why the rule counts as it does.
const char* rule_words()
{
    return rule_bank_count == 4 ? "the count for a cartridge without the 16-Mbit flash chip"
                                : "the count for the 16-Mbit flash chip and the Pocket Camera";
}

// The option that moves what the header announces.
void advice(bool saved, char* text, unsigned size)
{
    // Banks 8-12 of an MBC3 are its clock's registers: -bsc and -lsc would
    // read and write them as RAM.
    if (mbc3())
        std::snprintf(text, size,
                      "%s moves all of it as emulators keep it (%s would reach the clock's registers "
                      "as banks 8-12)",
                      saved ? "--backup-save FILE" : "--restore-save FILE", saved ? "-bsc" : "-lsc");
    else
        std::snprintf(text, size, "%s moves all %u banks (%s moves it as emulators keep it)",
                      saved ? "-bsc" : "-lsc", 16u, saved ? "--backup-save FILE" : "--restore-save FILE");
}

}  // namespace

void note_sram_header(uint16_t rule_banks)
{
    rule_bank_count = rule_banks;
    header_ok = read_cart_header() ? 1 : 0;
    // Taken even when the read failed; the functions that use it test header_ok first.
    announced = header_save_shape();
}

void tell_sram_reach(bool saved, uint16_t banks)
{
    const uint32_t header = announced_bytes();
    const uint32_t reach = static_cast<uint32_t>(rule_bank_count) * bank_bytes;
    // With a rule of 4 banks the reach is 32768 bytes: a header of 131072 goes on to the message,
    // one of 32768 or 0 ends here.
    if (header <= reach) return;
    char size[24], moved[24], how[160];
    size_words(header, size, sizeof size);
    size_words(static_cast<uint32_t>(banks) * bank_bytes, moved, sizeof moved);
    advice(saved, how, sizeof how);
    std::fflush(stdout);
    // banks must not be 0, as banks - 1u would wrap around; write_all_sram_from_file skips the
    // call for an empty load.
    std::fprintf(
        stderr,
        "kfl14: the cartridge's header announces %s of save RAM (RAM size code 0x%02X), and %s %s %s of "
        "it, banks 0-%u (%u banks is %s): %s\n",
        size, ram_size, saved ? "-bsa" : "-lsa", saved ? "saved" : "loaded", moved, banks - 1u,
        rule_bank_count, rule_words(), how);
}

void tell_bank_beyond(bool saving, uint8_t number, uint8_t last)
{
    const uint32_t header = announced_bytes();
    std::fflush(stdout);
    // The longer line needs a bank that the header's RAM really has: with 4 rule banks and 131072
    // bytes announced, bank 5 gets it, while bank 20 gets the short one below.
    if (header > static_cast<uint32_t>(rule_bank_count) * bank_bytes && number < header / bank_bytes) {
        char size[24], how[160];
        size_words(header, size, sizeof size);
        advice(saving, how, sizeof how);
        std::fprintf(
            stderr,
            "kfl14: bank %u is beyond the banks %s reaches on this cartridge, 0 to %u (%u banks is %s), "
            "though its header announces %s of save RAM, %lu banks: %s\n",
            number, saving ? "-bsN" : "-lsN", last, rule_bank_count, rule_words(), size,
            static_cast<unsigned long>(header / bank_bytes), how);
        return;
    }
    std::fprintf(
        stderr, "kfl14: bank %u is beyond the banks %s reaches on this cartridge: give a bank from 0 to %u\n",
        number, saving ? "-bsN" : "-lsN", last);
}

void tell_file_beyond(const char* name, unsigned long long bytes)
{
    const uint32_t header = announced_bytes();
    const unsigned long reach = static_cast<unsigned long>(rule_bank_count) * bank_bytes;
    std::fflush(stdout);
    if (header > reach) {
        char size[24], how[160];
        size_words(header, size, sizeof size);
        // Always the load's advice, since only a load can meet a file too large.
        advice(false, how, sizeof how);
        std::fprintf(
            stderr,
            "kfl14: %s holds %llu bytes, more than the %lu that -lsa loads on this cartridge (%u banks is "
            "%s), though its header announces %s of save RAM: %s\n",
            name, bytes, reach, rule_bank_count, rule_words(), size, how);
        return;
    }
    std::fprintf(
        stderr,
        "kfl14: %s holds %llu bytes, more than the %lu that -lsa loads on this cartridge (%u banks is %s): "
        "give a save of this cartridge\n",
        name, bytes, reach, rule_bank_count, rule_words());
}

// A flash cartridge's SRAM has every bank of its own, whatever its game's
// header says.
uint32_t single_ram_bytes()
{
    // A result of 0 makes the copy check in sram_transfer.cpp do nothing.
    if (header_ok == 0 || eeprom_type != 0) return 0;
    if (announced.kind == save_mbc2) return announced.ram_bytes;
    const uint32_t bytes = announced_bytes();
    // A 2048-byte RAM appears 16 times in a 32 KB file; 32768 bytes fill four different banks, so
    // they give 0.
    return bytes == 2048 || bytes == bank_bytes ? bytes : 0;
}

bool single_ram_is_mbc2() { return header_ok != 0 && announced.kind == save_mbc2; }

bool ram_always_enabled()
{
    // Without a header cart_type proves nothing, so the answer is then false.
    return header_ok != 0 && eeprom_type == 0 &&
           (cart_type == 0x00 || cart_type == 0x08 || cart_type == 0x09);
}
