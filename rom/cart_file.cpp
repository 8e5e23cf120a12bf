// Writing a ROM image into the flash cartridge and verifying it, verifying
// any cartridge against an image, and backing a cartridge up into a file.
// Every pass moves the file one 16 KB bank at a time through mix.
#include "rom/cart_file.h"

#include <cstdio>

#include "common/progress.h"
#include "common/state.h"
#include "flash/bank.h"
#include "flash/flash_chip.h"
#include "gb/header.h"
#include "gb/sizes.h"
#include "rom/file_reasons.h"
#include "rom/header.h"
#include "rom/image_file.h"
#include "rom/reread.h"

namespace {

// The banks of the last backup, and those of them whose two reads differed.
unsigned backed_up_banks = 0;
unsigned unsteady_banks = 0;

void tell_unsteady_banks()
{
    if (reread_limit != 0) {
        tell_reread_banks(backed_up_banks);
        return;
    }
    if (unsteady_banks == 0) return;
    std::fprintf(
        stderr,
        "kfl14: %u of the %u banks read differently twice (each X): they were saved as first read; clean "
        "the cartridge's contacts and back it up again\n",
        unsteady_banks, backed_up_banks);
}

}  // namespace

// The Game Boy starts only a cartridge whose header carries its logo; the
// image is written all the same.
void warn_without_logo()
{
    if (gb::logo_matches(gb::Header::in_image(mix.buffer))) return;
    std::fprintf(stderr,
                 "kfl14: warning: %s has no Game Boy logo at 0x104, so a Game Boy will not start it; it is "
                 "written all the same: check that it is a Game Boy image\n",
                 file_name);
}

uint8_t verify_pass(bool show_name, const bool* banks)
{
    for (uint8_t page = 0; page < num_page; page++) {
        if (read_16k_file() != 0) {
            std::printf("load file error\n");
            return 0xFF;
        }
        if (show_name && page == 0) chk_dsp_name(1);
        if ((banks == nullptr || banks[page]) && verify_eeprom_16k(page) != 0) {
            std::printf("verify cart error at bank=%x\n", page);
            close_file();
            return 0xFF;
        }
    }
    std::printf("verify cart ok\n");
    close_file();
    return 0;
}

uint8_t write_cart_from_file()
{
    if (open_rom_image(true) != 0) return 0xFF;

    // A chip that programs only by clearing bits is erased whole first; the
    // other erases each page as it programs it.
    const flash_chip* chip = found_chip();
    if (chip != nullptr && chip->erase_before_write && chip->erase() != 0) {
        close_file();
        return 0xFF;
    }

    for (uint8_t page = 0; page < num_page; page++) {
        if (read_16k_file() != 0) {
            std::printf("load file error\n");
            return 0xFF;
        }
        if (page == 0) {
            warn_without_logo();
            chk_dsp_name(0);
        }
        if (write_eeprom_16k(page) != 0) {
            std::printf("write cart error at bank=%x\n", page);
            close_file();
            return 0xFF;
        }
    }
    std::printf("write cart ok\n");
    close_file();

    if (!open_file("rb")) return 0xFF;
    return verify_pass(false);
}

uint8_t verify_cart_from_file()
{
    if (open_rom_image(true) != 0) return 0xFF;
    return verify_pass(true);
}

uint8_t backup()
{
    if (check_header(1) != 0) {
        disp_buffer(80);
        return 0xFF;
    }
    if (!open_file("w+b")) return 0xFF;

    if (backup_rom() != 0) {
        std::printf("Backup Error!!!\a\n");
        tell_write_failure();
        return 0xFF;
    }
    std::printf("Backup Rom success\n");
    tell_unsteady_banks();
    return 0;
}

unsigned backed_up_bank_count() { return backed_up_banks; }

uint8_t backup_rom()
{
    if (rom_size > largest_image_rom_size) {
        discard_file();
        return 0xFF;
    }
    auto max_bank = static_cast<uint8_t>(gb::rom_banks(rom_size));
    unsteady_banks = 0;
    unsteady_bank_count = 0;
    backed_up_banks = 0;
    reread_bank_count = 0;
    // A whole backup reads the whole flash chip; without one, the banks the
    // header announces.
    const flash_chip* chip = found_chip();
    if (cmd == cmd_backup_all && chip != nullptr) max_bank = chip->backup_banks;
    progress_sized(uint32_t{max_bank} * 0x4000);

    // Each bank is read twice; a bank whose reads differ is marked and
    // saved as first read, and the backup goes on. With further reads asked
    // for, the second read is kept whole and such a bank is read again
    // until it settles.
    for (uint8_t rom_bank = 0; rom_bank < max_bank; rom_bank++) {
        read_eeprom_16k(rom_bank);
        const uint8_t differs =
            reread_limit != 0 ? verify_16k_keeping(rom_bank) : verify_eeprom_16k(rom_bank);
        if (differs != 0) {
            std::printf("X");
            unsteady_banks++;
            unsteady_bank_list[unsteady_bank_count++] = rom_bank;
            if (reread_limit != 0) settle_bank(rom_bank);
        }
        if (write_file_xxk(0x4000) != 0) return 0xFF;
        backed_up_banks++;
    }
    // Only a whole backup takes the file's name.
    return close_file();
}
