/*
 * Reads the fields and checksums out of a ROM image's header and turns its ROM size code into
 * bytes, for the checks and the report.
 */
#include "dump/header_facts.h"

#include "gb/header.h"
#include "gb/shown_bytes.h"
#include "gb/sizes.h"

HeaderFacts header_facts(const uint8_t* data, size_t size)
{
    HeaderFacts facts;
    // Every read below needs the full header, so a shorter image returns with present false and
    // its fields zero or empty.
    if (size < gb::header_end) return facts;
    facts.present = true;
    const gb::Header header = gb::Header::in_image(data);
    char title[gb::title_size + 1];
    gb::shown_title(header, title);
    facts.title = title;
    facts.cart_type = header[gb::cart_type_at];
    facts.rom_size = header[gb::rom_size_at];
    facts.ram_size = header[gb::ram_size_at];
    facts.header_stored = header[gb::header_checksum_at];
    facts.header_computed = gb::header_checksum(header);
    facts.global_stored = gb::stored_global_checksum(header);
    facts.global_computed = gb::add_to_global_checksum(0, data, size, 0);
    return facts;
}

uint64_t announced_size(uint8_t rom_size_code)
{
    const gb::RomSize* size = gb::rom_size(rom_size_code);
    // A code missing from the table gives 0, which callers take as no announced size.
    return size != nullptr ? size->bytes : 0;
}
