// What the header report prints for each code, read from the transcript
// tests/data/header_lines.txt: "Cartridge type(N) = ..." for every type
// code (the classic table's texts, and the names docs/mends.md gives codes
// 0x20, 0x22 and 0xFC), "Rom size(N) = ..." for the ROM size codes 0-6 and
// "Ram size(N) = ..." for the RAM size codes 0-4. Also the dump of an
// erased header.
#pragma once

#include <string>
#include <vector>

namespace test {

// Every line of the transcript, each with its newline.
const std::vector<std::string>& header_lines();

// The line of field ("Cartridge type", "Rom size" or "Ram size") for code,
// with its newline; "" for a code the check refuses.
std::string header_line(const std::string& field, unsigned code);

// The 80-byte dump that follows "no GB data present!" when the header area
// reads 0xFF throughout, as on an erased flash or an empty slot.
inline const std::string erased_header_dump =
    "0000 : ff ff ff ff ff ff ff ff - ff ff ff ff ff ff ff ff -> ................\n"
    "0010 : ff ff ff ff ff ff ff ff - ff ff ff ff ff ff ff ff -> ................\n"
    "0020 : ff ff ff ff ff ff ff ff - ff ff ff ff ff ff ff ff -> ................\n"
    "0030 : ff ff ff ff ff ff ff ff - ff ff ff ff ff ff ff ff -> ................\n"
    "0040 : ff ff ff ff ff ff ff ff - ff ff ff ff ff ff ff ff -> ................\n";

}  // namespace test
