#include "sim/mgba/mgba_cartridge.h"

// mGBA's headers describe its structures as its build configured them:
// flags.h first, or the core's table of functions is laid out wrong.
#include <mgba/flags.h>
// clang-format off
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/gb/core.h>
#include <mgba/internal/gb/gb.h>
#include <mgba/internal/gb/mbc.h>
#include <mgba-util/vfs.h>
// clang-format on

#include <cstdlib>

namespace sim {

namespace {

// mGBA logs to standard output by default; a run's output is kfl14's alone.
void quiet(mLogger*, int, mLogLevel, const char*, va_list) {}
mLogger silent{.log = quiet, .filter = nullptr};

}  // namespace

std::unique_ptr<MgbaCartridge> MgbaCartridge::open(std::span<const uint8_t> rom,
                                                   std::span<const uint8_t> save, std::string& error)
{
    mLogSetDefaultLogger(&silent);
    std::unique_ptr<MgbaCartridge> cart(new MgbaCartridge);
    cart->rom_.assign(rom.begin(), rom.end());
    cart->save_.assign(save.begin(), save.end());
    cart->core_ = GBCoreCreate();
    if (!cart->core_ || !cart->core_->init(cart->core_)) {
        error = "mGBA's Game Boy core does not start";
        if (cart->core_) std::free(cart->core_);
        cart->core_ = nullptr;
        return nullptr;
    }
    mCoreInitConfig(cart->core_, nullptr);
    // mGBA keeps the ROM's file open and maps it: a copy of its own that
    // lives as long as the core.
    VFile* rom_file = VFileMemChunk(cart->rom_.data(), cart->rom_.size());
    if (!rom_file || !cart->core_->loadROM(cart->core_, rom_file)) {
        error = "mGBA does not take the ROM as a Game Boy cartridge (its header is not one)";
        return nullptr;
    }
    VFile* save_file = VFileMemChunk(cart->save_.empty() ? nullptr : cart->save_.data(), cart->save_.size());
    if (!save_file || !cart->core_->loadSave(cart->core_, save_file)) {
        error = "mGBA does not take the save file";
        return nullptr;
    }
    cart->core_->reset(cart->core_);
    return cart;
}

MgbaCartridge::~MgbaCartridge()
{
    if (!core_) return;
    // The configuration mCoreInitConfig made is the caller's to free.
    mCoreConfigDeinit(&core_->config);
    core_->deinit(core_);
}

uint8_t MgbaCartridge::read(uint16_t address)
{
    return static_cast<uint8_t>(core_->busRead8(core_, address));
}

void MgbaCartridge::write(uint16_t address, uint8_t value) { core_->busWrite8(core_, address, value); }

size_t MgbaCartridge::state_size() { return core_->stateSize(core_); }

std::vector<uint8_t> MgbaCartridge::save_state()
{
    std::vector<uint8_t> state(core_->stateSize(core_));
    if (!core_->saveState(core_, state.data())) state.clear();
    return state;
}

bool MgbaCartridge::load_state(std::span<const uint8_t> state)
{
    return state.size() == core_->stateSize(core_) && core_->loadState(core_, state.data());
}

size_t MgbaCartridge::ram_size() const { return static_cast<const GB*>(core_->board)->sramSize; }

std::vector<uint8_t> MgbaCartridge::save_file()
{
    // A cartridge with a clock: its registers go into the file's trailer as
    // mGBA writes it when it leaves a game.
    auto* gb = static_cast<GB*>(core_->board);
    if (gb->memory.mbcType == GB_MBC3_RTC) GBMBCRTCWrite(gb);
    void* data = nullptr;
    size_t size = core_->savedataClone(core_, &data);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    std::free(data);
    return bytes;
}

}  // namespace sim
