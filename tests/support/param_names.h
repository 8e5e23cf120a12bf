// Names for the cases of parameterised tests, made from what the case is
// about, as GoogleTest takes them: letters, digits and '_'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// text with its letters and digits kept and every other character named:
// "0x378,0x278" is "0x378_comma_0x278", "a.gb" is "a_dot_gb"; "" is "empty".
std::string name_of_text(const std::string& text);

// The bytes in hexadecimal: {0xC0, 0x80} is "c0_80".
std::string name_of_bytes(const std::vector<uint8_t>& bytes);

}  // namespace test
