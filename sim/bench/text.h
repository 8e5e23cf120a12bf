// The text forms of numbers, sizes and lists of choices, as kfl14-sim's
// command line takes them and the messages write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A number as written on a command line: decimal, or hexadecimal after 0x.
std::optional<int64_t> parse_number(std::string_view text);
// A size in bytes as kfl14-sim takes it everywhere: a number (decimal, or
// hexadecimal after 0x) with an optional suffix K or KB (1024) or M or MB
// (1024 * 1024), in either case: 32768, 32K, 32KB, 2M. nullopt when it is
// no size or does not fit in 32 bits.
std::optional<uint32_t> parse_size(std::string_view text);
// The same without the 32-bit limit, for messages that name a size too
// large: nullopt only when it is no size at all (or beyond 63 bits).
std::optional<uint64_t> parse_byte_count(std::string_view text);

// A size as kfl14-sim's options take it: "0", "8K", "128K", "2M", else
// bytes.
std::string size_text(uint32_t bytes);

// "a, b or c"; with a separator, "a|b|c".
std::string one_of(const std::vector<std::string>& items);
std::string joined(const std::vector<std::string>& items, std::string_view separator);

}  // namespace sim
