#include "common/verbose.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool reports_on = false;
// The last line written: the same line again (the flash probe runs twice
// in a run, and finds the same) says nothing new.
char last_line[512] = "";

}  // namespace

void verbose_on()
{
    reports_on = true;
    last_line[0] = '\0';
}

bool verbose() { return reports_on; }

void verbose_line(const char* format, ...)
{
    if (!reports_on) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (std::strcmp(text, last_line) == 0) return;
    std::strcpy(last_line, text);
    std::fprintf(stderr, "kfl14: %s\n", text);
}
