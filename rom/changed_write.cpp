// The write of what changed. The cartridge's bank is read into the second
// half of mix while the file's bank is in the first, so each bank is
// compared in memory, page by page.
#include "rom/changed_write.h"

#include <cstdio>
#include <cstring>

#include "common/state.h"
#include "flash/bank.h"
#include "flash/flash_chip.h"
#include "rom/cart_file.h"
#include "rom/header.h"
#include "rom/image_file.h"

changed_write_counts changed_write{};

namespace {

constexpr uint16_t bank_bytes = 0x4000;
constexpr uint16_t page_bytes = 0x100;
constexpr uint16_t cart_copy = 0x4000;  // where in mix the cartridge's bank is read

// The banks programmed, for the verify pass.
bool bank_written[0x80];

// A sector's banks from the file, kept while the sector is read and
// compared: once it is erased they are written again whole.
uint8_t sector_image[16][bank_bytes];

bool page_differs(unsigned page)
{
    return std::memcmp(mix.buffer + page * page_bytes, mix.buffer + cart_copy + page * page_bytes,
                       page_bytes) != 0;
}

bool bank_differs() { return std::memcmp(mix.buffer, mix.buffer + cart_copy, bank_bytes) != 0; }

// The file's next bank into mix; bank 0 shows the game name as the whole
// write shows it.
bool load_bank(uint8_t page)
{
    if (read_16k_file() != 0) {
        std::printf("load file error\n");
        return false;
    }
    if (page == 0) {
        warn_without_logo();
        chk_dsp_name(0);
    }
    return true;
}

// The cartridge's bank beside it, with the progress letter of a read.
void read_cart_bank(uint8_t page)
{
    std::printf("r");
    read_16k_into(page, cart_copy);
}

uint8_t write_failed(uint8_t page)
{
    std::printf("write cart error at bank=%x\n", page);
    close_file();
    return 0xFF;
}

// A chip that erases each page as it programs it: the pages that differ.
uint8_t pages_pass(const flash_chip& chip)
{
    for (uint8_t page = 0; page < num_page; page++) {
        if (!load_bank(page)) return 0xFF;
        read_cart_bank(page);
        if (!bank_differs()) continue;
        changed_write.banks_changed++;
        std::printf("w");
        for (j = 0; j < 64; ++j) {
            if (!page_differs(j)) continue;
            idx = static_cast<uint16_t>(j * page_bytes);
            if (chip.write_page(page) != 0) return write_failed(page);
            changed_write.pages_written++;
            changed_write.bytes_written += page_bytes;
        }
        if (verify_eeprom_16k(page) != 0) return write_failed(page);
        bank_written[page] = true;
        changed_write.banks_written++;
    }
    return 0;
}

// A chip erased before it is programmed: each sector that holds a bank
// that differs is erased and its banks of the image written again.
uint8_t sectors_pass(const flash_chip& chip)
{
    const unsigned per_sector = chip.sector_banks;
    for (unsigned first = 0; first < num_page; first += per_sector) {
        const unsigned count = num_page - first < per_sector ? num_page - first : per_sector;
        bool dirty = false;
        for (unsigned k = 0; k < count; k++) {
            const auto page = static_cast<uint8_t>(first + k);
            if (!load_bank(page)) return 0xFF;
            std::memcpy(sector_image[k], mix.buffer, bank_bytes);
            read_cart_bank(page);
            if (bank_differs()) {
                changed_write.banks_changed++;
                dirty = true;
            }
        }
        changed_write.sectors++;
        if (!dirty) continue;
        if (chip.erase_sector(static_cast<uint8_t>(first)) != 0)
            return write_failed(static_cast<uint8_t>(first));
        changed_write.sectors_erased++;
        for (unsigned k = 0; k < count; k++) {
            const auto page = static_cast<uint8_t>(first + k);
            std::memcpy(mix.buffer, sector_image[k], bank_bytes);
            if (chip.write_16k(page) != 0) return write_failed(page);
            bank_written[page] = true;
            changed_write.banks_written++;
            changed_write.bytes_written += bank_bytes;
        }
    }
    return 0;
}

}  // namespace

uint8_t write_cart_changed_only()
{
    changed_write = {};
    std::memset(bank_written, 0, sizeof bank_written);
    if (open_rom_image(true) != 0) return 0xFF;
    const flash_chip* chip = found_chip();
    if (chip == nullptr || (chip->write_page == nullptr && chip->erase_sector == nullptr) ||
        chip->sector_banks > sizeof sector_image / sizeof sector_image[0]) {
        close_file();
        return 0xFF;
    }
    changed_write.banks = num_page;

    const uint8_t status = chip->write_page != nullptr ? pages_pass(*chip) : sectors_pass(*chip);
    if (status != 0) return 0xFF;
    std::printf("write cart ok\n");
    close_file();

    // The banks left alone were read and found equal just now; those
    // written are read once more against the file.
    if (!open_file("rb")) return 0xFF;
    return verify_pass(false, bank_written);
}

void tell_changed_write(const char* image)
{
    const changed_write_counts& c = changed_write;
    std::fflush(stdout);
    if (c.banks_changed == 0) {
        std::fprintf(stderr, "kfl14: the cartridge already holds the %u banks of %s: nothing was written\n",
                     c.banks, image);
        return;
    }
    if (c.sectors != 0)
        std::fprintf(stderr,
                     "kfl14: %u of the %u banks of %s differed from the cartridge: %u of its %u sectors of "
                     "128 KB erased and written again, %u banks (%u bytes); the rest was left as it was\n",
                     c.banks_changed, c.banks, image, c.sectors_erased, c.sectors, c.banks_written,
                     static_cast<unsigned>(c.bytes_written));
    else
        std::fprintf(stderr,
                     "kfl14: %u of the %u banks of %s differed from the cartridge: %u pages of 256 bytes "
                     "written (%u bytes); the rest was left as it was\n",
                     c.banks_changed, c.banks, image, c.pages_written,
                     static_cast<unsigned>(c.bytes_written));
}
