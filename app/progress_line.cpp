#include "app/progress_line.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/commands.h"
#include "app/job_time.h"
#include "app/options.h"
#include "common/progress.h"
#include "common/state.h"
#include "process/files.h"
#include "process/output.h"

namespace {

enum class Choice { automatic, on, off };
Choice choice = Choice::automatic;

constexpr uint32_t sram_bank = 0x2000;
// At most this often a redraw: a few times a second.
constexpr double redraw_s = 0.25;

struct Line {
    bool drawing = false;
    bool planned = false;  // the size is planned at the first news, when bank_size is set
    const command* row = nullptr;
    const char* option = "";
    uint64_t done = 0;
    uint64_t total = 0;  // units of work; 0: not known
    uint64_t whole = 0;  // the bytes the command moves
    uint32_t passes = 1;
    // The command waits on the chip, which tells no progress (an erase):
    // the line shows the time since the start, and the expected seconds
    // when the cost model gives them (0: none).
    bool waiting = false;
    double expected = 0;
    // Standard output is the same terminal: the line has the terminal's
    // last row to itself, the rows above it scrolling the letters
    // (rows: the terminal's height then).
    bool shared = false;
    unsigned rows = 0;
    size_t shown = 0;  // the length drawn last ("\r" form), to clear it
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point drawn;
};
Line line;

bool same_terminal()
{
    struct stat out;
    struct stat err;
    return ::isatty(STDOUT_FILENO) && ::fstat(STDOUT_FILENO, &out) == 0 &&
           ::fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

unsigned terminal_rows()
{
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_row;
    return 0;
}

void write_err(const std::string& text) { (void)!::write(STDERR_FILENO, text.data(), text.size()); }

void draw()
{
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - line.start).count();
    const std::string text = line.waiting
                                 ? waiting_text(line.option, seconds, line.expected)
                                 : progress_text(line.option, line.done, line.total, line.whole, seconds);
    std::fflush(stdout);
    if (line.shared) {
        // The last row, without wrapping at the margin; the cursor back
        // behind the letters.
        write_err("\0337\033[" + std::to_string(line.rows) + ";1H\033[?7l" + text + "\033[K\033[?7h\0338");
    } else {
        write_err("\r" + text + "\033[K");
    }
    line.shown = text.size();
    line.drawn = std::chrono::steady_clock::now();
}

void erase_line()
{
    if (line.shown == 0) return;
    std::fflush(stdout);
    if (line.shared) {
        write_err("\0337\033[" + std::to_string(line.rows) + ";1H\033[K\0338");
    } else {
        write_err("\r\033[K");
    }
    line.shown = 0;
}

// While the line is drawn in the "\r" form, what the run prints on
// standard error (a card that stopped answering, a revised time line, a
// verbose report) clears the line first, so that the message begins a
// line of its own; the next news draws the line again below it.
void plan(const command& row);

void on_done(uint32_t bytes)
{
    if (!line.drawing) return;
    if (!line.planned) plan(*line.row);
    line.done += bytes;
    // The last piece clears the line before the command's closing message.
    if (line.total != 0 && line.done >= line.total) {
        erase_line();
        return;
    }
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - line.drawn).count() >= redraw_s)
        draw();
}

void on_waiting()
{
    if (!line.drawing || !line.waiting) return;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - line.drawn).count() >= redraw_s)
        draw();
}

void on_sized(uint32_t bytes)
{
    if (!line.drawing) return;
    if (!line.planned) plan(*line.row);
    line.whole = bytes;
    line.total = uint64_t{bytes} * line.passes;
}

// Passes over the whole: a write programs and compares each bank, then
// verifies it again; a backup reads each bank twice; a test with its
// pattern writes every bank, then compares it; a restore of a save writes
// each bank, then reads it back.
void plan(const command& row)
{
    line.planned = true;
    uint64_t size = 0;
    const bool have_file = file_name != nullptr && file_stat(file_name, size);
    line.passes = 1;
    line.whole = 0;
    switch (row.code) {
    case cmd_write:
        line.passes = 3;
        line.whole = have_file ? size : 0;
        break;
    case cmd_verify: line.whole = have_file ? size : 0; break;
    case cmd_backup:
    case cmd_backup_all:
        line.passes = 2;
        line.whole = maxfilesize;  // the header's size replaces it (on_sized)
        break;
    case cmd_save_all_sram: line.whole = uint64_t{bank_size} * sram_bank; break;
    case cmd_load_all_sram: line.whole = have_file ? size : 0; break;
    case cmd_save_sram_bank:
    case cmd_load_sram_bank: line.whole = sram_bank; break;
    case cmd_test_sram: line.whole = uint64_t{bank_size} * sram_bank; break;
    case cmd_test_sram_write:
        line.passes = 2;
        line.whole = uint64_t{bank_size} * sram_bank;
        break;
    case cmd_restore_save:
        line.passes = 2;  // each bank written, then read back
        break;
    default: break;  // the saves learn their size from the header (on_sized)
    }
    line.total = line.whole * line.passes;
}

}  // namespace

