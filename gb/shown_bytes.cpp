#include "gb/shown_bytes.h"

#include <cstring>

#include "common/shown_text.h"

namespace gb {

namespace {

void copy_title(Header header, char (&shown)[title_size + 1])
{
    std::memcpy(shown, header.at(title_at), title_size);
    shown[title_size] = '\0';
}

}  // namespace

void shown_title(Header header, char (&shown)[title_size + 1])
{
    copy_title(header, shown);
    for (char& c : shown) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte == 0) break;
        if (byte < 0x20 || byte > 0x7E) c = '.';
    }
}

void game_name(Header header, char (&shown)[title_size + 1])
{
    copy_title(header, shown);
    for (char& c : shown) c = shown_char(c);
}

}  // namespace gb
