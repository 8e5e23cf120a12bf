/*
 * Moves a cartridge's save to or from a file, with the cartridge's header deciding what the save
 * consists of. Backup and restore both start by turning the header into a save_shape, and data
 * then passes through the shared buffer mix, with the globals idx, bank and j as cursors. Backup
 * enables the RAM, copies RAM, cells or EEPROM to the file and puts the clock's trailer last.
 * Restore settles the file's size before it opens the file or writes a save byte, reads back what
 * it wrote, and sets the clock last.
 */
#include "sram/save_file.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/progress.h"
#include "common/state.h"
#include "link/bus.h"
#include "link/card.h"
#include "link/link.h"
#include "process/files.h"
#include "rom/file_reasons.h"
#include "rom/image_file.h"
#include "sram/save_clock.h"
#include "sram/save_eeprom.h"
#include "sram/save_shape.h"
#include "sram/sram_access.h"

namespace {

constexpr uint32_t bank_bytes = 8192;
constexpr uint16_t page_bytes = 256;
constexpr uint8_t first_page = 0xA0;
constexpr uint16_t banks_per_block = 4;  // 8 KB banks in mix
constexpr uint32_t small_ram = 2048;
constexpr uint32_t mbc2_cells = 512;
constexpr uint32_t mbc2_packed = 256;

// What a restore takes from a file of the size found.
struct file_fit {
    uint32_t data;     // the bytes of RAM, cells or EEPROM at its start
    uint32_t trailer;  // the clock's trailer behind them: 0, 48 or 44
};

// The RAM enabled (0x0A at 0x0000) and an MBC1 put in banking mode 1,
// without the writes at 0xA000 and 0xA100 that enable_sram_bank makes
// with the RAM disabled: a cartridge without a mapper has its RAM always
// enabled, and they would land in its save.
void enable_save_ram()
{
    init_port();
    set_adr(0x0000);
    out_byte(0x0A);
    set_adr(0x6000);
    out_byte(0x01);
    // end_sram_bank takes banking mode 1 back only while this flag is set, so it has to be set
    // along with the write to 0x6000.
    sram_banking = 1;
}

const char* save_option() { return cmd == cmd_backup_save ? "--backup-save" : "--restore-save"; }

// Reads the header and finds the save it announces; false, after one line
// that says why, when there is none that kfl14 can move.
bool find_save(save_shape& shape)
{
    // stdout is flushed before a message goes to stderr, so progress dots and messages keep their
    // order when both go to one terminal.
    std::fflush(stdout);
    // This overwrites the start of mix and sets cart_type and ram_size, which the messages below
    // and header_save_shape use.
    if (!read_cart_header()) {
        std::fprintf(stderr,
                     "kfl14: %s: the cartridge shows no Game Boy header (its logo does not match), and the "
                     "header gives the save's size: reseat the cartridge and run again\n",
                     save_option());
        return false;
    }
    shape = header_save_shape();
    if (shape.kind == save_unreachable) {
        // Among unreachable saves, header_save_shape sets clock_missing only for an MBC7 header on
        // a flash cartridge, so here the flag tells that case from an unsupported or unknown
        // mapper.
        if (shape.clock_missing)
            std::fprintf(
                stderr,
                "kfl14: %s: the header names an MBC7 cartridge (type 0x22), whose save is an EEPROM, "
                "but this is a flash cartridge, whose mapper has none: there is no save to move\n",
                save_option());
        else
            std::fprintf(
                stderr,
                "kfl14: %s: cartridge type 0x%02X is %s, whose save RAM kfl14 cannot reach (it banks "
                "its RAM in a way of its own): -bsa and -lsa move what the RAM window shows\n",
                save_option(), cart_type, shape.mapper);
        return false;
    }
    // 0xFFFFFFFF is ram_code_bytes' mark for a code beyond 5, not a size. It has to stop here,
    // before the copy loops could take it as a byte count.
    if (shape.kind == save_ram && shape.ram_bytes == 0xFFFFFFFFu) {
        std::fprintf(
            stderr,
            "kfl14: %s: the header's RAM size code 0x%02X names no size (0 to 5 do): the save's size "
            "is unknown; -bsa and -bsc move 32 KB or 128 KB whatever the header says\n",
            save_option(), ram_size);
        return false;
    }
    if (shape.kind == save_none) {
        std::fprintf(stderr,
                     "kfl14: %s: the header announces no save RAM (cartridge type 0x%02X, %s, RAM size code "
                     "0x%02X): this cartridge keeps no save to %s\n",
                     save_option(), cart_type, shape.mapper, ram_size,
                     cmd == cmd_backup_save ? "back up" : "restore");
        return false;
    }
    // Not a failure: shape.clock is false in this case, so the backup gets no trailer and a
    // restore accepts none.
    if (shape.clock_missing)
        std::fprintf(
            stderr,
            "kfl14: the header names an MBC3 with a clock (type 0x%02X), but a flash cartridge's mapper "
            "has no clock: the save holds the RAM alone\n",
            cart_type);
    return true;
}

// Fills save_layout, which tell_saved prints once the move has succeeded. For an MBC2,
// mbc2_save_256 must already be settled, which is why restore_save sets it from the file's size
// first.
void describe(const save_shape& shape, uint32_t trailer)
{
    char size[24];
    size_words(shape.ram_bytes, size, sizeof size);
    switch (shape.kind) {
    case save_mbc2:
        std::snprintf(save_layout, sizeof save_layout, "the MBC2's 512 cells, %s",
                      mbc2_save_256 != 0 ? "two a byte (256 bytes, the even cell in the low nibble)"
                                         : "one a byte in the low nibble (512 bytes)");
        return;
    case save_eeprom: std::snprintf(save_layout, sizeof save_layout, "the MBC7's 256-byte EEPROM"); return;
    default: break;
    }
    // No RAM at this point implies a clock, since find_save has refused a cartridge that has
    // neither.
    if (shape.ram_bytes == 0)
        std::snprintf(save_layout, sizeof save_layout, "the clock's %lu-byte trailer alone (no RAM)",
                      static_cast<unsigned long>(trailer));
    else if (trailer != 0)
        std::snprintf(save_layout, sizeof save_layout, "RAM of %s and the clock's %lu-byte trailer", size,
                      static_cast<unsigned long>(trailer));
    else
        std::snprintf(save_layout, sizeof save_layout, "RAM of %s", size);
}

// Reads size bytes of the file into mix at offset; "." after each block
// that fills mix from its start.
bool read_file_block(uint32_t offset, uint32_t size)
{
    // A short read counts as a failure, even if some bytes arrived. The file is closed here, and
    // callers only pass the false on.
    if (fptr == nullptr || file_read(fptr, mix.buffer + offset, size) != size) {
        std::fflush(stdout);
        if (fptr != nullptr) tell_read_failure(size);
        close_file();
        return false;
    }
    if (offset == 0) std::printf(".");
    return true;
}

// The caller selects the bank; this only walks pages of the RAM window. With first 0xA0, pages 2
// and at 512, 0xA000-0xA0FF lands at mix 512 and 0xA100-0xA1FF at mix 768.
void read_pages(uint8_t first, uint16_t pages, uint16_t at)
{
    idx = at;
    for (j = 0; j < pages; j++) {
        burst_read(static_cast<uint8_t>(first + j), 0x00, page_bytes, true, burst_store);
        idx = static_cast<uint16_t>(idx + page_bytes);
    }
}

void write_pages(uint8_t first, uint16_t pages)
{
    idx = 0;
    for (j = 0; j < pages; j++) {
        burst_write(static_cast<uint8_t>(first + j), 0x00, page_bytes, mode_increment);
        idx = static_cast<uint16_t>(idx + page_bytes);
    }
}

// Compares with mix from its start, so mix must still hold what write_pages sent. It stops at the
// first page that differs.
bool verify_pages(uint8_t first, uint16_t pages)
{
    idx = 0;
    for (j = 0; j < pages; j++) {
        if (burst_read(static_cast<uint8_t>(first + j), 0x00, page_bytes, true, burst_compare) != 0)
            return false;
        idx = static_cast<uint16_t>(idx + page_bytes);
    }
    return true;
}

// A RAM of 2 KB fills the first eight pages of bank 0; a larger one whole
// banks, four to a block of mix and of the file.
bool ram_to_file(uint32_t bytes)
{
    // Of the sizes a header can give, only 2 KB comes here: 2048 / 256 = 8 pages, 0xA000-0xA7FF.
    // Reading the whole 8 KB window would make the file larger than the RAM.
    if (bytes < bank_bytes) {
        set_sram_bank(0);
        read_pages(first_page, static_cast<uint16_t>(bytes / page_bytes), 0);
        return write_file_xxk(static_cast<uint16_t>(bytes)) == 0;
    }
    // Whole banks: each one tells the progress line it is done.
    progress_sized(bytes);
    const auto banks = static_cast<uint16_t>(bytes / bank_bytes);
    // The global bank is both the loop counter and the argument of read_sram_bank_to_mix, which
    // also moves idx on by 8 KB. Resetting idx at every fourth bank starts a new block in mix.
    for (bank = 0; bank < banks; bank++) {
        if (bank % banks_per_block == 0) idx = 0;
        read_sram_bank_to_mix();
        // The last block may be short. An 8 KB RAM has one bank, so bank 0 ends the block and 8192
        // bytes are written; 128 KB has 16 banks and gives four writes of 32768 bytes.
        const bool last_of_block = bank % banks_per_block == banks_per_block - 1 || bank + 1 == banks;
        if (last_of_block &&
            write_file_xxk(static_cast<uint16_t>((bank % banks_per_block + 1) * bank_bytes)) != 0)
            return false;
    }
    return true;
}

// The cells read with their upper four bits as the bus gives them (the
// MBC2 drives only the lower four).
bool mbc2_to_file()
{
    set_sram_bank(0);
    read_pages(first_page, mbc2_cells / page_bytes, 0);
    if (mbc2_save_256 == 0) {
        // The undriven upper bits are cleared so that the file depends on the cells alone.
        for (uint32_t n = 0; n < mbc2_cells; n++) mix.buffer[n] &= 0x0F;
        return write_file_xxk(mbc2_cells) == 0;
    }
    // Packing in place works in ascending order because byte n is written after cells 2n and 2n +
    // 1 are read, and neither lies below n. Cells 0x0A and 0x03 become 0x3A.
    for (uint32_t n = 0; n < mbc2_packed; n++)
        mix.buffer[n] =
            static_cast<uint8_t>((mix.buffer[2 * n] & 0x0F) | (mix.buffer[2 * n + 1] & 0x0F) << 4);
    return write_file_xxk(mbc2_packed) == 0;
}

// Writes at the file's current position, so it must come after the RAM blocks. On failure the
// unfinished file is discarded.
bool write_trailer(const uint8_t* trailer)
{
    if (fptr == nullptr || file_write(fptr, trailer, clock_trailer_bytes) != clock_trailer_bytes) {
        if (fptr != nullptr) note_write_failure();
        discard_file();
        return false;
    }
    return true;
}

// The sizes a restore takes: the exact size, and 8 KB for a 2 KB RAM; with
// a clock each with a 48- or 44-byte trailer behind it, or none.
bool fit_file(const save_shape& shape, uint32_t size, file_fit& fit)
{
    // At most four entries are used: a 2 KB RAM with a clock gives 2048, 8192, 2096 and 2092.
    uint32_t sizes[6];
    unsigned count = 0;
    switch (shape.kind) {
    case save_mbc2:
        sizes[count++] = mbc2_cells;
        sizes[count++] = mbc2_packed;
        break;
    case save_eeprom: sizes[count++] = eeprom_save_bytes; break;
    default:
        if (shape.ram_bytes != 0) sizes[count++] = shape.ram_bytes;
        if (shape.ram_bytes == small_ram) sizes[count++] = bank_bytes;
        break;
    }
    // Only the sizes without a trailer are matched in the loop; those added later serve the
    // message. With a clock and 32 KB of RAM, 32768 bytes fit as {32768, 0}, 32816 as {32768, 48}
    // and 32812 as {32768, 44}.
    const unsigned plain = count;
    for (unsigned n = 0; n < plain; n++) {
        if (sizes[n] == size) {
            fit = {size, 0};
            return true;
        }
        // Without a clock a trailer is not accepted, so a 32816-byte file is refused for a 32 KB
        // RAM on a flash cartridge.
        if (!shape.clock) continue;
        if (size == sizes[n] + clock_trailer_bytes)
            fit = {sizes[n], clock_trailer_bytes};
        else if (size == sizes[n] + short_clock_trailer_bytes)
            fit = {sizes[n], short_clock_trailer_bytes};
        else
            continue;
        return true;
    }
    // A clock without RAM leaves the list empty so far, and the trailer is then the whole file.
    if (shape.clock && shape.ram_bytes == 0) {
        if (size == clock_trailer_bytes || size == short_clock_trailer_bytes) {
            fit = {0, size};
            return true;
        }
        sizes[count++] = clock_trailer_bytes;
        sizes[count++] = short_clock_trailer_bytes;
    } else if (shape.clock) {
        sizes[count++] = shape.ram_bytes + clock_trailer_bytes;
        sizes[count++] = shape.ram_bytes + short_clock_trailer_bytes;
    }
    char list[160] = "";
    size_t used = 0;
    // snprintf returns the length it wanted, which may pass the end of list, so the loop checks
    // used before each entry. Three sizes come out as "32768, 32816 or 32812".
    for (unsigned n = 0; n < count && used < sizeof list; n++)
        used += static_cast<size_t>(std::snprintf(list + used, sizeof list - used, "%s%lu",
                                                  n == 0           ? ""
                                                  : n + 1 == count ? " or "
                                                                   : ", ",
                                                  static_cast<unsigned long>(sizes[n])));
    std::fflush(stdout);
    std::fprintf(
        stderr,
        "kfl14: --restore-save: %s holds %lu bytes, and a save of this cartridge (%s, cartridge type "
        "0x%02X) holds %s bytes: nothing was written; give the save of this game\n",
        file_name, static_cast<unsigned long>(size), shape.mapper, cart_type, list);
    return false;
}

// Returns false so that a caller can report and fail in one statement.
bool tell_not_as_written(const char* what)
{
    std::fflush(stdout);
    std::fprintf(
        stderr,
        "kfl14: --restore-save: the cartridge's %s does not read back as written: the save is not in "
        "it whole; reseat the cartridge and run again\n",
        what);
    return false;
}

// ram is the cartridge's size and data the file's. They differ only when an 8 KB file meets a 2 KB
// RAM.
bool file_to_ram(uint32_t ram, uint32_t data)
{
    if (ram < bank_bytes) {
        // All of data is read, including what a 2 KB RAM cannot take, so that the file then stands
        // at the trailer, if there is one.
        if (!read_file_block(0, data)) return false;
        bool copies_differ = false;
        // Checks whether the extra bytes just repeat the RAM: byte 5000 is compared with byte 5000
        // % 2048 = 904. A difference does not stop the restore; it is told after the read-back.
        for (uint32_t n = ram; n < data && !copies_differ; n++)
            copies_differ = mix.buffer[n] != mix.buffer[n % ram];
        set_sram_bank(0);
        write_pages(first_page, static_cast<uint16_t>(ram / page_bytes));
        if (!verify_pages(first_page, static_cast<uint16_t>(ram / page_bytes)))
            return tell_not_as_written("RAM");
        if (copies_differ) {
            std::fflush(stdout);
            std::fprintf(
                stderr,
                "kfl14: %s holds %lu bytes for a RAM of %lu: its first %lu were restored, and the rest, "
                "which differs from them, was left out\n",
                file_name, static_cast<unsigned long>(data), static_cast<unsigned long>(ram),
                static_cast<unsigned long>(ram));
        }
        return true;
    }
    progress_sized(ram);
    const auto banks = static_cast<uint16_t>(ram / bank_bytes);
    for (uint16_t first = 0; first < banks; first = static_cast<uint16_t>(first + banks_per_block)) {
        const uint16_t group =
            banks - first < banks_per_block ? static_cast<uint16_t>(banks - first) : banks_per_block;
        if (!read_file_block(0, group * bank_bytes)) return false;
        // Writing moves idx to the end of the group, so it goes back to 0 before the comparison.
        // The group is written whole before its first bank is verified, while mix still holds it.
        idx = 0;
        for (bank = first; bank < first + group; bank++) write_sram_bank_from_mix();
        idx = 0;
        for (bank = first; bank < first + group; bank++)
            if (verify_sram_bank_with_mix() != 0) return tell_not_as_written("RAM");
    }
    return true;
}

bool file_to_mbc2(uint32_t data)
{
    if (!read_file_block(0, data)) return false;
    if (data == mbc2_packed) {
        // Unpacking in place has to run from the end: byte n spreads to 2n and 2n + 1, which would
        // overwrite unread bytes in ascending order. 0x3A becomes 0x0A and 0x03.
        for (uint32_t n = mbc2_packed; n-- > 0;) {
            const uint8_t both = mix.buffer[n];
            mix.buffer[2 * n] = static_cast<uint8_t>(both & 0x0F);
            mix.buffer[2 * n + 1] = static_cast<uint8_t>(both >> 4);
        }
    } else {
        for (uint32_t n = 0; n < mbc2_cells; n++) mix.buffer[n] &= 0x0F;
    }
    set_sram_bank(0);
    write_pages(first_page, mbc2_cells / page_bytes);
    // The cells keep four bits: the upper ones read as the bus gives them.
    read_pages(first_page, mbc2_cells / page_bytes, mbc2_cells);
    // The read-back lies behind the first 512 bytes of mix, leaving the expected cells intact;
    // those already have clear upper bits, so only the read side is masked.
    for (uint32_t n = 0; n < mbc2_cells; n++)
        if ((mix.buffer[mbc2_cells + n] & 0x0F) != mix.buffer[n]) return tell_not_as_written("MBC2 RAM");
    return true;
}

bool file_to_eeprom()
{
    if (!read_file_block(0, eeprom_save_bytes)) return false;
    // mix holds three images side by side: the file at 0, the EEPROM before writing at 256 and
    // after it at 512. held must be read first, because write_eeprom skips words that match it.
    uint8_t* held = mix.buffer + eeprom_save_bytes;
    uint8_t* again = mix.buffer + 2 * eeprom_save_bytes;
    read_eeprom(held);
    if (!write_eeprom(mix.buffer, held)) {
        std::fflush(stdout);
        std::fprintf(
            stderr,
            "kfl14: --restore-save: the MBC7's EEPROM did not finish programming a word (its data out "
            "never read 1): reseat the cartridge and run again\n");
        return false;
    }
    read_eeprom(again);
    if (std::memcmp(again, mix.buffer, eeprom_save_bytes) != 0) return tell_not_as_written("EEPROM");
    return true;
}

// The clock from the trailer in trailer, as clock_setting says; false when
// it did not take.
bool restore_clock(const uint8_t* trailer, uint32_t size)
{
    std::fflush(stdout);
    if (clock_setting == clock_keep) {
        std::fprintf(stderr, "kfl14: --clock keep: the cartridge's clock was left as it runs\n");
        return true;
    }
    // One time serves both conversions, so stored and wanted can differ only by the advance.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const clock_regs stored = clock_from_trailer(trailer, size, now, false);
    const clock_regs wanted = clock_from_trailer(trailer, size, now, clock_setting == clock_advance);
    clock_regs got{};
    const bool took = set_clock(wanted, got);
    char want_text[48], got_text[48], stored_text[48];
    clock_words(wanted, want_text, sizeof want_text);
    clock_words(got, got_text, sizeof got_text);
    clock_words(stored, stored_text, sizeof stored_text);
    std::fflush(stdout);
    if (!took) {
        std::fprintf(
            stderr,
            "kfl14: --restore-save: the cartridge's clock did not take %s: it reads %s (its crystal or "
            "its battery may be gone)\n",
            want_text, got_text);
        return false;
    }
    // The texts are equal when the save's clock was halted or no whole second has passed since the
    // stamp; the plain message then applies.
    if (clock_setting == clock_advance && std::strcmp(want_text, stored_text) != 0)
        std::fprintf(stderr,
                     "kfl14: the clock is set to %s: the save's %s advanced by the time since its stamp\n",
                     want_text, stored_text);
    else
        std::fprintf(stderr, "kfl14: the clock is set to %s, as the save holds it\n", want_text);
    return true;
}

void tell_saved(const char* verb)
{
    std::fflush(stdout);
    std::fprintf(stderr, "kfl14: %s: %s %s (cartridge type 0x%02X, RAM size code 0x%02X)\n", file_name, verb,
                 save_layout, cart_type, ram_size);
}

}  // namespace

