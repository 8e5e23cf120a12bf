#include "platform/sim_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/sim_kernel.h"
#include "sim/bench.h"
#include "sim/printer_port.h"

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
// machine, or through the kernel's model when the run asked for one.
class SimBackend final : public Backend {
public:
    SimBackend(std::unique_ptr<sim::Bench> bench, const char* counters_path)
        : bench_(std::move(bench)), machine_(&bench_->machine()), counters_path_(counters_path ? counters_path : "")
    {
        for (size_t n = 0; n < machine_->printer_ports() && n < 2; ++n) {
            const sim::PrinterPort& p = machine_->printer_port(static_cast<unsigned>(n));
            if (p.base() != 0) status_[n] = static_cast<uint16_t>(p.base() + 1);
        }
    }

    void go_through(std::unique_ptr<Backend> kernel) { kernel_ = std::move(kernel); }
    sim::Machine& machine() { return *machine_; }

    uint8_t in(uint16_t address) override
    {
        if (!kernel_) return machine_->in(address);
        machine_->count_access(false);
        return kernel_->in(address);
    }
    void out(uint16_t address, uint8_t value) override
    {
        if (!kernel_) {
            if (address == status_[0] || address == status_[1]) return clear_epp_timeout(address);
            return machine_->out(address, value);
        }
        machine_->count_access(true);
        kernel_->out(address, value);
    }
    uint16_t port_word(unsigned n) override { return kernel_ ? kernel_->port_word(n) : machine_->port_word(n); }
    bool epp_timed_out(uint16_t base) override
    {
        return kernel_ ? kernel_->epp_timed_out(base) : machine_->epp_timed_out(base);
    }

    void close() override
    {
        if (!bench_) return;
        if (kernel_) kernel_->close();
        if (!counters_path_.empty()) write_counters();
        std::string error;
        if (!bench_->close(error))
            std::fprintf(stderr, "kfl14: the card's state was not saved: %s\n", error.c_str());
        bench_.reset();
    }

private:
    // A write to a port's status register is where the link clears the EPP
    // time-out flag. As on the real ports, it is cleared the kernel's way,
    // whatever clears it on this chip: two status reads, then bit 0 written
    // as 1 and as 0. It counts as the one access the link made.
    void clear_epp_timeout(uint16_t address)
    {
        machine_->count_access(true);
        sim::PrinterPort& p = machine_->printer_port(address == status_[0] ? 0 : 1);
        if ((p.in(1) & 0x01) == 0) return;
        p.in(1);
        uint8_t status = p.in(1);
        p.out(1, static_cast<uint8_t>(status | 0x01));
        p.out(1, static_cast<uint8_t>(status & 0xFE));
    }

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
    std::unique_ptr<Backend> kernel_;
    uint16_t status_[2] = {0, 0};  // the status registers of the ports, 0 for none
};

}  // namespace

std::unique_ptr<Backend> open_sim_backend(const std::string& dir, std::string& error)
{
    return open_sim_backend(dir, "", error);
}

std::unique_ptr<Backend> open_sim_backend(const std::string& dir, const std::string& io, std::string& error)
{
    std::unique_ptr<sim::Bench> bench = sim::Bench::open(dir, error);
    if (!bench) return nullptr;
    const char* counters = std::getenv("KFL14_SIM_COUNTERS");
    auto backend = std::make_unique<SimBackend>(std::move(bench), counters && *counters ? counters : nullptr);
    if (!io.empty()) {
        std::unique_ptr<Backend> kernel = open_sim_kernel(backend->machine(), io, error);
        if (!kernel) return nullptr;
        backend->go_through(std::move(kernel));
    }
    return backend;
}
