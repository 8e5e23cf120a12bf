/*
 * Reads the cartridge header out of an image and recomputes both of its checksums beside the
 * stored ones, leaving any comparison to the caller.
 */
#include "dump/header_facts.h"

HeaderFacts header_facts(const uint8_t* data, size_t size)
{
    HeaderFacts facts;
    // The highest header byte read below is 0x14f, so this check keeps every fixed offset inside
    // the data.
    if (size < 0x150) return facts;
    facts.present = true;
    for (size_t at = 0x134; at < 0x144 && data[at] != 0; ++at) {
        const uint8_t byte = data[at];
        facts.title += byte < 0x20 || byte > 0x7e ? '.' : static_cast<char>(byte);
    }
    facts.cart_type = data[0x147];
    facts.rom_size = data[0x148];
    facts.ram_size = data[0x149];
    facts.header_stored = data[0x14d];
    uint8_t sum = 0;
    // The sum wraps at eight bits: 25 zero bytes take it from 0 down to 0xe7.
    for (size_t at = 0x134; at <= 0x14c; ++at) sum = static_cast<uint8_t>(sum - data[at] - 1);
    facts.header_computed = sum;
    facts.global_stored = static_cast<uint16_t>(data[0x14e] << 8 | data[0x14f]);
    uint16_t global = 0;
    for (size_t at = 0; at < size; ++at)
        if (at != 0x14e && at != 0x14f) global = static_cast<uint16_t>(global + data[at]);
    facts.global_computed = global;
    return facts;
}

uint64_t announced_size(uint8_t rom_size_code)
{
    // Code 8 still counts and gives 8 MB.
    if (rom_size_code > 8) return 0;
    return uint64_t{0x8000} << rom_size_code;
}