uint8_t backup_save()
{
    save_shape shape{};
    if (!find_save(shape)) return 0xFF;
    describe(shape, shape.clock ? clock_trailer_bytes : 0);
    // The RAM enable comes first because enable_eeprom adds only the MBC7's second enable.
    enable_save_ram();
    if (shape.kind == save_eeprom) enable_eeprom();
    if (!open_file("w+b")) return 0xFF;
    bool ok = true;
    switch (shape.kind) {
    case save_mbc2: ok = mbc2_to_file(); break;
    case save_eeprom:
        read_eeprom(mix.buffer);
        ok = write_file_xxk(eeprom_save_bytes) == 0;
        break;
    // With no RAM there is nothing to copy, and the clock's trailer becomes the whole file.
    default: ok = shape.ram_bytes == 0 || ram_to_file(shape.ram_bytes); break;
    }
    clock_regs clock{};
    if (ok && shape.clock) {
        // The clock is read right before the time is taken, so the stamp belongs to the registers
        // it is stored with.
        clock = read_clock();
        uint8_t trailer[clock_trailer_bytes];
        make_clock_trailer(clock, static_cast<int64_t>(std::time(nullptr)), trailer);
        ok = write_trailer(trailer);
        if (ok && shape.ram_bytes == 0) std::printf(".");
    }
    // After a failed step close_file is not called here; when it is called, its own failure also
    // makes the backup fail.
    const bool closed = ok && close_file() == 0;
    std::printf("\n");
    if (!closed) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "kfl14: --backup-save: %s could not be written whole; the name keeps what it held\n",
                     file_name);
        tell_write_failure();
        return 0xFF;
    }
    tell_saved("saved");
    if (shape.clock) {
        char text[48];
        clock_words(clock, text, sizeof text);
        std::fprintf(stderr, "kfl14: the clock read %s, stamped with this computer's time\n", text);
    }
    return 0;
}

