// Expected port access sequences, written in the link's own terms, and a
// comparison against the accesses a test::SimBench recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "tests/support/sim_fixture.h"

namespace test {

// One expected access; a read's value is left open unless `any` is false.
struct Step {
    bool write;
    uint16_t address;
    uint8_t value;
    bool any;
};

// Builds the sequence that the link makes on a port at `base` in SPP
// (type nonzero) or EPP (type 0) mode.
class Expect {
public:
    Expect(uint16_t base, uint8_t type) : base_(base), spp_(type != 0) {}

    Expect& out(uint16_t offset, uint8_t value)
    {
        steps.push_back({true, static_cast<uint16_t>(base_ + offset), value, false});
        return *this;
    }
    Expect& in(uint16_t offset)
    {
        steps.push_back({false, static_cast<uint16_t>(base_ + offset), 0, true});
        return *this;
    }
    Expect& ctl(uint8_t value) { return out(2, value); }

    // The register selection without the leading control write of set_ai.
    Expect& select(uint8_t ai)
    {
        if (spp_) return ctl(0x01).out(0, ai).ctl(0x09).ctl(0x01);
        return ctl(0x01).out(3, ai);
    }
    Expect& set_ai(uint8_t ai) { return ctl(0x01).select(ai); }
    Expect& write_data(uint8_t d)
    {
        if (spp_) return out(0, d).ctl(0x03).ctl(0x01);
        return out(4, d);
    }
    Expect& set_ai_data(uint8_t ai, uint8_t d)
    {
        select(ai);
        if (!spp_) ctl(0x01);
        return write_data(d);
    }
    Expect& read_data()
    {
        if (spp_) return ctl(0x00).ctl(0x02).in(1).ctl(0x06).in(1).ctl(0x00);
        return in(4);
    }
    Expect& init_port() { return out(1, 0x01).set_ai_data(2, 0x00).set_ai_data(2, 0x80); }
    Expect& end_port() { return set_ai_data(2, 0x00).ctl(0x04); }

    std::vector<Step> steps;

private:
    uint16_t base_;
    bool spp_;
};

inline testing::AssertionResult same_accesses(const std::vector<Access>& actual, const std::vector<Step>& expected)
{
    size_t n = 0;
    for (; n < actual.size() && n < expected.size(); n++) {
        const Access& a = actual[n];
        const Step& e = expected[n];
        if (a.write != e.write || a.address != e.address || (!e.any && a.value != e.value)) break;
    }
    if (n == actual.size() && n == expected.size()) return testing::AssertionSuccess();
    std::ostringstream text;
    text << actual.size() << " accesses, " << expected.size() << " expected; first difference at " << n << ":";
    for (size_t k = n >= 3 ? n - 3 : 0; k < n + 3 && (k < actual.size() || k < expected.size()); k++) {
        text << "\n  [" << k << "] got ";
        if (k < actual.size())
            text << actual[k];
        else
            text << "(none)";
        text << ", expected ";
        if (k < expected.size()) {
            const Step& e = expected[k];
            Access shown{e.write, e.address, e.value};
            text << shown;
            if (e.any) text << " (any value)";
        } else {
            text << "(none)";
        }
    }
    return testing::AssertionFailure() << text.str();
}

}  // namespace test
