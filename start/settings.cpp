/*
 * Turns variables into a Settings without reporting errors: a bad pace leaves pace_ns empty and a
 * bad verbose value clears verbose_valid, which open_machine turns into messages.
 */
#include "start/settings.h"

namespace {

std::string text_of(const std::function<const char*(const char*)>& lookup, const char* name)
{
    const char* value = lookup(name);
    // A std::string must not be built from a null pointer.
    return value ? value : "";
}

// Decimal digits only, up to one second.
std::optional<uint64_t> parse_pace(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Tested at each digit, so a long number is refused before value can overflow; 1000000000
        // itself passes.
        if (value > 1000000000u) return std::nullopt;
    }
    return value;
}

}  // namespace

Settings read_settings(const std::function<const char*(const char*)>& lookup)
{
    Settings settings;
    settings.sim = text_of(lookup, "KFL14_SIM");
    settings.io = text_of(lookup, "KFL14_IO");
    settings.ports = text_of(lookup, "KFL14_PORTS");
    settings.trace = text_of(lookup, "KFL14_TRACE");
    settings.sim_counters = text_of(lookup, "KFL14_SIM_COUNTERS");
    settings.sim_cycles = text_of(lookup, "KFL14_SIM_CYCLES");
    settings.pace_text = text_of(lookup, "KFL14_PACE_NS");
    // Empty text means no pacing; parse_pace would refuse it.
    settings.pace_ns = settings.pace_text.empty() ? 0 : parse_pace(settings.pace_text);
    settings.verbose_text = text_of(lookup, "KFL14_VERBOSE");
    settings.verbose = settings.verbose_text == "1";
    settings.verbose_valid =
        settings.verbose_text.empty() || settings.verbose || settings.verbose_text == "0";
    return settings;
}
