/*
 * Builds the report as "key: value" lines in memory and then writes it in one go. A failure to
 * open, write or close becomes a message that names the path and a remedy, and write_report
 * returns false.
 */
#include "dump/report.h"

#include <cstring>

#include "common/shown_text.h"
#include "process/files.h"

void Report::add(const char* key, const std::string& value)
{
    // Keys are added unfiltered, so they must be plain text from the program itself.
    text_ += key;
    text_ += ": ";
    // A value from a file (a title, a DAT's names) must not control the
    // terminal the report is shown on, nor start a line of its own.
    for (char c : value) text_ += c == '\n' || c == '\r' ? ' ' : shown_char(c);
    text_ += '\n';
}

bool write_report(const char* path, const std::string& text, std::string& error)
{
    File* file = file_open(path, "w+b");
    if (file == nullptr) {
        // The reason picks the wording: a bench file first, then a refusal with its own text, and
        // last the system's error text.
        const int reason = file_failure();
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
        // Taken before file_discard, which could change the reason.
        const int reason = file_failure();
        file_discard(file);
        error = std::string("cannot write the report ") + path + ": " +
                (reason == 0 ? "the write came up short" : std::strerror(reason)) +
                ": free space on its disk, or name a file on another one";
        return false;
    }
    // Closing can still fail after a complete write, so success is reported only after it.
    if (!file_close(file)) {
        error = std::string("cannot put the report ") + path + " in place: " + std::strerror(file_failure()) +
                ": check its folder's permissions";
        return false;
    }
    return true;
}
