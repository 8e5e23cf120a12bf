// kfl14-photos' library: the save's tiles and album, the PNG files it
// writes (decoded with libpng and compared pixel by pixel with the tiles
// they came from), the album sheet, the frames, and its refusals.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "photos/camera_save.h"
#include "photos/export.h"
#include "photos/palette.h"
#include "photos/picture.h"
#include "tests/photos/camera_files.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using phototest::first_difference;
using phototest::Png;
using phototest::read_png;
using phototest::Save;

// The first named palette, which the PaletteTable case "grey" pins as white, 0xAA, 0x55 and black
// for colours 0 to 3. Tests that leave o.palette alone compare against it, so it also has to be
// the palette ExportOptions starts with. It is filled before main by a call into the library, so
// named_palettes must work that early.
const photos::Palette grey = photos::named_palettes()[0].colours;

// One run of export_photos with its output captured.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the export in this process with both streams going to memory. The order matters:
// open_memstream settles the buffer pointer when the stream is flushed or closed, so both streams
// are closed before the strings are copied, and the buffers, which belong to the caller, are freed
// last.
Outcome run_export(const photos::ExportOptions& options)
{
    Outcome r;
    char* out = nullptr;
    char* err = nullptr;
    size_t out_size = 0;
    size_t err_size = 0;
    std::FILE* out_file = open_memstream(&out, &out_size);
    std::FILE* err_file = open_memstream(&err, &err_size);
    r.code = photos::export_photos(options, out_file, err_file);
    std::fclose(out_file);
    std::fclose(err_file);
    r.out = out;
    r.err = err;
    std::free(out);
    std::free(err);
    return r;
}

// Names of the direct entries of dir, subdirectories included, without their paths. With the
// error_code overload a directory that does not exist gives an empty set instead of an exception,
// so a run that made no directory shows up as a plain mismatch.
std::set<std::string> files_in(const std::string& dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// googletest builds a new fixture for each test and each table row, so each has its own dir_ and
// no run sees the files of another.
class Photos : public testing::Test {
protected:
    // Writes the save to camera.sav at once, so put() and the damage calls must come before it: a
    // later change to the Save does not reach the file. The output directory is only named here,
    // not made, which leaves its creation to the run.
    photos::ExportOptions options(const Save& save, const std::string& out = "photos")
    {
        test::write_bytes(dir_ / "camera.sav", save.bytes);
        photos::ExportOptions o;
        o.save = dir_ / "camera.sav";
        o.dir = dir_ / out;
        return o;
    }

    test::TempDir dir_;
};

// The note's worked example: a row's low byte, then its high byte.
TEST(TileDecoding, FollowsTheWorkedExample)
{
    // The colours are listed from left to right. Bit 7 is the leftmost pixel, and a colour is the
    // low byte's bit plus twice the high byte's. For 0x0F and 0x33 the bits are 00001111 and
    // 00110011, so the pairs of pixels come out as 0, 2, 1 and 3.
    struct Row {
        uint8_t low, high;
        std::vector<uint8_t> colours;
    };
    const Row rows[] = {
        {0xFF, 0x00, {1, 1, 1, 1, 1, 1, 1, 1}}, {0x00, 0xFF, {2, 2, 2, 2, 2, 2, 2, 2}},
        {0xFF, 0xFF, {3, 3, 3, 3, 3, 3, 3, 3}}, {0x0F, 0x33, {0, 0, 2, 2, 1, 1, 3, 3}},
        {0x00, 0x00, {0, 0, 0, 0, 0, 0, 0, 0}}, {0x80, 0x01, {1, 0, 0, 0, 0, 0, 0, 2}},
        {0x01, 0x80, {2, 0, 0, 0, 0, 0, 0, 1}}, {0xF0, 0xF0, {3, 3, 3, 3, 0, 0, 0, 0}},
    };
    // Eight rows of two bytes make a 16-byte tile, so the two tiles below fill 32 bytes. Mirroring
    // the second one makes a swap of tiles or a wrong row order visible.
    std::vector<uint8_t> tile;
    for (const Row& row : rows) tile.insert(tile.end(), {row.low, row.high});
    // Two tiles side by side: the second is the first mirrored top to bottom.
    for (int n = 7; n >= 0; --n) tile.insert(tile.end(), {rows[n].low, rows[n].high});
    const photos::Picture picture = photos::decode_tiles(tile, 2, 1);
    ASSERT_EQ(picture.width, 16u);
    ASSERT_EQ(picture.height, 8u);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x) {
            EXPECT_EQ(picture.at(x, y), rows[y].colours[x]) << "tile 0, (" << x << ", " << y << ")";
            // Row y of the second tile is row 7 - y of the table: its top row holds 0xF0, 0xF0 and
            // so reads 3, 3, 3, 3, 0, 0, 0, 0.
            EXPECT_EQ(picture.at(8 + x, y), rows[7 - y].colours[x]) << "tile 1, (" << x << ", " << y << ")";
        }
}

// One save and what a run over it has to produce. The table fills it with designated initialisers,
// which C++ accepts only in the order of declaration, so a field moved here has to move in the
// table as well.
struct SaveCase {
    // Becomes the last part of the test's name, so it has to be unique within the table and made
    // of letters, digits and underscores.
    const char* name;
    // slot, album position (0xFF: a deleted photo)
    std::vector<std::pair<unsigned, uint8_t>> slots;
    bool first_copy_damaged = false;
    bool all = false;
    bool thumbnails = false;
    // The photos the run writes, in album order: album number (0: deleted), slot.
    std::vector<std::pair<unsigned, unsigned>> written;
    std::string note = "";  // a line on standard error
};

