// Which flash chip the cartridge carries. The codes are read in the lower
// window, so the ROM bank register is not written for them.
#include "flash/detect.h"

#include <cstdio>

#include "common/state.h"
#include "common/verbose.h"
#include "flash/delay.h"
#include "flash/flash_chip.h"
#include "flash/flash_cmd.h"

static id_answer answer;

// True when the chip's two codes show; the device code is read only when
// the manufacturer code matched. What was read goes into codes.
static bool shows_codes(const flash_chip& chip, id_codes& codes)
{
    codes.count = 1;
    codes.code[0] = read_at(0x0000);
    if (codes.code[0] != chip.manufacturer_code) return false;
    codes.count = 2;
    codes.code[1] = read_at(chip.device_code_adr);
    return codes.code[1] == chip.device_code;
}

const id_answer& last_id_answer() { return answer; }

void describe_codes(const id_codes& codes, char* text, size_t size)
{
    if (codes.count == 0)
        std::snprintf(text, size, "nothing");
    else if (codes.count == 1)
        std::snprintf(text, size, "%02x", codes.code[0]);
    else
        std::snprintf(text, size, "%02x %02x", codes.code[0], codes.code[1]);
}

static void report_answer()
{
    if (!verbose()) return;
    char winbond[8];
    char macronix[8];
    describe_codes(answer.winbond, winbond, sizeof winbond);
    describe_codes(answer.macronix, macronix, sizeof macronix);
    const flash_chip* chip = found_chip();
    verbose_line("flash identification: %s to the %s entry, %s to the %s entry: %s%s", winbond,
                 winbond_chip.maker, answer.macronix.count == 0 ? "not tried" : macronix, macronix_chip.maker,
                 chip == nullptr ? "no flash chip" : chip->name, chip == nullptr ? "" : " chip");
}

// The Macronix identification: true when its codes show. The chip is back
// to reading its array afterwards.
static bool mx_answers()
{
    mx_id_entry();
    id_codes again{};
    const bool answers = shows_codes(macronix_chip, again);
    reset_to_read();
    return answers;
}

// Tries the Winbond chip first, then the Macronix one. A Winbond mismatch
// goes straight on to the Macronix entry, with no Winbond exit. eeprom_type
// is set only when a chip was recognised.
//
// The Macronix chip ignores the Winbond entry and goes on showing its
// array, so a Macronix chip whose first two bytes hold 0xDA 0x46 (an image
// that begins with them leaves it so) answers like a Winbond chip. When
// the array, read again after the Winbond exit, still shows the two codes,
// the Macronix identification decides; a Winbond chip ignores that one in
// turn and shows its array, which begins with 0xDA, not 0xC2.
uint8_t check_eeprom()
{
    answer = {};
    win_id_entry();
    delay_10us();
    if (shows_codes(winbond_chip, answer.winbond)) {
        win_id_exit();
        id_codes array{};
        const bool codes_in_array = shows_codes(winbond_chip, array);
        eeprom_type = codes_in_array && mx_answers() ? macronix_chip.eeprom_type : winbond_chip.eeprom_type;
        report_answer();
        return 0;
    }
    mx_id_entry();
    if (shows_codes(macronix_chip, answer.macronix)) {
        reset_to_read();
        eeprom_type = macronix_chip.eeprom_type;
        report_answer();
        return 0;
    }
    reset_to_read();
    report_answer();
    return 1;
}

// With no chip found the Macronix codes are shown.
void disp_id()
{
    const flash_chip* chip = found_chip();
    if (chip != nullptr)
        chip->id();
    else
        mx_id();
}
