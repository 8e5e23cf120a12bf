// A backend for the platform's own tests: ports read back their low address
// byte, and what is done to it is told on standard error with write(2), so
// that a death test sees it in order with the test's own lines.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/backend.h"

namespace test {

// Tells "text" on standard error, unbuffered.
inline void say(const char* text) { (void)!::write(2, text, std::char_traits<char>::length(text)); }

class LoudBackend final : public Backend {
public:
    explicit LoudBackend(bool loud = true) : loud_(loud) {}
    uint8_t in(uint16_t address) override { return static_cast<uint8_t>(address); }
    // end_port's last access leaves control at 0x04.
    void out(uint16_t address, uint8_t value) override
    {
        if (loud_ && address == 0x37A && value == 0x04) say("idle;");
    }
    uint16_t port_word(unsigned n) override { return n == 0 ? 0x378 : 0; }
    void close() override
    {
        ++closes;
        if (loud_) say("closed");
    }
    int closes = 0;

private:
    bool loud_;
};

}  // namespace test