// Fills all 30 slots: three listed photos at places 0 to 2, and the 27 slots from 3 to 29 marked
// as deleted.
std::vector<std::pair<unsigned, uint8_t>> slots_1_2_30_and_deleted()
{
    std::vector<std::pair<unsigned, uint8_t>> slots = {{1, 0}, {2, 1}, {30, 2}};
    for (unsigned slot = 3; slot < 30; ++slot) slots.emplace_back(slot, 0xFF);
    return slots;
}

// The expected counterpart of the deleted slots above. The number is 0 because a deleted photo has
// none in the album, and the slot then names its file.
std::vector<std::pair<unsigned, unsigned>> deleted_3_to_29()
{
    std::vector<std::pair<unsigned, unsigned>> written;
    for (unsigned slot = 3; slot < 30; ++slot) written.emplace_back(0, slot);
    return written;
}

// Takes the list by value and appends to that copy, so the listed photos stay in front and the
// deleted ones follow in slot order, which is the order --all has to give.
std::vector<std::pair<unsigned, unsigned>> with_deleted(std::vector<std::pair<unsigned, unsigned>> listed)
{
    for (const auto& photo : deleted_3_to_29()) listed.push_back(photo);
    return listed;
}

// A place only sorts the photos; the number is the rank that results. With slot 7 at place 4 and
// slot 9 at place 0, slot 9 becomes photo 1 and slot 7 photo 2. Places run from 0 to 29, so 29 is
// still listed while 30 and 0xFE count as deleted. When two slots claim one place, the lower slot
// keeps it and the other is written only with --all.
const SaveCase save_cases[] = {
    {.name = "slots_1_2_30_rest_deleted",
     .slots = slots_1_2_30_and_deleted(),
     .written = {{1, 1}, {2, 2}, {3, 30}}},
    {.name = "with_all_the_deleted_are_added_by_slot",
     .slots = slots_1_2_30_and_deleted(),
     .all = true,
     .written = with_deleted({{1, 1}, {2, 2}, {3, 30}})},
    {.name = "album_order_is_not_slot_order",
     .slots = {{1, 2}, {2, 1}, {30, 0}},
     .thumbnails = true,
     .written = {{1, 30}, {2, 2}, {3, 1}}},
    {.name = "first_copy_damaged_second_read",
     .slots = slots_1_2_30_and_deleted(),
     .first_copy_damaged = true,
     .written = {{1, 1}, {2, 2}, {3, 30}},
     .note = "first copy lacks \"Magic\": the album is read from its second copy"},
    // The Camera numbers the album 1 to n in the order of the places.
    {.name = "gaps_are_closed_as_the_camera_numbers",
     .slots = {{7, 4}, {9, 0}},
     .thumbnails = true,
     .written = {{1, 9}, {2, 7}}},
    {.name = "deleted_photos_renumber_the_rest",
     .slots = {{1, 0}, {2, 0xFF}, {3, 2}, {4, 3}, {5, 0xFF}, {6, 5}, {7, 6}, {8, 7}},
     .written = {{1, 1}, {2, 3}, {3, 4}, {4, 6}, {5, 7}, {6, 8}}},
    {.name = "deleted_photos_with_all_after_the_renumbered",
     .slots = {{1, 0}, {2, 0xFF}, {3, 2}, {4, 3}, {5, 0xFF}, {6, 5}, {7, 6}, {8, 7}},
     .all = true,
     .thumbnails = true,
     .written = {{1, 1}, {2, 3}, {3, 4}, {4, 6}, {5, 7}, {6, 8}, {0, 2}, {0, 5}}},
    {.name = "a_place_of_30_or_more_counts_as_deleted",
     .slots = {{3, 30}, {4, 0xFE}, {5, 29}},
     .all = true,
     .written = {{1, 5}, {0, 3}, {0, 4}},
     .note = "slot 3 gives album position 30, beyond the 30: its photo counts as deleted"},
    {.name = "a_position_given_twice_counts_once",
     .slots = {{4, 0}, {5, 0}},
     .all = true,
     .thumbnails = true,
     .written = {{1, 4}, {0, 5}},
     .note = "slot 5 gives album position 0 of slot 4: its photo counts as deleted"},
};

class SaveTable : public Photos, public testing::WithParamInterface<SaveCase> {};

