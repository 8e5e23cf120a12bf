#include "link/probe.h"

#include <cstdio>

#include "common/state.h"
#include "common/verbose.h"
#include "link/card.h"
#include "link/link.h"
#include "platform/platform.h"
#include "platform/port_notes.h"

void read_port_table()
{
    port[0] = printer_port_word(0);
    port[1] = printer_port_word(1);
}

void select_port(uint16_t base)
{
    port_8 = base;
    port_9 = static_cast<uint16_t>(port_8 + 1);
    port_a = static_cast<uint16_t>(port_9 + 1);
    port_b = static_cast<uint16_t>(port_a + 1);
    port_c = static_cast<uint16_t>(port_b + 1);
}

// The card answers when its two address registers read back what was written.
uint8_t check_port_xpp()
{
    init_port();
    set_ai_data(reg_adr_high, 0x12);
    set_ai_data(reg_adr_low, 0x34);
    set_ai(reg_adr_high);
    set_read_direction();
    if (read_data() != 0x12) return 1;
    set_ai(reg_adr_low);
    set_read_direction();
    if (read_data() != 0x34) return 1;
    end_port();
    return 0;
}

// Once the card has answered in EPP mode, a time-out that the port reports
// ends the run (watch_link); before that it only means "no card here". A
// card that does not drive nWait makes every EPP cycle end in a time-out
// and still moves the data: where the probe passed with time-outs, they
// tell nothing, and the link is not watched.
uint8_t check_port()
{
    port_type = 1;
    const bool spp_answered = check_port_xpp() == 0;
    if (spp_answered) epp_spp = 1;
    verbose_line("port 0x%03x, SPP mode: %s", port_8, spp_answered ? "the card answered" : "no answer");
    // A port at 0x3BC has no EPP registers.
    if (port_8 == 0x3BC) return epp_spp == 1 ? 0 : 1;
    port_type = 0;
    if (check_port_xpp() == 0) {
        verbose_line("port 0x%03x, EPP mode: the card answered", port_8);
        if (epp_timed_out(port_8))
            platform_tell_card_unwatched(port_8);
        else
            watch_link();
        return 0;
    }
    verbose_line("port 0x%03x, EPP mode: no answer", port_8);
    if (epp_spp == 0) return 1;
    platform_tell_epp_unanswered(port_8);
    port_type = 1;
    end_port();
    return 0;
}

unsigned scan_ports()
{
    port_no = port[1] == 0 ? 1 : 2;
    for (unsigned n = 0; n < port_no; n++) {
        select_port(port[n]);
        if (check_port() == 0) return n + 1;
    }
    return 0;
}

void print_card_report(unsigned number)
{
    std::printf("Tolvar card found at port%u", number);
    if (port_type)
        std::printf("(SPP)\n");
    else if (epp_spp == 1)
        std::printf("(EPP and SPP)\n");
    else
        std::printf("(EPP)\n");
}
