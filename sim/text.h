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
// A size in bytes, with an optional K (1024) or M (1024 * 1024) suffix.
std::optional<uint32_t> parse_size(std::string_view text);

// A size as `kfl14-sim new --sram` takes it: "0", "8K", "128K", else bytes.
std::string size_text(uint32_t bytes);

// "a, b or c"; with a separator, "a|b|c".
std::string one_of(const std::vector<std::string>& items);
std::string joined(const std::vector<std::string>& items, std::string_view separator);

}  // namespace sim
