#include "platform/port_notes.h"

#include <cstdio>

namespace {

bool told_unwatched = false;

}  // namespace

void platform_tell_card_unwatched(uint16_t base)
{
    if (told_unwatched) return;
    told_unwatched = true;
    std::fprintf(
        stderr,
        "kfl14: the card on port 0x%x ends every EPP cycle in the port's time-out (it does not drive "
        "nWait), so its time-outs cannot tell if it stops answering: kfl14 tests its address registers "
        "after each bank instead; should a command report wrong data, check the cable and the card's "
        "power\n",
        base);
}
