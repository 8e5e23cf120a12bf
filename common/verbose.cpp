/*
 * Holds one process-wide switch, off at start, that lets verbose_line print.
 */
#include "common/verbose.h"

#include <cstdarg>
#include <cstdio>

namespace {

bool reports_on = false;

}  // namespace

void verbose_on() { reports_on = true; }

bool verbose() { return reports_on; }

void verbose_line(const char* format, ...)
{
    if (!reports_on) return;
    char text[512];
    va_list args;
    va_start(args, format);
    // Cuts the text to 511 characters, leaving room for the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "kfl14: %s\n", text);
}
