/*
 * Opens the machine's parallel ports at start-up and then routes each register access to the
 * channel of the port it belongs to. The opening code settles which base addresses to use, from
 * the settings or from the kernel's list, and tries the ppdev device for each before raw I/O
 * unless the settings force one way. Each opened channel goes into a small table together with its
 * base and way, and the backend searches that table on every call. A failure at any port ends the
 * whole opening with error set and no backend.
 */
#include "platform/hw_backend.h"

#include <array>
#include <cstdio>
#include <vector>

#include "platform/port_list.h"

namespace {

// Owns the channels in its table. Register accesses match an address against a range of each port,
// while the questions about a port match its base exactly.
class HwBackend final : public Backend {
public:
    // Runs close again after an explicit one, so a channel's release has to bear being called
    // twice.
    ~HwBackend() override { close(); }

    void add(uint16_t base, std::unique_ptr<PortChannel> channel, PortWay way)
    {
        // The entry is filled before the count goes up, since the look-ups trust every entry below
        // count_ to have a channel.
        ports_[count_].base = base;
        ports_[count_].way = way;
        ports_[count_].channel = std::move(channel);
        ++count_;
    }

    uint8_t in(uint16_t address) override
    {
        // The subtraction is unsigned, so one comparison checks both ends of the range. With base
        // 0x378, addresses 0x378 to 0x37c give registers 0 to 4; 0x37d gives 5 and fails, and
        // 0x377 wraps to a huge number and fails too.
        for (unsigned n = 0; n < count_; ++n)
            if (unsigned(address) - ports_[n].base < 5u)
                return ports_[n].channel->in(address - ports_[n].base);
        return 0xFF;
    }

    // An address outside the table's ports is never passed on: with raw
    // I/O it could reach any device of the machine.
    void out(uint16_t address, uint8_t value) override
    {
        for (unsigned n = 0; n < count_; ++n)
            if (unsigned(address) - ports_[n].base < 5u) {
                ports_[n].channel->out(address - ports_[n].base, value);
                return;
            }
    }

    void in_block(uint16_t address, uint8_t* data, size_t count) override
    {
        for (unsigned n = 0; n < count_; ++n)
            if (unsigned(address) - ports_[n].base < 5u)
                return ports_[n].channel->in_block(address - ports_[n].base, data, count);
        // No port owns the address: the buffer is still filled, with the same value that in
        // returns, so the caller never reads stale bytes.
        for (size_t k = 0; k < count; ++k) data[k] = 0xFF;
    }

    void out_block(uint16_t address, const uint8_t* data, size_t count) override
    {
        for (unsigned n = 0; n < count_; ++n)
            if (unsigned(address) - ports_[n].base < 5u)
                return ports_[n].channel->out_block(address - ports_[n].base, data, count);
    }

    // Ports come in the order they were added; 0 stands for a number past the end of the table.
    uint16_t port_word(unsigned n) override { return n < count_ ? ports_[n].base : 0; }

    // Only the exact base matches: with a port at 0x378, asking for 0x379 returns false without
    // touching the channel.
    bool epp_timed_out(uint16_t base) override
    {
        for (unsigned n = 0; n < count_; ++n)
            if (ports_[n].base == base) return ports_[n].channel->timed_out();
        return false;
    }

    PortWay way(uint16_t base) override
    {
        for (unsigned n = 0; n < count_; ++n)
            if (ports_[n].base == base) return ports_[n].way;
        return PortWay::none;
    }

    unsigned epp_call_cycles(uint16_t base) override
    {
        for (unsigned n = 0; n < count_; ++n)
            if (ports_[n].base == base) return ports_[n].channel->epp_call_cycles();
        return 0;
    }
    unsigned epp_byte_cycles(uint16_t base) override
    {
        for (unsigned n = 0; n < count_; ++n)
            if (ports_[n].base == base) return ports_[n].channel->epp_byte_cycles();
        return 0;
    }

