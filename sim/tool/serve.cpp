/*
 * Serves one mGBA cartridge over an inherited socket. It reads the bench's config, ROM and save
 * file, answers with a yes byte and the state size, or with a no byte and a reason, and then
 * handles one-letter requests until Q, a closed socket or a request it can't take. Once the loop
 * has begun, each way out goes through keep_save, so the save file is brought up to date even when
 * the run dies. Built without libmgba, it refuses at once.
 */
#include "sim/tool/serve.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/bench/bench.h"
#include "sim/bench/bench_dir.h"
#include "sim/bench/cartridge_link.h"
#include "sim/bench/posix_files.h"
#include "sim/tool/files.h"
#ifdef KFL14_HAVE_MGBA
#include "sim/mgba/mgba_cartridge.h"
#endif

namespace simtool {

namespace {

int refuse(const std::string& reason)
{
    // The zero stands where the run expects a yes byte, both at the start and in the answer to Q.
    // The results of the writes are not looked at, since the exit status is 1 either way.
    const uint8_t no = 0;
    sim::link_write(sim::cartridge_link_fd, &no, 1);
    sim::link_write_reason(sim::cartridge_link_fd, reason);
    return 1;
}

#ifdef KFL14_HAVE_MGBA
bool keep_save(const std::string& dir, sim::MgbaCartridge& cart, std::string& reason)
{
    std::vector<uint8_t> save = cart.save_file();
    // The string is built from iterators, so zero bytes in the save are kept.
    return sim::replace_file(sim::in_dir(dir, sim::bench_sram_file), std::string(save.begin(), save.end()),
                             reason);
}
#endif

}  // namespace

int serve_cartridge(const std::string& dir)
{
    // The run that started it ends it; a stop at the terminal is the run's.
    std::signal(SIGINT, SIG_IGN);
    // A write to a socket whose other end is gone would otherwise kill the process. Ignored, the
    // signal becomes a failed write, which leaves the loop and still reaches keep_save.
    std::signal(SIGPIPE, SIG_IGN);
#ifndef KFL14_HAVE_MGBA
    (void)dir;
    return refuse("this kfl14-sim was built without libmgba: install libmgba-dev and build it again");
#else
    sim::Config config;
    std::string error;
    if (!sim::read_bench_config(dir, config, error)) return refuse(error);
    if (config.cartridge != sim::CartridgeModel::mgba)
        return refuse(dir + " holds the bench's own cartridge");
    std::vector<uint8_t> rom;
    std::vector<uint8_t> save;
    const std::string rom_path = sim::in_dir(dir, sim::bench_rom_file);
    const std::string save_path = sim::in_dir(dir, sim::bench_sram_file);
    if (!read_regular_file(rom_path, rom_path, config.rom_size, "rom.bin is larger than rom_size", rom,
                           error) ||
        !read_regular_file(save_path, save_path, 16u << 20, "too large for a save file", save, error))
        return refuse(error);
    std::unique_ptr<sim::MgbaCartridge> cart = sim::MgbaCartridge::open(rom, save, error);
    if (!cart) return refuse(error);

    const int fd = sim::cartridge_link_fd;
    const uint8_t yes = 1;
    // Has to go out before the first request is answered. A failure returns without keep_save, as
    // no request has touched the cartridge yet.
    if (!sim::link_write(fd, &yes, 1) || !sim::link_write_u32(fd, static_cast<uint32_t>(cart->state_size())))
        return 1;
    std::vector<uint8_t> buffer(1 << 16);
    // The bytes from at to have are received but not yet used; at never passes have.
    size_t have = 0;
    size_t at = 0;
    // Requests come in batches of writes that end with a read: each is
    // taken from the buffer as far as it is complete.
    auto need = [&](size_t bytes) {
        if (have - at >= bytes) return true;
        // Moves the unread bytes to the front to make room. With have at 65536 and at at 65534,
        // need(3) keeps 2 bytes, sets have to 2 and reads on behind them. A call must not ask for
        // more than the buffer holds; the requests ask for 4 bytes at most.
        std::copy(buffer.begin() + static_cast<ptrdiff_t>(at), buffer.begin() + static_cast<ptrdiff_t>(have),
                  buffer.begin());
        have -= at;
        at = 0;
        while (have < bytes) {
            ssize_t n = ::read(fd, buffer.data() + have, buffer.size() - have);
            if (n < 0 && errno == EINTR) continue;
            // 0 means that the other end has closed; like an error, it ends the loop.
            if (n <= 0) return false;
            have += static_cast<size_t>(n);
        }
        return true;
    };
    std::string reason;
    for (;;) {
        if (!need(1)) break;
        const uint8_t request = buffer[at++];
        if (request == 'R') {
            if (!need(2)) break;
            // Low byte first: 0x00 0xA0 is address 0xA000.
            const auto address = static_cast<uint16_t>(buffer[at] | buffer[at + 1] << 8);
            at += 2;
            const uint8_t value = cart->read(address);
            if (!sim::link_write(fd, &value, 1)) break;
        } else if (request == 'W') {
            if (!need(3)) break;
            // A write sends no answer, which is what lets the run send many in one batch.
            cart->write(static_cast<uint16_t>(buffer[at] | buffer[at + 1] << 8), buffer[at + 2]);
            at += 3;
        } else if (request == 'G') {
            std::vector<uint8_t> state = cart->save_state();
            if (!sim::link_write_u32(fd, static_cast<uint32_t>(state.size())) ||
                !sim::link_write(fd, state.data(), state.size()))
                break;
        } else if (request == 'L') {
            if (!need(4)) break;
            // Each byte is widened before its shift: as an int, a top byte of 0x80 or more would
            // not fit after << 24.
            const uint32_t size = uint32_t{buffer[at]} | uint32_t{buffer[at + 1]} << 8 |
                                  uint32_t{buffer[at + 2]} << 16 | uint32_t{buffer[at + 3]} << 24;
            at += 4;
            // Checked before the vector is allocated, so a bad length can't ask for up to 4G of
            // memory.
            if (size > (64u << 20)) break;
            // A state is larger than the buffer: what the buffer holds of
            // it, then the rest straight from the socket.
            std::vector<uint8_t> state(size);
            // For a state of 100000 bytes with 60000 in the buffer, those are copied and 40000 are
            // read directly. The buffer is then used up, so the direct read skips nothing.
            const size_t buffered = std::min<size_t>(size, have - at);
            std::copy_n(buffer.begin() + static_cast<ptrdiff_t>(at), buffered, state.begin());
            at += buffered;
            if (!sim::link_read(fd, state.data() + buffered, size - buffered)) break;
            const uint8_t took = cart->load_state(state) ? 1 : 0;
            if (!sim::link_write(fd, &took, 1)) break;
        } else if (request == 'Q') {
            // The file is written before the yes byte goes out, so the run hears yes only after
            // the save has been replaced.
            if (!keep_save(dir, *cart, reason)) return refuse("sram.bin was not written: " + reason);
            sim::link_write(fd, &yes, 1);
            sim::link_write_u32(fd, 0);
            return 0;
        } else {
            // The length of an unknown request can't be told, so the next one can't be found and
            // serving ends.
            break;
        }
    }
    // The run has gone without ending the cartridge: the save RAM keeps
    // what was written all the same.
    return keep_save(dir, *cart, reason) ? 0 : 1;
#endif
}

}  // namespace simtool