uint8_t restore_save()
{
    save_shape shape{};
    if (!find_save(shape)) return 0xFF;
    if (!look_up_file()) return 0xFF;
    file_fit fit{};
    // A file of the wrong size ends the restore here, before the RAM is enabled.
    if (!fit_file(shape, filesize, fit)) return 0xFF;
    // The file's size overrides the option: 256 bytes means two cells a byte.
    if (shape.kind == save_mbc2) mbc2_save_256 = fit.data == mbc2_packed ? 1 : 0;
    describe(shape, fit.trailer);
    if (!open_file("rb")) return 0xFF;
    enable_save_ram();
    bool ok = true;
    switch (shape.kind) {
    case save_mbc2: ok = file_to_mbc2(fit.data); break;
    case save_eeprom:
        enable_eeprom();
        ok = file_to_eeprom();
        break;
    default: ok = fit.data == 0 || file_to_ram(shape.ram_bytes, fit.data); break;
    }
    uint8_t trailer[clock_trailer_bytes] = {};
    // Behind RAM the trailer goes to the last 48 bytes of a 32 KB block, offset 32720. The nonzero
    // offset prints no dot, and the RAM has been verified by then, so mix may be overwritten.
    if (ok && fit.trailer != 0)
        ok = read_file_block(fit.data == 0 ? 0 : 32768 - clock_trailer_bytes, fit.trailer);
    if (ok && fit.trailer != 0)
        std::memcpy(trailer, mix.buffer + (fit.data == 0 ? 0 : 32768 - clock_trailer_bytes), fit.trailer);
    close_file();
    std::printf("\n");
    if (!ok) return 0xFF;
    // The RAM is in and read back; then the clock, whose registers an MBC3
    // keeps apart from its RAM.
    tell_saved("restored and read back:");
    // A clock that does not take makes the command fail, though the RAM is already restored and
    // reported.
    if (shape.clock && fit.trailer != 0 && !restore_clock(trailer, fit.trailer)) return 0xFF;
    if (shape.clock && fit.trailer == 0) {
        std::fprintf(
            stderr,
            "kfl14: %s holds no clock (no 48- or 44-byte trailer behind the RAM): the cartridge's clock "
            "was left as it runs\n",
            file_name);
    }
    return 0;
}