// Checks one run from four sides: each PNG against the pixels of its slot, the set of files in the
// directory, the lines on standard output, and the sheet picture by picture. The expected file
// names and lines are gathered in the first loop and compared after it.
TEST_P(SaveTable, WritesEveryListedPhotoAndTheSheet)
{
    const SaveCase& c = GetParam();
    Save save;
    for (const auto& [slot, position] : c.slots) save.put(slot, position);
    if (c.first_copy_damaged) save.damage_first_copy();
    // The save has to be complete by now, damage included, since this call writes its bytes to the
    // file.
    photos::ExportOptions o = options(save);
    o.all = c.all;
    o.thumbnails = c.thumbnails;
    const Outcome r = run_export(o);
    ASSERT_EQ(r.code, 0) << r.err;
    if (c.note.empty())
        EXPECT_EQ(r.err, "");
    else
        EXPECT_THAT(r.err, testing::StartsWith("kfl14-photos: ")) << r.err;
    EXPECT_THAT(r.err, testing::HasSubstr(c.note));

    // Grows with each photo and thumbnail below. It serves twice: as the exact content of the
    // directory, and through its size as the number of lines the run has to print.
    std::set<std::string> expected = {"album.png"};
    std::string lines;
    for (const auto& [number, slot] : c.written) {
        // The longest name, such as deleted-slot-29, takes 15 characters and its terminator, well
        // within 32.
        char name[32];
        if (number != 0)
            std::snprintf(name, sizeof name, "photo-%02u", number);
        else
            std::snprintf(name, sizeof name, "deleted-slot-%02u", slot);
        expected.insert(std::string(name) + ".png");
        lines += "wrote " + o.dir + "/" + name + ".png: ";
        const Png png = read_png(o.dir + "/" + name + ".png");
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, 128u);
        EXPECT_EQ(png.height, 112u);
        EXPECT_TRUE(png.colour_mapped && png.colours == 4) << name << ": not 4 colours in a palette";
        // first_difference returns an empty text when all pixels agree and otherwise says where
        // they differ. The optional arguments used further down are the scale, then the left and
        // top of the picture within the PNG, counted in PNG pixels.
        EXPECT_EQ(first_difference(png, phototest::photo_of_slot(slot), grey), "")
            << name << ", slot " << slot;
        if (c.thumbnails) {
            expected.insert(std::string(name) + "-thumbnail.png");
            const Png thumbnail = read_png(o.dir + "/" + name + "-thumbnail.png");
            ASSERT_TRUE(thumbnail.ok) << thumbnail.error;
            EXPECT_EQ(thumbnail.width, 32u);
            EXPECT_EQ(thumbnail.height, 32u);
            EXPECT_EQ(first_difference(thumbnail, phototest::thumbnail_of_slot(slot), grey), "") << name;
        }
    }
    EXPECT_EQ(files_in(o.dir), expected);
    // One line per file, the photos in album order, the sheet last.
    std::string written;
    // Each line is cut after its first ": ", so only the order and the paths are compared here,
    // not the descriptions. Thumbnail lines are left out and are covered by the line count below.
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);)
        if (line.find("-thumbnail.png: ") == std::string::npos)
            written += line.substr(0, line.find(": ") + 2);
    EXPECT_EQ(written, lines + "wrote " + o.dir + "/album.png: ");
    // The sheet's line counts the photos it draws, the deleted ones apart.
    size_t kept = 0;
    size_t deleted = 0;
    // The conditional yields one of the two counters itself, so the increment lands on the right
    // one.
    for (const auto& entry : c.written) ++(entry.first != 0 ? kept : deleted);
    std::string sheet_what =
        "album.png: the album sheet of " + std::to_string(kept) + (kept == 1 ? " photo" : " photos");
    if (deleted != 0)
        sheet_what += " and " + std::to_string(deleted) + (deleted == 1 ? " deleted one" : " deleted ones");
    // The comma closes the phrase: without it "1 photo" would also match "1 photos", and a sheet
    // that wrongly mentioned deleted photos would pass. Three listed and 27 deleted ones give "3
    // photos and 27 deleted ones,".
    EXPECT_THAT(r.out, testing::HasSubstr(sheet_what + ",")) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), static_cast<long>(expected.size())) << r.out;

    // The sheet: six pictures a row at most, each with a 4-pixel margin and
    // its label 3 pixels under it: cells of 136 x 130.
    const Png sheet = read_png(o.dir + "/album.png");
    ASSERT_TRUE(sheet.ok) << sheet.error;
    const size_t count = c.written.size();
    // A short album makes a narrower sheet rather than one with empty cells. The count must not be
    // 0, because the row count below divides by the columns. Eight pictures give 6 columns and (8
    // + 5) / 6 = 2 rows, a sheet of 816 x 260; thirty give 5 rows and 816 x 650.
    const unsigned columns = count < 6 ? static_cast<unsigned>(count) : 6;
    EXPECT_EQ(sheet.width, columns * 136);
    EXPECT_EQ(sheet.height, (count + columns - 1) / columns * 130);
    for (size_t n = 0; n < count; ++n) {
        // The 4 is the margin inside the cell. Picture 7, counted from 0, is in column 1 of row 1,
        // so its corner is at 136 + 4 = 140 across and 130 + 4 = 134 down.
        const unsigned left = static_cast<unsigned>(n % columns) * 136 + 4;
        const unsigned top = static_cast<unsigned>(n / columns) * 130 + 4;
        const unsigned slot = c.written[n].second;
        EXPECT_EQ(first_difference(sheet, phototest::photo_of_slot(slot), grey, 1, left, top), "")
            << "picture " << n << " of the sheet, slot " << slot;
        // The outline around it in black, the margin beyond it white.
        EXPECT_EQ(sheet.at(left - 1, top - 1), grey[3]);
        EXPECT_EQ(sheet.at(left + 128, top + 112), grey[3]);
        EXPECT_EQ(sheet.at(left - 3, top + 50), grey[0]);
        // The label: ink in its 7 rows, none below.
        bool inked = false;
        // The label starts 112 + 3 = 115 rows under the picture's top and is 7 rows high. One
        // black pixel in its first 60 columns is enough here; the exact text is compared below.
        for (unsigned y = top + 115; y < top + 122; ++y)
            for (unsigned x = left; x < left + 60; ++x) inked |= sheet.at(x, y) == grey[3];
        EXPECT_TRUE(inked) << "picture " << n << " has no label";
        for (unsigned x = left; x < left + 60; ++x) EXPECT_EQ(sheet.at(x, top + 123), grey[0]);
        // Its text: the Camera's number and the slot, or the slot of a
        // deleted photo.
        const unsigned number = c.written[n].first;
        // Drawn with the library's own draw_text, so this checks the wording and the place of the
        // label, not the shapes of the letters. The comparison covers the full 128 columns, so
        // stray ink to the right of the text fails as well.
        photos::Picture label(128, 7);
        photos::draw_text(label,
                          number != 0 ? std::to_string(number) + " SLOT " + std::to_string(slot)
                                      : "SLOT " + std::to_string(slot) + " DEL",
                          0, 0, 3);
        EXPECT_EQ(first_difference(sheet, label, grey, 1, left, top + 115), "")
            << "the label of picture " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveTable, testing::ValuesIn(save_cases),
                         [](const testing::TestParamInfo<SaveCase>& param_info) {
                             return param_info.param.name;
                         });

