// Hardware misuse seen by the model, one line each. A driver that misuses
// the hardware in a loop would fill memory, so the log keeps the first
// lines and then only counts.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sim {

class ErrorLog {
public:
    static constexpr size_t kept = 100;

    __attribute__((format(printf, 2, 3))) void add(const char* format, ...)
    {
        ++count_;
        if (lines_.size() > kept) return;
        if (lines_.size() == kept) {
            lines_.emplace_back("further errors not listed");
            return;
        }
        char text[160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        lines_.emplace_back(text);
    }

    const std::vector<std::string>& lines() const { return lines_; }
    uint64_t count() const { return count_; }

private:
    std::vector<std::string> lines_;
    uint64_t count_ = 0;
};

}  // namespace sim
