/*
 * Converts command-line numbers and sizes to integers and back, and strings lists together for
 * messages. Sizes go through one chain: parse_size narrows what parse_byte_count returns, which
 * strips the suffix and leaves the digits to parse_number. Text that is not consumed whole is
 * refused with nullopt.
 */
#include "sim/bench/text.h"

#include <charconv>
#include <limits>

namespace sim {

namespace {

constexpr uint64_t kib = 1024;

}  // namespace

std::optional<int64_t> parse_number(std::string_view text)
{
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    int base = 10;
    // The sign is already gone, so -0x10 gives -16. A bare 0x stays decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    // Unsigned, so that it can hold 2^63, the magnitude of the lowest int64_t; from_chars then
    // also refuses a second minus sign.
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    constexpr uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (!negative && magnitude > limit) return std::nullopt;
    if (negative && magnitude > limit + 1) return std::nullopt;
    if (negative)
        return magnitude == limit + 1 ? std::numeric_limits<int64_t>::min()
                                      : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

std::optional<uint64_t> parse_byte_count(std::string_view text)
{
    // B counts only after K or M: 32KB becomes 32K, while 32B is refused.
    if (!text.empty() && (text.back() == 'B' || text.back() == 'b')) {
        text.remove_suffix(1);
        if (text.empty() ||
            (text.back() != 'K' && text.back() != 'k' && text.back() != 'M' && text.back() != 'm'))
            return std::nullopt;
    }
    uint64_t unit = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k'))
        unit = kib;
    else if (!text.empty() && (text.back() == 'M' || text.back() == 'm'))
        unit = kib * kib;
    if (unit != 1) text.remove_suffix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
    std::optional<int64_t> n = parse_number(text);
    if (!n) return std::nullopt;
    uint64_t bytes = static_cast<uint64_t>(*n);
    // Dividing the limit first keeps the product below from overflowing.
    if (bytes > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / unit) return std::nullopt;
    return bytes * unit;
}

std::optional<uint32_t> parse_size(std::string_view text)
{
    std::optional<uint64_t> bytes = parse_byte_count(text);
    if (!bytes || *bytes > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(*bytes);
}

std::string size_text(uint32_t bytes)
{
    // 2097152 gives 2M, but 1572864 gives 1536K. Zero divides evenly too, so it is kept apart.
    if (bytes != 0 && bytes % (kib * kib) == 0) return std::to_string(bytes / (kib * kib)) + "M";
    if (bytes != 0 && bytes % kib == 0) return std::to_string(bytes / kib) + "K";
    return std::to_string(bytes);
}

std::string one_of(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t n = 0; n < items.size(); ++n) {
        // The last gap gets the word: a, b or c; two items give a or b.
        if (n > 0) text += n + 1 == items.size() ? " or " : ", ";
        text += items[n];
    }
    return text;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator)
{
    std::string text;
    for (size_t n = 0; n < items.size(); ++n) {
        if (n > 0) text += separator;
        text += items[n];
    }
    return text;
}

}  // namespace sim
