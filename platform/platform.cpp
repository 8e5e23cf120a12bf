/*
 * Routes each port access and query to the one backend that active points to. Port accesses run
 * the poll first and then go to the backend, while the table and status queries skip the poll.
 * active is never null: with no backend installed it points to no_ports, so callers need no check.
 * owned holds an adopted backend, and one installed through platform_use is neither closed nor
 * freed here.
 */
#include "platform/platform.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/poll.h"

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
bool kept_all = true;

}  // namespace

// A stop is acted on before the access: the sequence it interrupted is not
// continued, and end_port begins with a complete register selection.
uint8_t io_in(uint16_t address)
{
    platform_poll();
    return active->in(address);
}

void io_out(uint16_t address, uint8_t value)
{
    platform_poll();
    active->out(address, value);
}

void io_in_block(uint16_t address, uint8_t* data, uint16_t count)
{
    // One poll covers the whole block: a stop that arrives during the transfer waits for the next
    // poll.
    platform_poll();
    active->in_block(address, data, count);
}

void io_out_block(uint16_t address, const uint8_t* data, uint16_t count)
{
    platform_poll();
    active->out_block(address, data, count);
}

uint16_t printer_port_word(unsigned n) { return active->port_word(n); }

bool epp_timed_out(uint16_t base) { return active->epp_timed_out(base); }

const char* port_way_text(PortWay way)
{
    switch (way) {
    case PortWay::ppdev: return "ppdev";
    case PortWay::raw: return "raw";
    case PortWay::bench: return "bench";
    case PortWay::bench_ppdev: return "bench through the ppdev model";
    case PortWay::bench_raw: return "bench through the raw model";
    case PortWay::none: break;
    }
    // none ends here with an empty string rather than null, so callers can search or print the
    // result.
    return "";
}

PortWay platform_port_way(uint16_t base) { return active->way(base); }

uint64_t platform_pace_ns() { return active->pace_ns(); }

void platform_tell_no_port() { std::fprintf(stderr, "kfl14: %s\n", active->no_port_advice().c_str()); }

const char* platform_way(uint16_t base) { return port_way_text(active->way(base)); }

unsigned platform_epp_call_cycles(uint16_t base) { return active->epp_call_cycles(base); }
unsigned platform_epp_byte_cycles(uint16_t base) { return active->epp_byte_cycles(base); }

bool platform_holds_file(dev_t device, ino_t inode, std::string& name)
{
    return active->holds_file(device, inode, name);
}

bool platform_holds_name(const char* path, std::string& name) { return active->holds_name(path, name); }

void platform_lost() { kept_all = false; }

// owned is left alone, so an adopted backend stays open until platform_adopt or platform_close.
void platform_use(Backend* backend) { active = backend ? backend : &no_ports; }

void platform_adopt(std::unique_ptr<Backend> backend)
{
    // The old backend is closed before its replacement is installed.
    if (owned) owned->close();
    owned = std::move(backend);
    active = owned ? owned.get() : &no_ports;
}

bool platform_close()
{
    if (owned) owned->close();
    owned.reset();
    active = &no_ports;
    // Read after close, which may itself record a loss; kept_all is never set back, so a repeated
    // call returns the same failure.
    return kept_all;
}
