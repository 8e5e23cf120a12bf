/*
 * Defines the program's shared globals and the function that sets them back. Globals without an
 * initializer start at zero, so reset_state writes zeros and restores the one nonzero default,
 * maxfilesize. A variable added here needs a line there too, or its value carries over into the
 * next command run in the same process.
 */
#include "common/state.h"

#include <cstring>

mix_buffer mix;
uint16_t idx;
uint16_t i;
uint16_t j;
uint8_t temp;

uint8_t cmd;
uint8_t eeprom_type;

uint8_t cart_type;
uint8_t rom_size;
uint8_t ram_size;
uint8_t header_ok;
uint16_t gcrc;
uint8_t mbc1_exp;

const char* file_name;
const char* command_example;
File* fptr;
uint32_t filesize;
uint32_t maxfilesize = 0x200000;
uint8_t num_page;
uint8_t unsteady_bank_list[0x80];
uint8_t unsteady_bank_count;

uint16_t bank_size;
uint16_t bank;
uint8_t sram_bank_num;
uint8_t pocket_camera;
uint8_t sram_banking;

uint8_t mbc2_save_256;
uint8_t clock_setting;
uint8_t cart_header[0x50];
uint8_t cart_header_read;
char save_layout[128];
uint8_t port_type;
uint8_t epp_spp;
uint16_t port[2];
uint8_t port_no;
uint16_t port_8;
uint16_t port_9;
uint16_t port_a;
uint16_t port_b;
uint16_t port_c;
uint8_t card_watched;

void reset_state()
{
    std::memset(&mix, 0, sizeof mix);
    idx = i = j = 0;
    temp = 0;
    cmd = 0;
    eeprom_type = 0;
    cart_type = rom_size = ram_size = header_ok = 0;
    gcrc = 0;
    mbc1_exp = 0;
    file_name = nullptr;
    command_example = nullptr;
    // Only the pointer is dropped, nothing is closed: close an open file before the reset.
    fptr = nullptr;
    filesize = 0;
    maxfilesize = 0x200000;
    num_page = 0;
    std::memset(unsteady_bank_list, 0, sizeof unsteady_bank_list);
    unsteady_bank_count = 0;
    bank_size = bank = 0;
    sram_bank_num = 0;
    pocket_camera = 0;
    sram_banking = 0;
    mbc2_save_256 = 0;
    // clock_advance is 0, the same as the zero this variable starts with.
    clock_setting = clock_advance;
    std::memset(cart_header, 0, sizeof cart_header);
    cart_header_read = 0;
    save_layout[0] = '\0';
    port_type = 0;
    epp_spp = 0;
    port[0] = port[1] = 0;
    port_no = 0;
    port_8 = port_9 = port_a = port_b = port_c = 0;
    card_watched = 0;
}
