#include "process/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

bool process_flush_output(bool reader_gone_told)
{
    const bool flushed = std::fflush(stdout) == 0;
    const int reason = errno;
    if (flushed && !std::ferror(stdout)) return true;
    if (!flushed && reason == EPIPE) return false;
    // A pipe or a socket whose reader has gone (its SIGPIPE ignored by the
    // caller) is no disk to free.
    struct stat st;
    if (::fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        if (reader_gone_told) return false;
        std::fprintf(stderr,
                     "kfl14: standard output could not be written: the program reading it ended before the "
                     "run did, and the run's messages are incomplete; let it read to the end, or send the "
                     "output to a file\n");
        return false;
    }
    // An earlier write that failed left only the error flag, not its reason.
    std::fprintf(stderr,
                 "kfl14: standard output could not be written%s%s%s: the run's messages are incomplete; "
                 "free space on its disk or send them elsewhere\n",
                 flushed ? "" : " (", flushed ? "" : std::strerror(reason), flushed ? "" : ")");
    return false;
}

namespace {

// Whether standard output's last byte ended a line; and whether standard
// error reaches the same file, pipe or terminal, so that its lines fall
// among standard output's.
bool output_at_line_start = true;
bool streams_shared = false;
void (*message_hook)() = nullptr;

// Writes all of size bytes to fd, as a stream's write does: -1 at an
// error before the first byte (errno tells it), else the bytes written.
ssize_t write_all(int fd, const char* data, size_t size)
{
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return written > 0 ? static_cast<ssize_t>(written) : -1;
        written += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(written);
}

ssize_t write_output(void*, const char* data, size_t size)
{
    const ssize_t n = write_all(STDOUT_FILENO, data, size);
    if (n > 0) output_at_line_start = data[n - 1] == '\n';
    return n;
}

ssize_t write_errors(void*, const char* data, size_t size)
{
    if (message_hook != nullptr) message_hook();
    if (streams_shared && !output_at_line_start && size > 0 && data[0] != '\n') {
        if (write_all(STDERR_FILENO, "\n", 1) == 1) output_at_line_start = true;
    }
    return write_all(STDERR_FILENO, data, size);
}

FILE* line_stream(cookie_write_function_t* write)
{
    FILE* stream = ::fopencookie(nullptr, "w", {nullptr, write, nullptr, nullptr});
    if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

}  // namespace

void process_watch_lines()
{
    static FILE* output = line_stream(write_output);
    static FILE* errors = line_stream(write_errors);
    if (output == nullptr || errors == nullptr) return;
    struct stat out;
    struct stat err;
    streams_shared = ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
                     out.st_dev == err.st_dev && out.st_ino == err.st_ino;
    stdout = output;
    stderr = errors;
}

void process_before_message(void (*hook)()) { message_hook = hook; }