// The name is kept apart from the text given because commas and hashes are not allowed in a test's
// name.
struct PaletteCase {
    const char* name;
    std::string given;
    photos::Palette colours;
};

const PaletteCase palette_cases[] = {
    {"grey", "grey", {{{0xFF, 0xFF, 0xFF}, {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55}, {0x00, 0x00, 0x00}}}},
    {"dmg", "dmg", {{{0x9B, 0xBC, 0x0F}, {0x8B, 0xAC, 0x0F}, {0x30, 0x62, 0x30}, {0x0F, 0x38, 0x0F}}}},
    {"hex",
     "e0f8d0,88c070,346856,081820",
     {{{0xE0, 0xF8, 0xD0}, {0x88, 0xC0, 0x70}, {0x34, 0x68, 0x56}, {0x08, 0x18, 0x20}}}},
    {"hex_with_hashes_and_capitals",
     "#FF0000,#00ff00,#0000FF,#123456",
     {{{0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0x12, 0x34, 0x56}}}},
};

class PaletteTable : public Photos, public testing::WithParamInterface<PaletteCase> {};

// Follows one palette from its text to the pixels: parsed into the options, then looked for in the
// photos, the thumbnails and the sheet, margin and outline included.
TEST_P(PaletteTable, EveryPixelInItsColour)
{
    const PaletteCase& c = GetParam();
    Save save;
    save.put(1, 0);
    save.put(30, 1);
    photos::ExportOptions o = options(save);
    std::string error;
    // Parsed straight into the options, so the run uses what the parser stored and not the table's
    // copy.
    ASSERT_TRUE(photos::parse_palette(c.given, o.palette, error)) << error;
    EXPECT_EQ(o.palette, c.colours);
    o.thumbnails = true;
    const Outcome r = run_export(o);
    ASSERT_EQ(r.code, 0) << r.err;
    // Only the first element spells out std::pair, which fixes the type of the list; the braces
    // after it are converted to that type.
    for (const auto& [name, slot] : {std::pair{"photo-01", 1u}, {"photo-02", 30u}}) {
        const Png png = read_png(o.dir + "/" + name + ".png");
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(first_difference(png, phototest::photo_of_slot(slot), c.colours), "") << name;
        const Png thumbnail = read_png(o.dir + "/" + name + "-thumbnail.png");
        ASSERT_TRUE(thumbnail.ok) << thumbnail.error;
        EXPECT_EQ(first_difference(thumbnail, phototest::thumbnail_of_slot(slot), c.colours), "") << name;
    }
    const Png sheet = read_png(o.dir + "/album.png");
    ASSERT_TRUE(sheet.ok) << sheet.error;
    // Slot 30 holds the second photo, so it sits in column 1 of the sheet, 136 + 4 pixels from the
    // left.
    EXPECT_EQ(first_difference(sheet, phototest::photo_of_slot(30), c.colours, 1, 136 + 4, 4), "");
    // The sheet's corner is margin and takes colour 0, while (3, 3) is the corner of the first
    // picture's outline, just outside its pixel (4, 4), and takes colour 3.
    EXPECT_EQ(sheet.at(0, 0), c.colours[0]);
    EXPECT_EQ(sheet.at(3, 3), c.colours[3]);
}

INSTANTIATE_TEST_SUITE_P(Palettes, PaletteTable, testing::ValuesIn(palette_cases),
                         [](const testing::TestParamInfo<PaletteCase>& param_info) {
                             return param_info.param.name;
                         });

// The texts miss by one thing each where possible: a colour too few or too many, a trailing comma,
// a digit short, a digit that is not hexadecimal, an empty colour, a doubled hash. The palette
// starts as grey and has to come back as grey, so a parser that stores the first colours before it
// meets the bad one fails.
TEST(PaletteText, RefusesWhatIsNoPalette)
{
    for (const std::string text :
         {"", "red", "ffffff", "ffffff,aaaaaa,555555", "ffffff,aaaaaa,555555,000000,",
          "ffffff,aaaaaa,555555,000000,111111", "fffff,aaaaaa,555555,000000", "ffffff,aaaaaa,555555,00000g",
          "ffffff,,555555,000000", "##ffffff,a,b,c"}) {
        photos::Palette palette = grey;
        std::string error;
        EXPECT_FALSE(photos::parse_palette(text, palette, error)) << text;
        EXPECT_THAT(error, testing::HasSubstr("grey, dmg, or four colours")) << text;
        EXPECT_EQ(palette, grey) << text;
    }
}

