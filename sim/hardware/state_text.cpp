/*
 * Writes simulator state as text, one "key value" line per entry, and reads it back. The reader
 * splits the whole text first, then looks entries up by key, so their order in the text does not
 * matter. An error does not stop the reading: it clears ok_, and complete() gives the verdict once
 * everything has been asked for.
 */
#include "sim/hardware/state_text.h"

#include <charconv>
#include <cstdio>

namespace sim {

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void StateWriter::put(std::string_view key, uint64_t value)
{
    // The longest value takes 21 bytes: a space, "0x", 16 digits, the newline and the final null.
    char text[24];
    std::snprintf(text, sizeof text, " 0x%llx\n", static_cast<unsigned long long>(value));
    out_.append(key);
    out_.append(text);
}

void StateWriter::put_bytes(std::string_view key, std::span<const uint8_t> bytes)
{
    static const char digits[] = "0123456789abcdef";
    out_.append(key);
    out_.push_back(' ');
    for (uint8_t b : bytes) {
        out_.push_back(digits[b >> 4]);
        out_.push_back(digits[b & 0x0F]);
    }
    out_.push_back('\n');
}

void StateWriter::put_bits(std::string_view key, std::span<const bool> bits)
{
    out_.append(key);
    out_.push_back(' ');
    for (bool b : bits) out_.push_back(b ? '1' : '0');
    out_.push_back('\n');
}

StateReader::StateReader(std::string_view text)
{
    while (!text.empty()) {
        // Without a closing newline, end is npos and substr takes the rest as the last line.
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty()) continue;
        size_t space = line.find(' ');
        // A line needs a non-empty key, but its value may be empty, as put_bytes writes for an
        // empty span.
        if (space == std::string_view::npos || space == 0) {
            ok_ = false;
            continue;
        }
        Line l;
        l.key = std::string(line.substr(0, space));
        l.value = std::string(line.substr(space + 1));
        lines_.push_back(std::move(l));
    }
}

// Each line can be taken once. A second request for a key fails, and a duplicate line stays
// unused, which makes complete() false. The pointer leads into lines_.
const std::string* StateReader::find(std::string_view key)
{
    for (Line& l : lines_) {
        if (l.key != key) continue;
        if (l.used) {
            ok_ = false;
            return nullptr;
        }
        l.used = true;
        return &l.value;
    }
    ok_ = false;
    return nullptr;
}

bool StateReader::get_number(std::string_view key, uint64_t& value, uint64_t max)
{
    const std::string* text = find(key);
    if (text == nullptr) return false;
    const char* first = text->data();
    const char* last = first + text->size();
    // from_chars takes no "0x" in base 16, so the prefix is checked and skipped here.
    if (text->size() < 3 || first[0] != '0' || (first[1] != 'x' && first[1] != 'X')) {
        ok_ = false;
        return false;
    }
    auto [ptr, ec] = std::from_chars(first + 2, last, value, 16);
    // Trailing characters and overflow fail too. A number above max has already been stored in
    // value, which is why the bool overload reads into a local.
    if (ec != std::errc{} || ptr != last || value > max) {
        ok_ = false;
        return false;
    }
    return true;
}

void StateReader::get(std::string_view key, bool& value)
{
    uint64_t v = 0;
    if (get_number(key, v, 1)) value = v != 0;
}

void StateReader::get_bytes(std::string_view key, std::span<uint8_t> bytes)
{
    const std::string* text = find(key);
    if (text == nullptr) return;
    if (text->size() != bytes.size() * 2) {
        ok_ = false;
        return;
    }
    for (size_t n = 0; n < bytes.size(); ++n) {
        int hi = hex_digit((*text)[2 * n]);
        int lo = hex_digit((*text)[2 * n + 1]);
        if (hi < 0 || lo < 0) {
            ok_ = false;
            return;
        }
        // "a5" gives 10 << 4 | 5 = 0xa5. A bad digit later on leaves the bytes before it already
        // changed.
        bytes[n] = static_cast<uint8_t>(hi << 4 | lo);
    }
}

void StateReader::get_bits(std::string_view key, std::span<bool> bits)
{
    const std::string* text = find(key);
    if (text == nullptr) return;
    if (text->size() != bits.size()) {
        ok_ = false;
        return;
    }
    for (size_t n = 0; n < bits.size(); ++n) {
        char c = (*text)[n];
        if (c != '0' && c != '1') {
            ok_ = false;
            return;
        }
        bits[n] = c == '1';
    }
}

bool StateReader::complete() const
{
    if (!ok_) return false;
    // A line nobody asked for, such as an unknown key, also makes the state incomplete.
    for (const Line& l : lines_)
        if (!l.used) return false;
    return true;
}

}  // namespace sim
