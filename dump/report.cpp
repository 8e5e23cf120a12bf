/*
 * Collects the report's keys and values, renders them as text lines or JSON, and writes the
 * finished text to a file. Text is cleaned as each value is added, while JSON is built from the
 * raw values at the end.
 */
#include "dump/report.h"

#include <cstdio>
#include <cstring>

#include "common/shown_text.h"
#include "process/files.h"

void Report::add(const char* key, const std::string& value)
{
    // A value from a file (a title, a DAT's names) must not control the
    // terminal the report is shown on, nor start a line of its own.
    std::string shown;
    for (char c : value) shown += c == '\n' || c == '\r' ? ' ' : shown_char(c);
    text_ += key;
    text_ += ": ";
    text_ += shown;
    text_ += '\n';
    // The raw value is kept, because json_string does its own escaping and would otherwise only
    // see what the text form left over.
    entries_.emplace_back(key, value);
}

namespace {

// The length of the UTF-8 sequence at text[at], 0 when none starts there.
size_t utf8_length(const std::string& text, size_t at)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
        code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
        code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as none, which also keeps the loop below
    // from reading past it.
    if (at + length > text.size()) return 0;
    for (size_t k = 1; k < length; k++) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + k) & 0x3Fu);
    }
    // Refuses overlong forms, surrogates and values above the Unicode range. The bytes C0 80, for
    // example, decode to 0, below the minimum of 0x80 for two bytes.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        const size_t length = utf8_length(text, at);
        char escaped[8];
        // A C1 control, U+0080-U+009F, is two bytes: 0xC2 and 0x80-0x9F.
        const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c1) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(text[at + 1]));
            out += escaped;
            at += 2;
            continue;
        } else if (c < 0x20 || c == 0x7F || length == 0) {
            // A control byte, or a byte that starts no UTF-8 sequence.
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.append(text, at, length);
            at += length;
            continue;
        }
        at += 1;
    }
    return out + "\"";
}

std::string Report::json() const
{
    std::string out = "{\n";
    for (size_t n = 0; n < entries_.size(); n++) {
        out += "  " + json_string(entries_[n].first) + ": " + json_string(entries_[n].second);
        out += n + 1 < entries_.size() ? ",\n" : "\n";
    }
    return out + "}\n";
}

bool write_report(const char* path, const std::string& text, std::string& error)
{
    File* file = file_open(path, "w+b");
    if (file == nullptr) {
        const int reason = file_failure();
        // Tested first because this reason needs advice of its own; the reasons file_refusal_text
        // knows come next, and strerror takes the rest.
        if (reason == bench_file)
            error =
                std::string(path) + " is a file of the bench this run is on: name a report file outside it";
        else if (const char* refusal = file_refusal_text(reason))
            error = std::string("cannot create the report ") + path + ": " + refusal;
        else
            error = std::string("cannot create the report ") + path + ": " + std::strerror(reason) +
                    ": name a file in a folder that exists and that you may write to";
        return false;
    }
    if (file_write(file, text.data(), text.size()) != text.size()) {
        // The reason is saved before file_discard, which could change it. Zero means no error was
        // recorded, only fewer bytes written than asked.
        const int reason = file_failure();
        file_discard(file);
        error = std::string("cannot write the report ") + path + ": " +
                (reason == 0 ? "the write came up short" : std::strerror(reason)) +
                ": free space on its disk, or name a file on another one";
        return false;
    }
    // The report counts as written only once this succeeds, so the result must be checked even
    // after a full write.
    if (!file_close(file)) {
        error = std::string("cannot put the report ") + path + " in place: " + std::strerror(file_failure()) +
                ": check its folder's permissions";
        return false;
    }
    return true;
}
