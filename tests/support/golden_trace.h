// The link's port accesses held as data, one file per link mode
// (tests/data/link_spp.trace, link_epp.trace), one section per call of a
// link or bus procedure; tests compare a recorded run with a section.
#pragma once

#include <string>
#include <vector>

#include "tests/support/card_protocol.h"

namespace test {

struct GoldenSection {
    std::string name;
    std::string card;  // the section's "# the card:" line, after the colon and blank
    std::vector<Step> steps;
};

// Every section of link's file, in its order.
const std::vector<GoldenSection>& golden_sections(Link link);

// The accesses of the section called name; a test fails at once (and gets
// nothing) when there is no such section.
std::vector<Step> golden_trace(Link link, const std::string& name);

// What a card whose registers start at 0 makes of steps (reads giving 0),
// written as a section's "# the card:" line: the register writes, the
// cartridge cycles with their mode (consecutive reads as one "N reads
// from"), the register left selected and the control register's value.
std::string card_summary(const std::vector<Step>& steps);

}  // namespace test
