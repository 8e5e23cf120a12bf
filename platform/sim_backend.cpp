#include "platform/sim_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "sim/bench.h"

namespace {

// Appends the decimal digits of value to text at n.
size_t put_decimal(char* text, size_t n, uint64_t value)
{
    char digits[20];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) text[n++] = digits[--count];
    return n;
}

size_t put_text(char* text, size_t n, const char* s)
{
    while (*s) text[n++] = *s++;
    return n;
}

// Every port access of a run lands here, so the calls go straight to the
// machine.
class SimBackend final : public Backend {
public:
    SimBackend(std::unique_ptr<sim::Bench> bench, const char* counters_path)
        : bench_(std::move(bench)), machine_(&bench_->machine()), counters_path_(counters_path ? counters_path : "")
    {
    }

    uint8_t in(uint16_t address) override { return machine_->in(address); }
    void out(uint16_t address, uint8_t value) override { machine_->out(address, value); }
    uint16_t port_word(unsigned n) override { return machine_->port_word(n); }

    void close() override
    {
        if (!bench_) return;
        if (!counters_path_.empty()) write_counters();
        std::string error;
        if (!bench_->close(error))
            std::fprintf(stderr, "kfl14: the card's state was not saved: %s\n", error.c_str());
        bench_.reset();
    }

private:
    // "reads N\nwrites N\n", written with system calls only: close also runs
    // from the signal handler.
    void write_counters()
    {
        const sim::Counters& c = machine_->counters();
        char text[64];
        size_t n = put_text(text, 0, "reads ");
        n = put_decimal(text, n, c.in);
        n = put_text(text, n, "\nwrites ");
        n = put_decimal(text, n, c.out);
        text[n++] = '\n';
        int fd = ::open(counters_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return;
        size_t done = 0;
        while (done < n) {
            ssize_t w = ::write(fd, text + done, n - done);
            if (w <= 0) break;
            done += static_cast<size_t>(w);
        }
        ::close(fd);
    }

    std::unique_ptr<sim::Bench> bench_;
    sim::Machine* machine_;
    std::string counters_path_;
};

}  // namespace

std::unique_ptr<Backend> open_sim_backend(const std::string& dir, std::string& error)
{
    std::unique_ptr<sim::Bench> bench = sim::Bench::open(dir, error);
    if (!bench) return nullptr;
    const char* counters = std::getenv("KFL14_SIM_COUNTERS");
    return std::make_unique<SimBackend>(std::move(bench), counters && *counters ? counters : nullptr);
}