void take_progress_options(int& argc, char** argv)
{
    take_options(argc, argv, [argv](int n) {
        if (std::strcmp(argv[n], "--progress") == 0)
            choice = Choice::on;
        else if (std::strcmp(argv[n], "--no-progress") == 0)
            choice = Choice::off;
        else
            return 0;
        return 1;
    });
}

bool progress_line_on()
{
    if (choice == Choice::automatic) return ::isatty(STDERR_FILENO) != 0;
    return choice == Choice::on;
}

std::string progress_text(const char* option, uint64_t done, uint64_t total, uint64_t whole, double seconds)
{
    char text[160];
    const double rate = seconds > 0 ? static_cast<double>(done) / 1024 / seconds : 0;
    if (total == 0 || whole == 0) {
        std::snprintf(text, sizeof text, "%s %llu KB, %.0f KB/s", option,
                      static_cast<unsigned long long>(done / 1024), rate);
        return text;
    }
    const uint64_t part = done < total ? done : total;
    const uint64_t shown = whole * part / total;
    const unsigned percent = static_cast<unsigned>(100 * part / total);
    if (part == 0 || rate == 0) {
        std::snprintf(text, sizeof text, "%s %u%%: %llu of %llu KB", option, percent,
                      static_cast<unsigned long long>(shown / 1024),
                      static_cast<unsigned long long>(whole / 1024));
        return text;
    }
    const double left = static_cast<double>(total - part) / 1024 / rate;
    const double whole_rate = rate * static_cast<double>(whole) / static_cast<double>(total);
    std::snprintf(text, sizeof text, "%s %u%%: %llu of %llu KB, %.0f KB/s, %.0f s left", option, percent,
                  static_cast<unsigned long long>(shown / 1024),
                  static_cast<unsigned long long>(whole / 1024), whole_rate, left);
    return text;
}

std::string waiting_text(const char* option, double seconds, double expected)
{
    // Tenths below 10 s, as the time lines give them, so that each redraw
    // moves; whole seconds above.
    char so_far[32];
    if (seconds < 10)
        std::snprintf(so_far, sizeof so_far, "%.1f",
                      static_cast<double>(static_cast<int>(seconds * 10)) / 10);
    else
        std::snprintf(so_far, sizeof so_far, "%lu", static_cast<unsigned long>(seconds));
    char text[96];
    if (expected > 0)
        std::snprintf(text, sizeof text, "%s erasing: %s s of about %.0f s", option, so_far,
                      expected < 1 ? 1.0 : expected);
    else
        std::snprintf(text, sizeof text, "%s erasing: %s s", option, so_far);
    return text;
}

void progress_line_begin()
{
    line = Line{};
    const command* row = find_command(cmd);
    if (!progress_line_on() || row == nullptr || !row->needs_card) return;
    line.row = row;
    line.option = row->option;
    line.waiting = row->code == cmd_erase;
    if (line.waiting) line.expected = job_time_expected_s();
    line.shared = same_terminal();
    if (line.shared) {
        line.rows = terminal_rows();
        if (line.rows < 3) return;
        // A row given up at the bottom (the new line scrolls when the
        // cursor is on the last row), the letters' rows above it; the
        // cursor, at the start of a line here, back where it was.
        std::fflush(stdout);
        write_err("\n\0337\033[1;" + std::to_string(line.rows - 1) + "r\0338\033[1A");
    }
    line.drawing = true;
    line.start = line.drawn = std::chrono::steady_clock::now();
    // In the shared form messages print in the rows above the line.
    if (!line.shared) process_before_message(erase_line);
}

void progress_line_end()
{
    if (!line.drawing) return;
    erase_line();
    process_before_message(nullptr);
    // The whole screen scrolls again.
    if (line.shared) write_err("\0337\033[1;" + std::to_string(line.rows) + "r\0338");
    line.drawing = false;
}

void progress_line_sized(uint32_t bytes) { on_sized(bytes); }
void progress_line_done(uint32_t bytes) { on_done(bytes); }
void progress_line_waiting() { on_waiting(); }
