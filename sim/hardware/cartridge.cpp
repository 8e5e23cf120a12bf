/*
 * Routes each bus cycle to the mapper registers, the ROM or flash chip, or whatever the RAM window
 * currently shows. Writes below 0x8000 change the mapper registers, and remap() then turns these
 * into the windows and base offsets that later reads, RAM accesses and flash writes use. A
 * cartridge of another model, when given, takes the ordinary cycles of both areas instead. Saved
 * state holds the registers, not the offsets, so loading ends with a remap too.
 */
#include "sim/hardware/cartridge.h"

#include <algorithm>

namespace sim {

namespace {

// The ROM the cartridge can use: whole 16 KB banks of the storage given,
// at most rom_size bytes.
uint32_t usable_rom(const Config& config, std::span<uint8_t> rom)
{
    uint32_t size = std::min<uint32_t>(config.rom_size, static_cast<uint32_t>(rom.size()));
    // Rounds down to whole banks: 40000 bytes become 32768.
    return size / Cartridge::rom_bank_size * Cartridge::rom_bank_size;
}

}  // namespace

// Keeps views of rom and sram, so the caller's storage must outlive the cartridge. The unwired
// mask has a 1 for each data line without a RAM cell: 4 RAM bits give 0xF0, 8 give 0x00.
Cartridge::Cartridge(const Config& config, std::span<uint8_t> rom, std::span<uint8_t> sram, ErrorLog& errors,
                     const Clock* clock, CartridgeBus* other)
    : mapper_(config.mapper),
      flash_(config.flash),
      kind_(mapper_kind(config.mapper)),
      geometry_{.rom_size = config.rom_size, .sram_size = config.sram_size},
      sram_(sram, config.sram_size, config.faults.sram_bank_stuck),
      unwired_ram_bits_(static_cast<uint8_t>((0xFFu << kind_.ram_bits) & 0xFFu)),
      flaky_(config.faults),
      eeprom_(config.mapper == Mapper::mbc7 ? sram : std::span<uint8_t>{}),
      other_(other),
      contacts_(config.faults)
{
    uint32_t size = usable_rom(config, rom);
    // Both ROM windows need a bank behind them, so a smaller ROM is copied into a buffer padded
    // with 0xFF. This also keeps rom_banks_ at 2 or more, which the modulo in remap() relies on.
    if (size < 2 * rom_bank_size) {
        blank_.assign(2 * rom_bank_size, 0xFF);
        std::copy_n(rom.begin(), size, blank_.begin());
        rom_ = blank_;
    } else {
        rom_ = rom.first(size);
    }
    rom_banks_ = static_cast<uint32_t>(rom_.size()) / rom_bank_size;
    // The chip works on rom_, so the choice of storage above has to come first.
    chip_ = make_flash_chip(config.flash, rom_, config, errors, clock);
    remap();
}

void Cartridge::write_bus(uint16_t address, uint8_t value)
{
    // The mask matches 0xA000-0xBFFF. This model's registers stay untouched by cycles passed on
    // here.
    if (other_ && (address < 0x8000 || (address & 0xE000) == 0xA000)) [[unlikely]] {
        other_->write(address, value);
        return;
    }
    if (address < 0x8000) {
        kind_.write(regs_, address, value);
        if (mapper_ == Mapper::mbc3 && address >= 0x6000) rtc_.latch_write(value, host_unix_time());
        // Needed after every register write; otherwise accesses would go on using the old banks.
        remap();
        return;
    }
    if ((address & 0xE000) != 0xA000 || !windows_.ram_writable) return;
    // The order of these tests matters: the MBC7 has no plain RAM in the window, and a selected
    // register hides the SRAM.
    if (mapper_ == Mapper::mbc7) {
        write_mbc7(address, value);
    } else if (mapper_ == Mapper::mbc3 && windows_.registers) {
        rtc_.write(mbc3::clock_register(regs_), value, host_unix_time());
    } else if (windows_.registers) {
        kind_.write_register(regs_, address, value);
    } else if (sram_.present()) {
        // With mask 0xF0, writing 0xA7 stores 0x07, and read_ram() returns it as 0xF7.
        sram_.write(sram_.at(ram_base_, address & 0x1FFFu), static_cast<uint8_t>(value & ~unwired_ram_bits_));
    }
}

void Cartridge::flash_write(uint16_t address, uint8_t value)
{
    // Contact faults apply before the range test, so the address that arrives decides whether the
    // chip is selected.
    if (!contacts_.clean()) {
        if (contacts_.absent()) return;
        address = contacts_.address(address);
        value = contacts_.data(value);
    }
    // With upper bank 3, address 0x4123 reaches flash address 0xC123. The mapper registers do not
    // change.
    if (address < 0x8000 && chip_) chip_->write(rom_offset(address), value);
}

uint8_t Cartridge::read_ram(uint16_t address)
{
    // Tests in the same order as write_bus(), so a read finds the device that a write would reach.
    if (!windows_.ram_readable) return 0xFF;
    if (mapper_ == Mapper::mbc7) return read_mbc7(address);
    if (mapper_ == Mapper::mbc3 && windows_.registers) return rtc_.read(mbc3::clock_register(regs_));
    if (windows_.registers) return kind_.read_register(regs_, address);
    if (!sram_.present()) return 0xFF;
    return static_cast<uint8_t>(sram_.read(sram_.at(ram_base_, address & 0x1FFFu)) | unwired_ram_bits_);
}

// The bank lines follow the mapper registers; the ROM and the SRAM see
// only the lines they are wired to, so bank numbers wrap at their sizes.
void Cartridge::remap()
{
    windows_ = kind_.windows(regs_, geometry_);
    // On a ROM of 64 banks, bank 70 wraps to 6, base 0x18000.
    lower_base_ = windows_.lower_bank % rom_banks_ * rom_bank_size;
    upper_base_ = windows_.upper_bank % rom_banks_ * rom_bank_size;
    ram_base_ = sram_.present() ? sram_.bank_base(windows_.ram_bank) : 0;
}

// The accelerometer of a cartridge lying flat: both axes at the centre
// value once latched, 0x8000 after the latch is erased.
constexpr uint16_t accel_centre = 0x81D0;

uint8_t Cartridge::read_mbc7(uint16_t address)
{
    if (address >= 0xB000) return 0xFF;
    // Only address bits 4-7 select a register, so 0xA020 and 0xA12F read the same byte.
    switch (address >> 4 & 0x0F) {
    case 0x2: return static_cast<uint8_t>(accel_x_ & 0xFF);
    case 0x3: return static_cast<uint8_t>(accel_x_ >> 8);
    case 0x4: return static_cast<uint8_t>(accel_y_ & 0xFF);
    case 0x5: return static_cast<uint8_t>(accel_y_ >> 8);
    case 0x6: return 0x00;
    case 0x8: return eeprom_.read_lines();
    default: return 0xFF;
    }
}

void Cartridge::write_mbc7(uint16_t address, uint8_t value)
{
    if (address >= 0xB000) return;
    switch (address >> 4 & 0x0F) {
    case 0x0:
        if (value == 0x55) accel_x_ = accel_y_ = 0x8000;
        break;
    case 0x1:
        // Latching works only after an erase: a second 0xAA finds 0x81D0 rather than 0x8000 and is
        // ignored.
        if (value == 0xAA && accel_x_ == 0x8000) accel_x_ = accel_y_ = accel_centre;
        break;
    case 0x8: eeprom_.write_lines(value); break;
    default: break;
    }
}

std::optional<RtcTime> Cartridge::clock_time() const
{
    if (mapper_ != Mapper::mbc3) return std::nullopt;
    // The clock is worked out from host time at each call, not from the Clock passed to the
    // constructor.
    return rtc_.counter(host_unix_time());
}

void Cartridge::set_clock(const RtcTime& time) { rtc_.set(time, host_unix_time()); }

void Cartridge::settle()
{
    if (chip_) chip_->settle();
    eeprom_.settle();
}

void Cartridge::state(Archive& a)
{
    // The state of another kind of cartridge does not apply to this one.
    auto mapper = static_cast<uint8_t>(mapper_);
    // Local copies, because a reading archive overwrites them; the comparison below then shows
    // whether the text belongs to this cartridge.
    auto flash = static_cast<uint8_t>(flash_);
    a.number("cartridge.mapper", mapper);
    a.number("cartridge.flash", flash);
    // Refusing does not end the walk; the remaining keys are still read. When writing, the values
    // are equal.
    if (mapper != static_cast<uint8_t>(mapper_) || flash != static_cast<uint8_t>(flash_)) a.refuse();
    a.flag("mapper.ram_enabled", regs_.ram_enabled);
    a.number("mapper.rom_bank", regs_.rom_bank);
    a.number("mapper.bank2", regs_.bank2);
    a.number("mapper.ram_bank", regs_.ram_bank);
    a.number("mapper.mode", regs_.mode);
    a.bytes("mapper.registers", regs_.registers);
    if (other_) {
        // The other model's state, whole, in its own form.
        std::vector<uint8_t> bytes =
            a.reading() ? std::vector<uint8_t>(other_->state_size()) : other_->save_state();
        // Reading needs a buffer of the right length beforehand, hence state_size() above.
        a.bytes("cartridge.other", bytes);
        if (a.reading() && !other_->load_state(bytes)) a.refuse();
    }
    flaky_.state(a);
    // Which keys follow depends on the chip and mapper, both fixed at construction, so writing and
    // reading walk the same list.
    if (chip_) chip_->state(a);
    if (mapper_ == Mapper::mbc3) rtc_.state(a);
    if (mapper_ == Mapper::mbc7) {
        eeprom_.state(a);
        a.number("mbc7.accel_x", accel_x_);
        a.number("mbc7.accel_y", accel_y_);
    }
    // Windows and bases are not in the text and must be derived again from the loaded registers.
    remap();
}

}  // namespace sim
