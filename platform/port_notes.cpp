/*
 * Prints two warnings about a port's EPP limits, each guarded by its own flag, so that one port's
 * warning silences the same one for other ports.
 */
#include "platform/port_notes.h"

#include <cstdio>
#include <string_view>

#include "platform/platform.h"

namespace {

bool told_unwatched = false;
bool told_unanswered = false;

}  // namespace

void platform_tell_card_unwatched(uint16_t base)
{
    if (told_unwatched) return;
    told_unwatched = true;
    std::fprintf(
        stderr,
        "kfl14: the card on port 0x%x ends every EPP cycle in the port's time-out (it does not drive "
        "nWait), so kfl14 cannot tell if it stops answering: should a command report wrong data, "
        "check the cable and the card's power\n",
        base);
}

void platform_tell_epp_unanswered(uint16_t base)
{
    // Matches "ppdev" and "bench through the ppdev model" alike. The time-out test comes last as
    // it may cost a status read, and an early return leaves the flag clear, so a later call can
    // still warn.
    if (told_unanswered || std::string_view(platform_way(base)).find("ppdev") == std::string_view::npos ||
        epp_timed_out(base))
        return;
    told_unanswered = true;
    std::fprintf(
        stderr,
        "kfl14: the card on port 0x%x answered in SPP mode but not to the EPP cycles that ppdev made, "
        "which the kernel reported done: the kernel may drive this chip's EPP with operations that "
        "reach nothing; kfl14 goes on in SPP mode: for EPP, try raw port I/O as root (sudo "
        "KFL14_IO=raw kfl14 ...)\n",
        base);
}