// The scale applies to the finished picture, so a photo of 128 x 112 becomes 384 x 336 and the
// sheet's margins and labels grow along with its photos.
TEST_F(Photos, ScaleEnlargesEveryPictureByWholePixels)
{
    Save save;
    save.put(2, 0);
    save.put(5, 1);
    photos::ExportOptions o = options(save);
    o.scale = 3;
    o.thumbnails = true;
    const Outcome r = run_export(o);
    ASSERT_EQ(r.code, 0) << r.err;
    const Png photo = read_png(o.dir + "/photo-02.png");
    ASSERT_TRUE(photo.ok) << photo.error;
    EXPECT_EQ(photo.width, 384u);
    EXPECT_EQ(photo.height, 336u);
    EXPECT_EQ(first_difference(photo, phototest::photo_of_slot(5), grey, 3), "");
    const Png thumbnail = read_png(o.dir + "/photo-01-thumbnail.png");
    ASSERT_TRUE(thumbnail.ok) << thumbnail.error;
    EXPECT_EQ(thumbnail.width, 96u);
    EXPECT_EQ(first_difference(thumbnail, phototest::thumbnail_of_slot(2), grey, 3), "");
    const Png sheet = read_png(o.dir + "/album.png");
    ASSERT_TRUE(sheet.ok) << sheet.error;
    EXPECT_EQ(sheet.width, 2 * 136 * 3u);
    EXPECT_EQ(sheet.height, 130 * 3u);
    // The offsets are in enlarged pixels: the second photo starts at (136 + 4) * 3 = 420 across
    // and 4 * 3 = 12 down.
    EXPECT_EQ(first_difference(sheet, phototest::photo_of_slot(5), grey, 3, (136 + 4) * 3, 4 * 3), "");
    EXPECT_THAT(r.out, testing::HasSubstr("photo-02.png: photo 2 of the album (slot 5), 384 x 336\n"));
}

// A framed photo is 160 x 144: the 128 x 112 photo with 16 pixels of frame on each side. The
// frames chosen are the first, the last, one in between and the pair on either side of the bank
// change, where an error in the address would show.
TEST_F(Photos, FramesSurroundThePhotosTheyWereTakenWith)
{
    Save save;
    save.put(1, 0, 0);
    save.put(2, 1, 5);
    save.put(30, 2, 17);
    save.put(12, 3, 40);  // no such frame
    save.put(20, 4, 8);   // the last of bank 0x34
    save.put(21, 5, 9);   // the first of bank 0x35
    photos::ExportOptions o = options(save);
    test::write_bytes(dir_ / "camera.gb", phototest::camera_rom());
    // The path alone turns the frames on; the test below without it gets plain photos of 128 x
    // 112.
    o.frames = dir_ / "camera.gb";
    const Outcome r = run_export(o);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err,
              "kfl14-photos: slot 12 names frame 40 (its byte 0xF54; the copy at 0xFB0 holds 40), and the "
              "Camera's frames are 0 to 17: its photo is drawn without one\n");
    struct Framed {
        const char* name;
        unsigned slot;
        int frame;  // -1: none
    };
    const photos::Picture blank(160, 144);
    for (const Framed& f : {Framed{"photo-01", 1, 0},
                            {"photo-02", 2, 5},
                            {"photo-03", 30, 17},
                            {"photo-04", 12, -1},
                            {"photo-05", 20, 8},
                            {"photo-06", 21, 9}}) {
        const Png png = read_png(o.dir + "/" + f.name + ".png");
        ASSERT_TRUE(png.ok) << png.error;
        ASSERT_EQ(png.width, 160u);
        ASSERT_EQ(png.height, 144u);
        EXPECT_EQ(first_difference(png, phototest::photo_of_slot(f.slot), grey, 1, 16, 16), "") << f.name;
        // The whole frame as it should look, or colour 0 throughout for a photo without one. Even
        // then the picture keeps the framed size, as the size checks above demand.
        photos::Picture frame(160, 144);
        for (unsigned y = 0; y < 144; ++y)
            for (unsigned x = 0; x < 160; ++x)
                frame.set(x, y,
                          f.frame < 0 ? 0 : phototest::frame_pixel(static_cast<unsigned>(f.frame), x, y));
        // first_difference compares full rectangles and the middle belongs to the photo, so the
        // frame is cut into four strips: two of 160 x 16, and two of 16 x 112 for the rows between
        // them.
        photos::Picture top(160, 16), left(16, 112), right(16, 112), bottom(160, 16);
        for (unsigned y = 0; y < 144; ++y)
            for (unsigned x = 0; x < 160; ++x) {
                if (y < 16) top.set(x, y, frame.at(x, y));
                // Rows 128 to 143 of the frame become rows 0 to 15 of the strip; the right strip
                // shifts its columns by 144 in the same way.
                if (y >= 128) bottom.set(x, y - 128, frame.at(x, y));
                if (y >= 16 && y < 128 && x < 16) left.set(x, y - 16, frame.at(x, y));
                if (y >= 16 && y < 128 && x >= 144) right.set(x - 144, y - 16, frame.at(x, y));
            }
        EXPECT_EQ(first_difference(png, top, grey, 1, 0, 0), "") << f.name << " top";
        EXPECT_EQ(first_difference(png, bottom, grey, 1, 0, 128), "") << f.name << " bottom";
        EXPECT_EQ(first_difference(png, left, grey, 1, 0, 16), "") << f.name << " left";
        EXPECT_EQ(first_difference(png, right, grey, 1, 144, 16), "") << f.name << " right";
    }
    // The sheet holds the framed photos: cells of 168 x 162.
    const Png sheet = read_png(o.dir + "/album.png");
    ASSERT_TRUE(sheet.ok) << sheet.error;
    EXPECT_EQ(sheet.width, 6 * 168u);
    EXPECT_EQ(sheet.height, 162u);
    // Slot 30 is the third picture. Its cell starts at 2 * 168 = 336, and the margin of 4 and the
    // frame's 16 put the photo itself at 356 across and 20 down.
    EXPECT_EQ(first_difference(sheet, phototest::photo_of_slot(30), grey, 1, 2 * 168 + 4 + 16, 4 + 16), "");
    EXPECT_EQ(sheet.at(2 * 168 + 4, 4), grey[phototest::frame_pixel(17, 0, 0)]);
}

