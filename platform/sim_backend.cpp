#include "platform/sim_backend.h"

#include <cstdio>

#include "sim/bench.h"

namespace {

// Every port access of a run lands here, so the calls go straight to the
// machine.
class SimBackend final : public Backend {
public:
    explicit SimBackend(std::unique_ptr<sim::Bench> bench) : bench_(std::move(bench)), machine_(&bench_->machine()) {}

    uint8_t in(uint16_t address) override { return machine_->in(address); }
    void out(uint16_t address, uint8_t value) override { machine_->out(address, value); }
    uint16_t port_word(unsigned n) override { return machine_->port_word(n); }

    void close() override
    {
        if (!bench_) return;
        std::string error;
        if (!bench_->close(error))
            std::fprintf(stderr, "kfl14: the card's state was not saved: %s\n", error.c_str());
        bench_.reset();
    }

private:
    std::unique_ptr<sim::Bench> bench_;
    sim::Machine* machine_;
};

}  // namespace

std::unique_ptr<Backend> open_sim_backend(const std::string& dir, std::string& error)
{
    std::unique_ptr<sim::Bench> bench = sim::Bench::open(dir, error);
    if (!bench) return nullptr;
    return std::make_unique<SimBackend>(std::move(bench));
}
