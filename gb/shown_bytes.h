// How the bytes of a header reach a terminal or a file. A title is its 16
// bytes up to the first zero byte; then one rule and two variants:
// - shown_title, our own lines and files (the dump's lines on standard
//   error, the reports, kfl14-sim's DAT): a byte from 0x20 to 0x7E as
//   itself, every other one as ".", so that the text is plain ASCII;
// - game_name, the variant of the game name line the commands print: every
//   byte as it is but the controls (common/shown_text.h: 0x01-0x1F,
//   0x7F-0x9F), which show as ".";
// - dump_column_char, the variant of the hex dump's character column: a
//   byte from 0x20 to 0x80 as itself, every other one as ".".
#pragma once

#include <cstdint>

#include "gb/header.h"

namespace gb {

// The header's title as shown, zero-terminated in shown.
void shown_title(Header header, char (&shown)[title_size + 1]);
void game_name(Header header, char (&shown)[title_size + 1]);

inline char dump_column_char(uint8_t byte)
{
    return byte < 0x20 || byte > 0x80 ? '.' : static_cast<char>(byte);
}

}  // namespace gb
