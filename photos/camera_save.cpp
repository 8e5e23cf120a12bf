/*
 * Turns the raw bytes of a save into pictures and an ordered album. read_album picks a copy of the
 * state vector, inverts it from slot-to-position into position-to-slot, numbers the photos from
 * that, then sweeps the slots for pictures left unlisted. The picture functions find their bytes
 * through slot_bytes and unpack them with decode_tiles. The size of the save is not checked here,
 * so callers must pass the full 128 KB.
 */
#include "photos/camera_save.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace photos {

namespace {

// Spelled as single characters so that no closing 0 is counted: sizeof magic is 5, the length
// compared.
constexpr char magic[] = {'M', 'a', 'g', 'i', 'c'};

bool carries_magic(std::span<const uint8_t> save, size_t copy)
{
    return std::memcmp(save.data() + copy + magic_in_vector, magic, sizeof magic) == 0;
}

// A slot whose photo bytes are all one value was never written: the Camera
// leaves a deleted photo's bytes as they were.
bool holds_a_photo(std::span<const uint8_t> save, unsigned slot)
{
    // The search looks for two neighbours that differ, so it reaches the end exactly when all
    // 0xE00 photo bytes are equal.
    std::span<const uint8_t> photo = slot_bytes(save, slot).first(thumbnail_offset);
    return std::adjacent_find(photo.begin(), photo.end(), std::not_equal_to<>()) != photo.end();
}

}  // namespace

Picture decode_tiles(std::span<const uint8_t> bytes, unsigned tiles_across, unsigned tiles_down)
{
    Picture picture(tiles_across * 8, tiles_down * 8);
    for (unsigned tile = 0; tile < tiles_across * tiles_down; ++tile) {
        // With 16 tiles across, tile 17 lands at left 8, top 8.
        const unsigned left = tile % tiles_across * 8;
        const unsigned top = tile / tiles_across * 8;
        for (unsigned row = 0; row < 8; ++row) {
            const uint8_t low = bytes[tile * tile_bytes + row * 2];
            const uint8_t high = bytes[tile * tile_bytes + row * 2 + 1];
            for (unsigned column = 0; column < 8; ++column) {
                const unsigned bit = 7 - column;
                // The high plane gives the upper bit: high 1 and low 0 make colour 2.
                const auto colour = static_cast<uint8_t>(((high >> bit) & 1) << 1 | ((low >> bit) & 1));
                picture.set(left + column, top + row, colour);
            }
        }
    }
    return picture;
}

std::span<const uint8_t> slot_bytes(std::span<const uint8_t> save, unsigned slot)
{
    // Slot 30 starts at 0x1F000 and ends with the save at 0x20000; slot 0 would wrap the unsigned
    // subtraction.
    return save.subspan(slot_base + slot_size * (slot - 1), slot_size);
}

Picture photo_in_slot(std::span<const uint8_t> save, unsigned slot)
{
    return decode_tiles(slot_bytes(save, slot), photo_width / 8, photo_height / 8);
}

Picture thumbnail_in_slot(std::span<const uint8_t> save, unsigned slot)
{
    return decode_tiles(slot_bytes(save, slot).subspan(thumbnail_offset), thumbnail_width / 8,
                        thumbnail_width / 8);
}

bool read_album(std::span<const uint8_t> save, Album& album, std::string& error)
{
    album = Album();
    size_t copy = vector_offset;
    if (!carries_magic(save, vector_offset)) {
        if (!carries_magic(save, second_vector_offset)) {
            error =
                "neither copy of the state vector (at 0x11B2 and 0x11D7) carries \"Magic\": this is no "
                "Pocket Camera save";
            return false;
        }
        copy = second_vector_offset;
        album.second_copy = true;
        album.notes.push_back(
            "the state vector's first copy lacks \"Magic\": the album is read from its second copy");
    }

    std::array<unsigned, slot_count> slot_at{};  // album position -> slot, 0 where none
    for (unsigned slot = 1; slot <= slot_count; ++slot) {
        const uint8_t position = save[copy + slot - 1];
        if (position == no_photo) continue;
        // A position past 29 would index beyond slot_at, so this test comes before the lookup.
        // When two slots claim one position, the lower slot keeps it.
        if (position >= slot_count)
            album.notes.push_back("slot " + std::to_string(slot) + " gives album position " +
                                  std::to_string(position) + ", beyond the 30: its photo counts as deleted");
        else if (slot_at[position] != 0)
            album.notes.push_back("slot " + std::to_string(slot) + " gives album position " +
                                  std::to_string(position) + " of slot " + std::to_string(slot_at[position]) +
                                  ": its photo counts as deleted");
        else
            slot_at[position] = slot;
    }
    // Gaps close here: positions 0, 3 and 7 become numbers 1, 2 and 3, since the size is read
    // before the push.
    for (unsigned position = 0; position < slot_count; ++position)
        if (slot_at[position] != 0)
            album.listed.push_back({.slot = slot_at[position],
                                    .number = static_cast<unsigned>(album.listed.size() + 1),
                                    .position = static_cast<uint8_t>(position)});
    // Besides slots marked 0xFF, this catches those passed over above for a bad or doubled
    // position.
    for (unsigned slot = 1; slot <= slot_count; ++slot)
        if (std::find(slot_at.begin(), slot_at.end(), slot) == slot_at.end() && holds_a_photo(save, slot))
            album.deleted.push_back({.slot = slot, .number = 0, .position = save[copy + slot - 1]});
    return true;
}

}  // namespace photos
