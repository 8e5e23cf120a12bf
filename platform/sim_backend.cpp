#include "platform/sim_backend.h"

#include <cinttypes>
#include <cstdio>

#include "sim/bench.h"

namespace {

// Every port access of a run lands here, so the calls go straight to the
// machine.
class SimBackend final : public Backend {
public:
    SimBackend(std::unique_ptr<sim::Bench> bench, const std::string& counters_path)
        : bench_(std::move(bench)), machine_(&bench_->machine()), counters_path_(counters_path)
    {
    }

    uint8_t in(uint16_t address) override { return machine_->in(address); }
    void out(uint16_t address, uint8_t value) override { machine_->out(address, value); }
    uint16_t port_word(unsigned n) override { return machine_->port_word(n); }
    bool holds_file(dev_t device, ino_t inode, std::string& name) override
    {
        return bench_ && bench_->holds(device, inode, name);
    }

    void close() override
    {
        if (!bench_) return;
        if (!counters_path_.empty()) write_counters();
        std::string error;
        if (!bench_->close(error)) {
            std::fprintf(stderr, "kfl14: %s\n", error.c_str());
            platform_lost();
        }
        bench_.reset();
    }

private:
    // "reads N\nwrites N\n".
    void write_counters()
    {
        const sim::Counters& c = machine_->counters();
        FILE* file = std::fopen(counters_path_.c_str(), "w");
        if (file == nullptr) return;
        std::fprintf(file, "reads %" PRIu64 "\nwrites %" PRIu64 "\n", c.in, c.out);
        std::fclose(file);
    }

    std::unique_ptr<sim::Bench> bench_;
    sim::Machine* machine_;
    std::string counters_path_;
};

}  // namespace

std::unique_ptr<Backend> open_sim_backend(const std::string& dir, const std::string& counters_path,
                                          std::string& error, bool card_needed)
{
    std::unique_ptr<sim::Bench> bench =
        sim::Bench::open(dir, error, card_needed ? sim::Bench::Use::card : sim::Bench::Use::ports_only);
    if (!bench) return nullptr;
    return std::make_unique<SimBackend>(std::move(bench), counters_path);
}
