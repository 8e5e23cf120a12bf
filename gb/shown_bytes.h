// How the bytes of a header reach a terminal. There are two rules:
// - a title: its 16 bytes up to the first zero byte, each control byte
//   (common/shown_text.h: 0x01-0x1F, 0x7F-0x9F) as "."; the game name line
//   of the commands and every line and report of ours that names a title;
// - the character column of the hex dump, its own variant: a byte from
//   0x20 to 0x80 as itself, every other one as ".".
#pragma once

#include <cstdint>

#include "gb/header.h"

namespace gb {

// The header's title as shown, zero-terminated in shown.
void shown_title(Header header, char (&shown)[title_size + 1]);

inline char dump_column_char(uint8_t byte)
{
    return byte < 0x20 || byte > 0x80 ? '.' : static_cast<char>(byte);
}

}  // namespace gb