// The frame byte at 0xF54 decides; its copy at 0xFB0 only when 0xF54 names
// no frame. --verbose says which was read, and where each photo is.
TEST_F(Photos, TheFrameByteAndItsCopy)
{
    Save save;
    save.put(1, 0);
    save.set_frame_bytes(1, 3, 3);
    save.put(2, 4);
    save.set_frame_bytes(2, 200, 7);
    save.put(3, 9);
    save.set_frame_bytes(3, 5, 11);
    save.put(4, 12);
    save.set_frame_bytes(4, 18, 40);
    save.put(5, 0xFF);
    save.set_frame_bytes(5, 17, 0);
    photos::ExportOptions o = options(save);
    test::write_bytes(dir_ / "camera.gb", phototest::camera_rom());
    o.frames = dir_ / "camera.gb";
    o.verbose = true;
    o.all = true;
    const Outcome r = run_export(o);
    ASSERT_EQ(r.code, 0) << r.err;
    // The whole text is compared, so the order counts too: the messages go photo by photo, and for
    // slot 4 the warning comes before the line that says where the photo is.
    EXPECT_EQ(
        r.err,
        "kfl14-photos: photo 1 is in slot 1, album position 0 in the state vector; its frame is 3, from "
        "the slot's byte 0xF54\n"
        "kfl14-photos: photo 2 is in slot 2, album position 4 in the state vector; its frame is 7, from "
        "the slot's byte 0xFB0 (0xF54 holds 200, which names no frame)\n"
        "kfl14-photos: photo 3 is in slot 3, album position 9 in the state vector; its frame is 5, from "
        "the slot's byte 0xF54\n"
        "kfl14-photos: slot 4 names frame 18 (its byte 0xF54; the copy at 0xFB0 holds 40), and the "
        "Camera's frames are 0 to 17: its photo is drawn without one\n"
        "kfl14-photos: photo 4 is in slot 4, album position 12 in the state vector; neither its byte 0xF54 "
        "(18) nor 0xFB0 (40) names a frame\n"
        "kfl14-photos: the deleted photo in slot 5; its frame is 17, from the slot's byte 0xF54\n");
    for (const auto& [name, frame] : {std::pair{"photo-01", 3},
                                      {"photo-02", 7},
                                      {"photo-03", 5},
                                      {"photo-04", -1},
                                      {"deleted-slot-05", 17}}) {
        const Png png = read_png(o.dir + "/" + name + ".png");
        ASSERT_TRUE(png.ok) << png.error;
        // The top 16 rows are compared, since this test is about which frame was chosen; the other
        // three sides are checked by the test above.
        photos::Picture border(160, 16);
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 160; ++x)
                border.set(x, y, frame < 0 ? 0 : phototest::frame_pixel(static_cast<unsigned>(frame), x, y));
        EXPECT_EQ(first_difference(png, border, grey), "") << name;
    }
}

// The slot does name a frame, 9, but no ROM is given to take it from, so the photo keeps its own
// size and nothing is said about it.
TEST_F(Photos, WithoutFramesNoFrameIsDrawn)
{
    Save save;
    save.put(3, 0, 9);
    const Outcome r = run_export(options(save));
    ASSERT_EQ(r.code, 0) << r.err;
    const Png png = read_png(dir_ / "photos/photo-01.png");
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 128u);
    EXPECT_EQ(first_difference(png, phototest::photo_of_slot(3), grey), "");
}

// A case starts from the options of a good save. Its make function then spoils one thing, either
// by rewriting a file in dir or by pointing an option elsewhere.
struct Refusal {
    const char* name;
    std::string named;  // in the one line on standard error
    // Makes the case in dir; changes the options made for a good save.
    std::function<void(const std::string& dir, photos::ExportOptions&)> make;
};

// Cuts the file options() has already written, or pads it with zeros, so it can only run after
// that call. The bytes that remain stay those of a good save.
void resize_save(const std::string& dir, size_t size)
{
    std::vector<uint8_t> bytes = test::read_bytes(dir + "/camera.sav");
    bytes.resize(size, 0);
    test::write_bytes(dir + "/camera.sav", bytes);
}

