// A bench's cartridge of another model, run by a process of its own
// (kfl14-sim serve-cartridge DIR, sim/bench/cartridge_link.h), seen as a
// cartridge on the card's bus: every bus cycle goes to that process.
// Writes are sent on with the next read, which needs the answer; they are
// answered by nothing, so order is all they need.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/hardware/cartridge_bus.h"

namespace sim {

class CartridgeProcess final : public CartridgeBus {
public:
    // Starts kfl14-sim (the one beside the running program, else the first
    // on PATH) on the bench in dir. nullptr, with error set to one line
    // naming the problem and the fix, when it does not start.
    static std::unique_ptr<CartridgeProcess> start(const std::string& dir, std::string& error);
    ~CartridgeProcess() override;
    CartridgeProcess(const CartridgeProcess&) = delete;
    CartridgeProcess& operator=(const CartridgeProcess&) = delete;

    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;
    size_t state_size() override { return state_size_; }
    std::vector<uint8_t> save_state() override;
    bool load_state(std::span<const uint8_t> state) override;

    // Has the process write the cartridge's save file into the bench, and
    // waits for it to end. False, with error set, when the save file was
    // not written or the process was lost during the run. Later calls do
    // nothing.
    bool finish(std::string& error);

private:
    CartridgeProcess() = default;
    bool flush();
    void lost();

    int fd_ = -1;
    pid_t pid_ = -1;
    size_t state_size_ = 0;
    bool lost_ = false;
    std::vector<uint8_t> pending_;
};

}  // namespace sim
