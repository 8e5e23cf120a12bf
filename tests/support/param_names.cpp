/*
 * Turns test data into case names piece by piece, replacing what a test name may not contain.
 */
#include "tests/support/param_names.h"

#include <cctype>
#include <cstdio>

namespace test {

std::string name_of_text(const std::string& text)
{
    if (text.empty()) return "empty";
    std::string name;
    for (char ch : text) {
        // std::isalnum is undefined for negative values, which a plain char above 0x7F may be.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c)) {
            name += static_cast<char>(c);
            continue;
        }
        switch (c) {
        case ',': name += "_comma_"; break;
        case ' ': name += "_space_"; break;
        case ';': name += "_semicolon_"; break;
        case ':': name += "_colon_"; break;
        case '-': name += "_minus_"; break;
        case '.': name += "_dot_"; break;
        default: {
            char code[8];
            // An underscore in the text comes here too and becomes _x5f_, which keeps it apart
            // from the added ones.
            std::snprintf(code, sizeof code, "_x%02x_", c);
            name += code;
        }
        }
    }
    return name;
}

std::string name_of_bytes(const std::vector<uint8_t>& bytes)
{
    std::string name;
    for (uint8_t b : bytes) {
        char code[4];
        std::snprintf(code, sizeof code, "%02x", b);
        if (!name.empty()) name += '_';
        name += code;
    }
    return name.empty() ? "none" : name;
}

}  // namespace test
