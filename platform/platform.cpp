#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/sim_backend.h"

namespace {

// Used when no backend is installed: a machine whose printer-port table is empty.
class NoPorts final : public Backend {
public:
    uint8_t in(uint16_t) override { return 0xFF; }
    void out(uint16_t, uint8_t) override {}
    uint16_t port_word(unsigned) override { return 0; }
};

NoPorts no_ports;
Backend* active = &no_ports;
std::unique_ptr<Backend> owned;
FILE* trace = nullptr;

}  // namespace

uint8_t io_in(uint16_t address)
{
    uint8_t value = active->in(address);
    if (trace) std::fprintf(trace, "in 0x%04x 0x%02x\n", address, value);
    return value;
}

void io_out(uint16_t address, uint8_t value)
{
    if (trace) std::fprintf(trace, "out 0x%04x 0x%02x\n", address, value);
    active->out(address, value);
}

uint16_t printer_port_word(unsigned n)
{
    return active->port_word(n);
}

void platform_use(Backend* backend)
{
    active = backend ? backend : &no_ports;
}

bool platform_trace_to(const char* path)
{
    if (trace) std::fclose(trace);
    trace = std::fopen(path, "a");
    if (!trace) return false;
    static char buffer[1 << 16];
    std::setvbuf(trace, buffer, _IOFBF, sizeof buffer);
    return true;
}

int platform_open()
{
    if (const char* path = std::getenv("KFL14_TRACE"); path && *path) {
        if (!platform_trace_to(path)) {
            std::fprintf(stderr, "kfl14: cannot create the trace file %s named by KFL14_TRACE: "
                                 "check that its folder exists and is writable, or unset KFL14_TRACE\n",
                         path);
            return 1;
        }
    }
    if (const char* dir = std::getenv("KFL14_SIM"); dir && *dir) {
        std::string error;
        owned = open_sim_backend(dir, error);
        if (!owned) {
            std::fprintf(stderr, "kfl14: %s\n", error.c_str());
            return 1;
        }
        active = owned.get();
    }
    return 0;
}

void platform_close()
{
    if (owned) {
        owned->close();
        owned.reset();
    }
    active = &no_ports;
    if (trace) {
        std::fclose(trace);
        trace = nullptr;
    }
}
