// Text from a file (a cartridge's title, a name in a DAT) as it may reach
// a terminal: the C0 controls 0x01-0x1F, DEL and the C1 controls 0x7F-0x9F
// show as ".", so that a file cannot move the cursor, clear the screen or
// retitle the window. Every other byte stays as it is.
#pragma once

#include <cstdint>

inline bool is_control_byte(uint8_t byte)
{
    return (byte >= 0x01 && byte <= 0x1F) || (byte >= 0x7F && byte <= 0x9F);
}

inline char shown_char(char c) { return is_control_byte(static_cast<uint8_t>(c)) ? '.' : c; }