    void close() override
    {
        for (unsigned n = 0; n < count_; ++n) ports_[n].channel->release();
    }

private:
    struct Entry {
        uint16_t base = 0;
        std::unique_ptr<PortChannel> channel;
        PortWay way = PortWay::none;
    };
    // Entries from count_ on have a null channel, so every loop stops at count_ and not at the
    // array's size.
    std::array<Entry, 2> ports_;
    unsigned count_ = 0;
};

// Raw I/O on a port whose ppdev device holds a claim for the run, so that
// no other driver (lp printing, another ppdev user, a second kfl14 through
// ppdev) uses the port meanwhile. The claim is taken first and given back
// last.
class ClaimedRawPort final : public PortChannel {
public:
    ClaimedRawPort(std::unique_ptr<PortChannel> claim, std::unique_ptr<PortChannel> raw)
        : claim_(std::move(claim)), raw_(std::move(raw))
    {
    }
    ~ClaimedRawPort() override { release(); }
    uint8_t in(unsigned reg) override { return raw_->in(reg); }
    void out(unsigned reg, uint8_t value) override { raw_->out(reg, value); }
    void in_block(unsigned reg, uint8_t* data, size_t count) override { raw_->in_block(reg, data, count); }
    void out_block(unsigned reg, const uint8_t* data, size_t count) override
    {
        raw_->out_block(reg, data, count);
    }
    bool timed_out() override { return raw_->timed_out(); }
    void release() override
    {
        // Raw access ends while the claim still stands, so that whatever the raw channel does on
        // release happens before another driver can take the port.
        raw_->release();
        claim_->release();
    }

private:
    // Members are destroyed in reverse order, so declaring the claim first also makes it go last.
    std::unique_ptr<PortChannel> claim_;
    std::unique_ptr<PortChannel> raw_;
};

std::string hex(uint16_t value)
{
    // The longest text, such as 0xffff, takes six characters and the closing zero.
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// The result points into ports and is valid only as long as that vector is unchanged; null when no
// port has this base.
const KernelPort* kernel_port_at(const std::vector<KernelPort>& ports, uint16_t base)
{
    for (const KernelPort& p : ports)
        if (p.base == base) return &p;
    return nullptr;
}

// Builds the part of an error message that reads, for example, "it lists 0x378, 0x278".
std::string listed(const std::vector<KernelPort>& ports)
{
    std::string text = "it lists";
    for (size_t n = 0; n < ports.size(); ++n) text += (n ? ", " : " ") + hex(ports[n].base);
    return text;
}

// Where raw I/O looks for a port's ECR, 0 for nowhere. The kernel lists
// ECP only when it uses the chip's FIFO, so an ECP+EPP chip often lists
// EPP alone, as a pure EPP chip does; base-addr's second number is printed
// for every port, ECR or not. Only the test open_raw_port makes can tell.
// A port listed without EPP (an ECP chip, whatever its FIFO) is not put in
// ECR mode 100, which is no EPP mode on a chip without EPP.
uint16_t raw_ecr(const NamedPort& named, const KernelPort* listed)
{
    // An ECP base that came with the named port wins, even where the kernel lists no EPP. The ECR
    // lies 2 above it: 0x778 gives 0x77a.
    if (named.ecp_base != 0) return static_cast<uint16_t>(named.ecp_base + 2);
    if (listed && listed->epp && listed->ecp_base != 0) return static_cast<uint16_t>(listed->ecp_base + 2);
    return 0;
}

}  // namespace

std::unique_ptr<Backend> open_hw_backend(const HwSettings& settings, PpdevSys& sys, PortIo& io,
                                         std::string& error)
{
    return open_hw_ports(settings, read_kernel_ports(settings.kernel_dir), sys, io, error);
}

std::unique_ptr<Backend> open_hw_ports(const HwSettings& settings, const std::vector<KernelPort>& kernel,
                                       PpdevSys& sys, PortIo& io, std::string& error)
{
    error.clear();
    const bool ppdev_only = settings.io == "ppdev";
    const bool raw_only = settings.io == "raw";
    // An empty setting leaves the choice open: ppdev first, then raw I/O.
    if (!settings.io.empty() && !ppdev_only && !raw_only) {
        error = "KFL14_IO=" + settings.io +
                " is not known: use KFL14_IO=ppdev or KFL14_IO=raw, "
                "or unset it to let kfl14 choose";
        return nullptr;
    }

    std::vector<NamedPort> bases;
    if (!settings.ports.empty()) {
        std::string named;
        // The first call turns device names into the text that the second one parses, so their
        // order matters; either one failing ends the opening.
        if (!resolve_port_devices(settings.ports, kernel, named, error) ||
            !parse_port_list(named, bases, error))
            return nullptr;
    } else {
        // Without named ports, the first two that the kernel lists are used, as many as the table
        // holds.
        for (size_t n = 0; n < kernel.size() && n < 2; ++n) bases.push_back({kernel[n].base});
    }

    if (kernel.empty() && ppdev_only) {
        error =
            "KFL14_IO=ppdev: the kernel lists no parallel port: load its drivers (sudo modprobe parport_pc "
            "ppdev) and check that the port is enabled in the BIOS set-up";
        return nullptr;
    }
    // Raw I/O can do without the kernel's list if a port is named. When neither way is forced and
    // there are no bases, the result is a backend with an empty table, not an error.
    if (bases.empty() && raw_only) {
        error =
            "KFL14_IO=raw: no port to use, as the kernel lists none: give the port's base address, "
            "for example KFL14_PORTS=0x378";
        return nullptr;
    }

    // Returning early from the loop destroys this backend, which releases the ports already added.
    auto backend = std::make_unique<HwBackend>();
    for (const NamedPort& named : bases) {
        const uint16_t base = named.base;
        std::unique_ptr<PortChannel> channel;
        PortWay way = PortWay::ppdev;
        std::string ppdev_error;
        const KernelPort* in_list = kernel_port_at(kernel, base);
        // Forcing raw I/O hides the listed port from the ppdev attempt, but in_list keeps it for
        // the claim further down.
        const KernelPort* kp = raw_only ? nullptr : in_list;
        if (kp) {
            std::string path = settings.dev_dir + "/parport" + std::to_string(kp->number);
            PpdevFailure failure = PpdevFailure::none;
            channel = open_ppdev_port(sys, path, ppdev_error, failure);
            // A failed claim is final even when the way is open, because falling back to raw I/O
            // would drive a port that could not be claimed. Other failures go on to raw I/O.
            if (!channel && (ppdev_only || failure == PpdevFailure::cannot_claim)) {
                error = ppdev_error;
                return nullptr;
            }
        } else if (ppdev_only) {
            error =
                "KFL14_IO=ppdev: the kernel lists no parallel port at " + hex(base) + " (" + listed(kernel) +
                "): name a listed port in KFL14_PORTS, or use KFL14_IO=raw for a port that no driver lists";
            return nullptr;
        }
        if (!channel) {
            std::unique_ptr<PortChannel> claim;
            // A listed port is opened through ppdev here only to hold it; the accesses go through
            // the raw channel. If that fails for a reason other than the claim, raw I/O goes ahead
            // with the warning below.
            if (in_list) {
                std::string claim_error;
                PpdevFailure failure = PpdevFailure::none;
                claim = open_ppdev_port(sys, settings.dev_dir + "/parport" + std::to_string(in_list->number),
                                        claim_error, failure);
                if (!claim && failure == PpdevFailure::cannot_claim) {
                    error = claim_error;
                    return nullptr;
                }
            }
            std::string raw_error;
            way = PortWay::raw;
            // The last argument is true only when raw I/O was asked for by name, since forced
            // ppdev has either a channel or has returned by now.
            channel = open_raw_port(io, base, raw_ecr(named, in_list), raw_error, !settings.io.empty());
            if (!channel) {
                // The port's own driver is the way most users are meant to
                // take, so its problem is the one worth reporting.
                error = ppdev_error.empty() ? raw_error : ppdev_error;
                return nullptr;
            }
            if (claim)
                channel = std::make_unique<ClaimedRawPort>(std::move(claim), std::move(channel));
            else
                std::fprintf(
                    stderr,
                    "kfl14: nothing keeps other drivers off the port at %s during the run, as it has no "
                    "ppdev device to claim: load ppdev (sudo modprobe ppdev) before using raw I/O\n",
                    hex(base).c_str());
        }
        backend->add(base, std::move(channel), way);
    }
    return backend;
}