// A save holds exactly 128 * 1024 = 131072 bytes, and the cases one byte to either side show that
// the size must match exactly. The ROM cases assign o.frames inside the call that writes the file,
// so the option and the file share one path.
const Refusal refusals[] = {
    {"a_byte_short", "camera.sav holds 131071 bytes: a Pocket Camera save holds 131072",
     [](const std::string& dir, photos::ExportOptions&) { resize_save(dir, 128 * 1024 - 1); }},
    {"a_byte_more", "holds 131073 bytes",
     [](const std::string& dir, photos::ExportOptions&) { resize_save(dir, 128 * 1024 + 1); }},
    {"a_32k_save", "holds 32768 bytes",
     [](const std::string& dir, photos::ExportOptions&) { resize_save(dir, 32 * 1024); }},
    {"empty", "holds 0 bytes", [](const std::string& dir, photos::ExportOptions&) { resize_save(dir, 0); }},
    {"missing", "cannot read",
     [](const std::string& dir, photos::ExportOptions& o) { o.save = dir + "/none.sav"; }},
    {"a_directory", "is a directory",
     [](const std::string& dir, photos::ExportOptions& o) {
         o.save = dir + "/saves";
         std::filesystem::create_directory(o.save);
     }},
    {"a_fifo", "is a FIFO",
     [](const std::string& dir, photos::ExportOptions& o) {
         // Nothing writes to this FIFO, and a plain open for reading would wait for a writer. The
         // kind of file therefore has to be found out before it is opened, or the test would hang
         // instead of failing. The ROM's FIFO below works the same way.
         o.save = dir + "/fifo";
         ::mkfifo(o.save.c_str(), 0600);
     }},
    {"no_magic_in_either_copy", "neither copy of the state vector",
     [](const std::string& dir, photos::ExportOptions&) {
         Save save;
         save.put(1, 0);
         save.damage_first_copy();
         save.damage_second_copy();
         test::write_bytes(dir + "/camera.sav", save.bytes);
     }},
    {"dir_empty", "DIR is empty", [](const std::string&, photos::ExportOptions& o) { o.dir = ""; }},
    {"dir_is_a_file", "exists and is not a directory",
     [](const std::string&, photos::ExportOptions& o) { test::write_text(o.dir, "x"); }},
    {"frames_rom_too_short", "holds 524288 bytes: the Pocket Camera's ROM holds 1048576",
     [](const std::string& dir, photos::ExportOptions& o) {
         std::vector<uint8_t> rom = phototest::camera_rom();
         rom.resize(512 * 1024);
         test::write_bytes(o.frames = dir + "/camera.gb", rom);
     }},
    {"frames_rom_of_another_cartridge", "its cartridge type is 0x03, not 0xFC",
     [](const std::string& dir, photos::ExportOptions& o) {
         std::vector<uint8_t> rom = phototest::camera_rom();
         rom[0x147] = 0x03;
         test::write_bytes(o.frames = dir + "/camera.gb", rom);
     }},
    {"frames_rom_a_fifo", "rom-fifo is a FIFO",
     [](const std::string& dir, photos::ExportOptions& o) {
         o.frames = dir + "/rom-fifo";
         ::mkfifo(o.frames.c_str(), 0600);
     }},
    // A frame the photos do not use is judged all the same.
    {"frame_map_beyond_its_tiles",
     "frame 5 (at 0xD20A8) names tile 96 for column 3, row 0 (map byte 0x603), and a frame holds 96 tiles",
     [](const std::string& dir, photos::ExportOptions& o) {
         std::vector<uint8_t> rom = phototest::camera_rom();
         // A frame's 96 tiles of 16 bytes fill 0x600 bytes and its map follows, so column 3 of row
         // 0 is byte 0x603. Tiles are numbered 0 to 95, which makes 96 the first bad value.
         rom[phototest::frame_at(5) + phototest::map_byte_at(3, 0)] = 96;
         test::write_bytes(o.frames = dir + "/camera.gb", rom);
     }},
    {"frame_map_of_the_second_bank_beyond_its_tiles",
     "frame 12 (at 0xD5398) names tile 255 for column 19, row 15 (map byte 0x687)",
     [](const std::string& dir, photos::ExportOptions& o) {
         std::vector<uint8_t> rom = phototest::camera_rom();
         // Frames lie 0x688 bytes apart and the second bank begins with frame 9 at 0xD4000, so
         // frame 12 is at 0xD4000 + 3 * 0x688 = 0xD5398. Byte 0x687 is the last of its map, so
         // this case also shows that the check reaches the end.
         rom[phototest::frame_at(12) + phototest::map_byte_at(19, 15)] = 255;
         test::write_bytes(o.frames = dir + "/camera.gb", rom);
     }},
    {"frames_rom_of_the_hello_kitty_edition",
     "its title is \"POCKETCAMERA_SN\", the Hello Kitty edition's, whose 25 frames are laid out otherwise",
     [](const std::string& dir, photos::ExportOptions& o) {
         test::write_bytes(o.frames = dir + "/camera.gb", phototest::camera_rom("POCKETCAMERA_SN"));
     }},
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal. Without it a failing case would be printed as raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

class RefusalTable : public Photos, public testing::WithParamInterface<Refusal> {};

// A refusal is exit code 1, a single line on standard error and nothing on standard output, with
// the directory left as it was.
TEST_P(RefusalTable, SaysWhyAndWritesNothing)
{
    Save save;
    save.put(1, 0, 5);
    save.put(2, 1, 5);
    photos::ExportOptions o = options(save);
    GetParam().make(dir_.path(), o);
    // Listed after make(), which may add files of its own, so that only what the run leaves behind
    // counts as a difference. An output directory made too early would show here too.
    const std::set<std::string> before = files_in(dir_.path());
    const Outcome r = run_export(o);
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, testing::StartsWith("kfl14-photos: "));
    // The last newline is taken off before one_line sees the text, so a second line would be
    // noticed.
    EXPECT_TRUE(r.err.back() == '\n' && test::one_line(r.err.substr(0, r.err.size() - 1))) << r.err;
    EXPECT_THAT(r.err, testing::HasSubstr(GetParam().named));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(files_in(dir_.path()), before) << "the run left files behind";
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTable, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& param_info) {
                             return param_info.param.name;
                         });

