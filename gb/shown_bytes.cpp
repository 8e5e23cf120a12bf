#include "gb/shown_bytes.h"

#include <cstring>

#include "common/shown_text.h"

namespace gb {

void shown_title(Header header, char (&shown)[title_size + 1])
{
    std::memcpy(shown, header.at(title_at), title_size);
    shown[title_size] = '\0';
    for (char& c : shown) c = shown_char(c);
}

}  // namespace gb
