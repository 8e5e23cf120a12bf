// The dump report: one "key: value" line per fact, kept with the dump; or
// the same keys as one JSON object, for scripts.
#pragma once

#include <string>
#include <utility>
#include <vector>

class Report {
public:
    // A value is one line: a line break in it becomes a space.
    void add(const char* key, const std::string& value);
    const std::string& text() const { return text_; }
    // The same keys, in the same order, as a JSON object of strings. The
    // values are as given, line breaks and controls escaped; bytes that are
    // not UTF-8 are taken as Latin-1.
    std::string json() const;

private:
    std::string text_;
    std::vector<std::pair<std::string, std::string>> entries_;
};

// A JSON string literal of text, quotes included.
std::string json_string(const std::string& text);

// Writes text into path as a backup is written (process/files.h): into a
// new file that takes the name only when whole, so that path keeps what it
// held when writing fails. False then, with error saying why and what to
// do.
bool write_report(const char* path, const std::string& text, std::string& error);
