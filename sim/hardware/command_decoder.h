// The command decoder both flash chips share: the JEDEC unlock cycles
// AA at 5555 and 55 at 2AAA before each command code, twice for the codes
// that follow 80. The chip's row says which codes it knows and whether its
// command addresses count bytes or words. A broken or out-of-order
// sequence returns the decoder to idle; the write that broke it does
// nothing else.
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/hardware/archive.h"
#include "sim/hardware/flash_kind.h"

namespace sim {

class CommandDecoder {
public:
    // What one write did.
    struct Result {
        bool outside = false;                   // at idle, it begins no command
        const FlashCommand* command = nullptr;  // the command it completes
    };

    explicit CommandDecoder(const FlashKind& kind) : kind_(kind) {}

    // One write at a flash byte address.
    Result write(uint32_t address, uint8_t value);

    void state(Archive& a, std::string_view key) { a.choice(key, step_, Step::aa5580aa55); }

private:
    // How far an unlock sequence has come.
    enum class Step : uint8_t { idle, aa, aa55, aa5580, aa5580aa, aa5580aa55 };

    const FlashCommand* find(uint8_t code, bool after_80, bool at_5555) const;

    const FlashKind& kind_;
    Step step_ = Step::idle;
};

}  // namespace sim
