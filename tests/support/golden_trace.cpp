/*
 * Parses each link mode's trace file into sections, and turns steps back into the text that a
 * section's card line holds. golden_sections keeps the parsed files for the life of the process,
 * golden_trace copies one section's steps out by name, and card_summary passes steps through
 * decode_card and words the result. An unreadable file or a malformed access throws, while an
 * unknown section name is a test failure with an empty result.
 */
#include "tests/support/golden_trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test {

namespace {

const char* file_of(Link link) { return link == Link::spp ? "link_spp.trace" : "link_epp.trace"; }

// An "in" line needs no value: its step holds 0 and has the last flag set. where goes into the
// exception's text, so a bad line can be found.
Step parse_step(const std::string& line, const std::string& where)
{
    std::istringstream in(line);
    std::string word;
    unsigned address = 0;
    unsigned value = 0;
    in >> word >> std::hex >> address;
    // The ranges are checked before the casts, which would cut 0x178 down to 0x78.
    if (word == "out" && in >> value && value < 0x100 && address < 0x10000)
        return {true, static_cast<uint16_t>(address), static_cast<uint8_t>(value), false};
    if (word == "in" && !in.fail() && address < 0x10000)
        return {false, static_cast<uint16_t>(address), 0, true};
    throw std::runtime_error(where + ": not an access: " + line);
}

std::vector<GoldenSection> read_sections(Link link)
{
    const std::string path = std::string(KFL14_TEST_DATA "/") + file_of(link);
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<GoldenSection> sections;
    std::vector<Step> block;
    // Also the parser's state: above 0, accesses collect in block instead of going to the section.
    // "repeat 3", two accesses and "end" add six steps.
    unsigned repeat = 0;
    unsigned number = 0;
    for (std::string line; std::getline(in, line);) {
        const std::string where = path + ":" + std::to_string(++number);
        const size_t first = line.find_first_not_of(' ');
        line = first == std::string::npos ? "" : line.substr(first);
        if (line.rfind("== ", 0) == 0) {
            sections.push_back({line.substr(3), "", {}});
        } else if (line.rfind("# the card: ", 0) == 0 && !sections.empty()) {
            // Tested before the general comment case, which would skip this line for its '#'. The
            // prefix is 12 characters long.
            sections.back().card = line.substr(12);
        } else if (line.empty() || line[0] == '#') {
            continue;
        } else if (sections.empty()) {
            throw std::runtime_error(where + ": an access before the first section");
        } else if (line.rfind("repeat ", 0) == 0) {
            repeat = static_cast<unsigned>(std::stoul(line.substr(7)));
            block.clear();
        } else if (line == "end") {
            for (unsigned k = 0; k < repeat; k++)
                sections.back().steps.insert(sections.back().steps.end(), block.begin(), block.end());
            repeat = 0;
        } else if (repeat > 0) {
            block.push_back(parse_step(line, where));
        } else {
            sections.back().steps.push_back(parse_step(line, where));
        }
    }
    return sections;
}

}  // namespace

const std::vector<GoldenSection>& golden_sections(Link link)
{
    // The first call reads both files, whichever link it asks for; later calls return references
    // to the same vectors.
    static const std::vector<GoldenSection> spp = read_sections(Link::spp);
    static const std::vector<GoldenSection> epp = read_sections(Link::epp);
    return link == Link::spp ? spp : epp;
}

std::vector<Step> golden_trace(Link link, const std::string& name)
{
    for (const GoldenSection& s : golden_sections(link))
        if (s.name == name) return s.steps;
    ADD_FAILURE() << file_of(link) << " has no section \"" << name << "\"";
    return {};
}

std::string card_summary(const std::vector<Step>& steps)
{
    std::vector<Access> accesses;
    for (const Step& s : steps) accesses.push_back({s.write, s.address, s.value});
    CardState end;
    const std::vector<CardOp> ops = decode_card(accesses, 0x378, &end);
    std::string text;
    char field[64];
    for (size_t k = 0; k < ops.size();) {
        const CardOp& op = ops[k];
        // The number of ops that one piece of text covers. Only reads are joined, and the text
        // gives the first one's address and mode: reads at 0x4000, 0x4001 and 0x4002 become "3
        // reads from 0x4000".
        size_t n = 1;
        if (op.kind == CardOp::reg_write) {
            std::snprintf(field, sizeof field, "reg%u <- 0x%02x", op.reg, op.value);
        } else if (op.kind == CardOp::cart_write) {
            std::snprintf(field, sizeof field, "write 0x%04x 0x%02x mode 0x%02x", op.address, op.value,
                          op.mode);
        } else {
            while (k + n < ops.size() && ops[k + n].kind == CardOp::cart_read) n++;
            if (n == 1)
                std::snprintf(field, sizeof field, "read 0x%04x mode 0x%02x", op.address, op.mode);
            else
                std::snprintf(field, sizeof field, "%zu reads from 0x%04x mode 0x%02x", n, op.address,
                              op.mode);
        }
        text += (text.empty() ? "" : ", ") + std::string(field);
        k += n;
    }
    std::snprintf(field, sizeof field, "; register %u selected, control 0x%02x", end.selected, end.control);
    // With no ops the text is "nothing", still followed by the end state.
    return (text.empty() ? "nothing" : text) + field;
}

}  // namespace test