// Three stages on one directory: a single file in the way, all of a run's files in the way, and a
// directory where a file should go. The stages build on each other's files, so their order
// matters.
TEST_F(Photos, NeverOverwritesWithoutForce)
{
    Save save;
    save.put(1, 0);
    save.put(2, 1);
    save.put(3, 2);
    photos::ExportOptions o = options(save);
    // A file of an earlier run in the way: nothing at all is written.
    std::filesystem::create_directory(o.dir);
    test::write_text(o.dir + "/photo-02.png", "an earlier photo");
    Outcome r = run_export(o);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "kfl14-photos: " + o.dir +
                         "/photo-02.png exists: give --force to replace it, or another DIR\n");
    // photo-01.png comes before the file in the way and still is not there: the run has to look at
    // all its targets before it writes the first.
    EXPECT_EQ(files_in(o.dir), std::set<std::string>{"photo-02.png"});
    EXPECT_EQ(test::read_text(o.dir + "/photo-02.png"), "an earlier photo");

    o.force = true;
    r = run_export(o);
    ASSERT_EQ(r.code, 0) << r.err;
    const Png replaced = read_png(o.dir + "/photo-02.png");
    ASSERT_TRUE(replaced.ok) << replaced.error;
    EXPECT_EQ(first_difference(replaced, phototest::photo_of_slot(2), grey), "");

    // A second run over the first's files.
    o.force = false;
    // Holds contents as well as names, so a file rewritten by the refused run would be noticed.
    // Three photos and the sheet make four files: the message names the first and counts 3 more.
    const std::map<std::string, std::string> written = test::snapshot(o.dir);
    r = run_export(o);
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, testing::HasSubstr("photo-01.png and 3 more of the files exist: give --force"));
    EXPECT_EQ(test::snapshot(o.dir), written);

    // Not even --force replaces what is not a file.
    std::filesystem::remove(o.dir + "/album.png");
    std::filesystem::create_directory(o.dir + "/album.png");
    o.force = true;
    r = run_export(o);
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, testing::HasSubstr("album.png exists and is not a file"));
}

// Neither camera nor camera/2026 exists beforehand, so the run has to make three levels.
TEST_F(Photos, MakesTheDirectoryAndItsParents)
{
    Save save;
    save.put(4, 0);
    const Outcome r = run_export(options(save, "camera/2026/photos"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(files_in(dir_ / "camera/2026/photos"), (std::set<std::string>{"album.png", "photo-01.png"}));
}

// An album without photos is no error: the code is 0, with a notice on standard error. The
// directory is not made either, until --all gives the run a photo to write.
TEST_F(Photos, AnEmptyAlbumWritesNothing)
{
    Save save;
    save.put(6, 0xFF);
    photos::ExportOptions o = options(save);
    Outcome r = run_export(o);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err,
              "kfl14-photos: " + o.save + " lists no photo (--all adds the deleted ones): nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(o.dir));
    o.all = true;
    r = run_export(o);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(files_in(o.dir), (std::set<std::string>{"album.png", "deleted-slot-06.png"}));
}

// A run that cannot write a whole file leaves neither it nor its temporary
// file: here the file-size limit cuts the third file short.
TEST_F(Photos, AFailedWriteLeavesNoPartialFile)
{
    Save save;
    // Slots 1 to 3 get places 0 to 2, so the run writes three photos and then the sheet, its
    // fourth file and the one that meets the limit.
    for (unsigned slot = 1; slot <= 3; ++slot) save.put(slot, static_cast<uint8_t>(slot - 1));
    photos::ExportOptions o = options(save);
    std::filesystem::create_directory(o.dir);
    // A photo of known pixels takes some 4 KB, the sheet of three three
    // times that: the limit lets the photos through, but not the sheet.
    const int code = test::run_in_child([&] {
        // By default SIGXFSZ ends the process at the limit. Ignored, it lets the write fail with
        // an error instead, which is the path this test is after.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit of 8192 bytes applies to each file by itself, not to their sum, so three
        // photos of some 4 KB pass one after another.
        const struct rlimit limit = {8 * 1024, 8 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::FILE* sink = std::fopen("/dev/null", "w");
        return photos::export_photos(o, sink, sink);
    });
    EXPECT_EQ(code, 1);
    const std::set<std::string> left = files_in(o.dir);
    EXPECT_EQ(left, (std::set<std::string>{"photo-01.png", "photo-02.png", "photo-03.png"}));
    // The files written before the failure stay, and each is decoded in full to show that it was
    // finished.
    for (const std::string& name : left) {
        EXPECT_THAT(name, testing::Not(testing::StartsWith(".kfl14-photos-"))) << "a temporary file is left";
        const Png png = read_png(o.dir + "/" + name);
        EXPECT_TRUE(png.ok) << name << " is not whole: " << png.error;
    }
}

}  // namespace
