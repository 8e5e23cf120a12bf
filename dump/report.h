// The dump report: one "key: value" line per fact, kept with the dump.
#pragma once

#include <string>

class Report {
public:
    // A value is one line: a line break in it becomes a space.
    void add(const char* key, const std::string& value);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Writes text into path as a backup is written (process/files.h): into a
// new file that takes the name only when whole, so that path keeps what it
// held when writing fails. False then, with error saying why and what to
// do.
bool write_report(const char* path, const std::string& text, std::string& error);
