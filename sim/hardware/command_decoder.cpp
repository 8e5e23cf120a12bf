/*
 * Each write moves a state machine one cycle along the unlock sequence or drops it to idle; find()
 * looks up the code that ends a sequence.
 */
#include "sim/hardware/command_decoder.h"

namespace sim {

CommandDecoder::Result CommandDecoder::write(uint32_t address, uint8_t value)
{
    // With a command_shift of 1, byte address 0xAAAA decodes as 0x5555.
    uint32_t a = (address >> kind_.command_shift) & 0x7FFF;
    Step step = step_;
    // Idle is the default, so a case that sets no step has reset the sequence. A second 0xAA in a
    // row doesn't start a new one.
    step_ = Step::idle;
    switch (step) {
    case Step::idle:
        if (a == 0x5555 && value == 0xAA) {
            step_ = Step::aa;
            return {};
        }
        return {.outside = true};
    case Step::aa:
        if (a == 0x2AAA && value == 0x55) step_ = Step::aa55;
        return {};
    case Step::aa55:
        if (a == 0x5555 && value == 0x80) {
            step_ = Step::aa5580;
            return {};
        }
        return {.command = find(value, false, a == 0x5555)};
    case Step::aa5580:
        if (a == 0x5555 && value == 0xAA) step_ = Step::aa5580aa;
        return {};
    case Step::aa5580aa:
        if (a == 0x2AAA && value == 0x55) step_ = Step::aa5580aa55;
        return {};
    case Step::aa5580aa55: return {.command = find(value, true, a == 0x5555)};
    }
    return {};
}

const FlashCommand* CommandDecoder::find(uint8_t code, bool after_80, bool at_5555) const
{
    for (const FlashCommand& c : kind_.commands)
        if (c.code == code && c.after_80 == after_80 && (at_5555 || c.anywhere)) return &c;
    // An unknown code is dropped silently, since outside stays false.
    return nullptr;
}

}  // namespace sim
