/*
 * Carries out one export from option checks to written PNG files. A Run reads and checks the
 * inputs, turns the save into an album, and builds the whole list of output pictures in memory;
 * only then does it look at the target folder, create it and write. That order lets a bad input or
 * a file in the way stop the run before the disk is touched. The steps share their state through
 * members: the inputs feed plan, plan fills outputs_, and the target check and the write loop both
 * walk that list. Helpers report a failure themselves and hand back false, which run turns into
 * exit code 1.
 */
#include "photos/export.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "gb/header.h"
#include "photos/camera_save.h"
#include "photos/frames.h"
#include "photos/input_file.h"
#include "photos/png_file.h"
#include "photos/sheet.h"

namespace photos {

namespace {

// The largest ROM read for its frames: the Camera's is 1 MB.
constexpr uint64_t largest_rom = 8 * 1024 * 1024;

// One file to be written, held in memory at its original size; scaling waits until the write.
struct Output {
    std::string name;  // in DIR
    Picture picture;
    std::string what;  // for the line that reports it written
};

// Pads to at least two digits so that file names sort in album order: 7 gives 07, and 30 stays 30.
std::string two_digits(unsigned n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u", n);
    return text;
}

// Leaves out a leading "./" for the current folder and does not double a closing slash. The call
// to back() needs a dir that is not empty, which run checks first.
std::string in_dir(const std::string& dir, const std::string& name)
{
    if (dir == ".") return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string hex_byte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Serves a single run: outputs_ is only ever added to, so a second call of run on the same object
// would list the files twice.
class Run {
public:
    Run(const ExportOptions& options, std::FILE* out, std::FILE* err) : o_(options), out_(out), err_(err) {}

    // Returns the process exit code. Failures after the first write leave the pictures already
    // written in place.
    int run()
    {
        if (o_.dir.empty()) return fail("DIR is empty: name a folder, or leave DIR out for the current one");
        // Checked again here although the command line has its own range check, so that other
        // callers of export_photos are held to it too.
        if (o_.scale < 1 || o_.scale > largest_scale)
            return fail("--scale " + std::to_string(o_.scale) + ": give 1 to " +
                        std::to_string(largest_scale));
        if (!read_save() || !read_rom()) return 1;
        Album album;
        if (!read_album(save_, album, error_)) return fail(o_.save + ": " + error_);
        for (const std::string& note : album.notes) say(o_.save + ": " + note);

        std::vector<AlbumPhoto> shown = album.listed;
        // Deleted photos go after the listed ones, which puts them last in both the write order
        // and the sheet.
        if (o_.all) shown.insert(shown.end(), album.deleted.begin(), album.deleted.end());
        // An empty album is no failure: the exit code is 0 and not even the folder is made. The
        // hint about --all appears only when that option is off and would find something.
        if (shown.empty()) {
            say(o_.save + " lists no photo" +
                (o_.all || album.deleted.empty() ? std::string() : " (--all adds the deleted ones)") +
                ": nothing written");
            return 0;
        }

        // The order matters: check_targets walks the list that plan fills, and make_dir comes last
        // so that a refused run leaves no new folder behind.
        if (!plan(shown) || !check_targets() || !make_dir()) return 1;
        for (const Output& output : outputs_) {
            const std::string path = in_dir(o_.dir, output.name);
            const Picture picture = o_.scale == 1 ? output.picture : scaled(output.picture, o_.scale);
            // The force option is passed on as well, since a file may appear between check_targets
            // and this write.
            if (!write_png(path, picture, o_.palette, o_.force, error_)) return fail(error_);
            std::fprintf(out_, "wrote %s: %s, %u x %u\n", path.c_str(), output.what.c_str(), picture.width,
                         picture.height);
            // Flushing after each line brings out an error such as a full disk or a closed pipe at
            // the file it concerns, instead of losing it in the buffer.
            if (std::fflush(out_) != 0)
                return fail("wrote " + path +
                            ", but cannot report it on standard output: " + std::strerror(errno));
        }
        return 0;
    }

private:
    // The files of the run, in the order they are written: each photo (and
    // its thumbnail), then the sheet.
    bool plan(const std::vector<AlbumPhoto>& shown)
    {
        std::vector<SheetEntry> sheet;
        for (const AlbumPhoto& photo : shown) {
            Picture picture;
            if (!photo_picture(photo, picture)) return false;
            if (o_.verbose) describe(photo);
            // Listed photos are named by album number and deleted ones by slot, as the latter all
            // have number 0. Numbers and slots are each unique within a run, so no two outputs
            // share a name.
            const std::string base = photo.number != 0 ? "photo-" + two_digits(photo.number)
                                                       : "deleted-slot-" + two_digits(photo.slot);
            const std::string named = photo.number != 0
                                          ? "photo " + std::to_string(photo.number) + " of the album (slot " +
                                                std::to_string(photo.slot) + ")"
                                          : "the deleted photo in slot " + std::to_string(photo.slot);
            // The label gives the slot too: the number is the Camera's, not
            // the slot's.
            sheet.push_back({.picture = picture,
                             .label = photo.number != 0 ? std::to_string(photo.number) + " SLOT " +
                                                              std::to_string(photo.slot)
                                                        : "SLOT " + std::to_string(photo.slot) + " DEL"});
            // The picture may be moved away only now, after the sheet entry has taken its copy.
            outputs_.push_back({.name = base + ".png", .picture = std::move(picture), .what = named});
            if (o_.thumbnails)
                outputs_.push_back({.name = base + "-thumbnail.png",
                                    .picture = thumbnail_in_slot(save_, photo.slot),
                                    .what = "the thumbnail of " + named});
        }
        // What the sheet shows: the album's photos, and with --all the
        // deleted ones, counted apart.
        size_t kept = 0;
        for (const AlbumPhoto& photo : shown)
            if (photo.number != 0) ++kept;
        // Number 0 marks a deleted photo, so whatever was not counted as kept is deleted. With 12
        // kept and 1 deleted the text reads "12 photos and 1 deleted one".
        const size_t deleted = shown.size() - kept;
        std::string what = "the album sheet of " + std::to_string(kept) + (kept == 1 ? " photo" : " photos");
        if (deleted != 0)
            what += " and " + std::to_string(deleted) + (deleted == 1 ? " deleted one" : " deleted ones");
        outputs_.push_back({.name = "album.png", .picture = album_sheet(sheet), .what = std::move(what)});
        return true;
    }

    // Returns the exit code 1, so that run can report and leave in one statement.
    int fail(const std::string& message)
    {
        say(message);
        return 1;
    }

    // The counterpart of fail for the steps that return bool. Being false, it also works as the
    // right side of an "or" whose left side is the attempt itself.
    bool refuse(const std::string& message)
    {
        say(message);
        return false;
    }

    void say(const std::string& message) { std::fprintf(err_, "kfl14-photos: %s\n", message.c_str()); }

    bool read_save()
    {
        // The size is judged before the contents are read, so a wrong file is turned down without
        // loading it. The exact match is what lets the slot and vector offsets be used later
        // without bounds checks.
        uint64_t size = 0;
        if (!regular_file_size(o_.save, size, error_)) return refuse(error_ + " (the save kfl14 -bsc wrote)");
        if (size != save_size)
            return refuse(o_.save + " holds " + std::to_string(size) +
                          " bytes: a Pocket Camera save holds 131072 (128 KB, as kfl14 -bsc saves it)");
        return read_regular_file(o_.save, size, save_, error_) || refuse(error_);
    }

    bool read_rom()
    {
        // Without --frames there is nothing to read, and frames_ stays empty; photo_picture tests
        // the same option before it indexes that vector.
        if (o_.frames.empty()) return true;
        const std::string& rom = o_.frames;
        uint64_t size = 0;
        if (!regular_file_size(rom, size, error_))
            return refuse("--frames " + error_ + " (the Camera's ROM, as kfl14 -b backs it up)");
        // The lower bound is the end of the last frame, 0xD7AC8, not the full 1 MB. It also puts
        // the header byte read below within range.
        if (size < frames_end || size > largest_rom)
            return refuse("--frames " + rom + " holds " + std::to_string(size) +
                          " bytes: the Pocket Camera's ROM holds 1048576 (1 MB, as kfl14 -b backs it up)");
        if (!read_regular_file(rom, size, rom_, error_)) return refuse("--frames " + error_);
        if (rom_[gb::cart_type_at] != camera_cart_type)
            return refuse("--frames " + rom + " is not the Pocket Camera's ROM: its cartridge type is " +
                          hex_byte(rom_[gb::cart_type_at]) + ", not " + hex_byte(camera_cart_type));
        return read_frames(rom_, frames_, error_) || refuse("--frames " + rom + ": " + error_);
    }

    // The --verbose line of a photo: where it is, and its frame.
    void describe(const AlbumPhoto& photo)
    {
        std::string line = photo.number != 0 ? "photo " + std::to_string(photo.number) + " is in slot " +
                                                   std::to_string(photo.slot) + ", album position " +
                                                   std::to_string(photo.position) + " in the state vector"
                                             : "the deleted photo in slot " + std::to_string(photo.slot);
        // The frame bytes come from the save alone, so this line can be given even when no ROM was
        // named.
        const FrameChoice frame = frame_of_slot(save_, photo.slot);
        if (frame.found && frame.offset == frame_number_offset)
            line += "; its frame is " + std::to_string(frame.number) + ", from the slot's byte 0xF54";
        else if (frame.found)
            line += "; its frame is " + std::to_string(frame.number) +
                    ", from the slot's byte 0xFB0 (0xF54 holds " + std::to_string(frame.first) +
                    ", which names no frame)";
        else
            line += "; neither its byte 0xF54 (" + std::to_string(frame.first) + ") nor 0xFB0 (" +
                    std::to_string(frame.copy) + ") names a frame";
        say(line);
    }

    // The photo of a slot, inside its frame when the frames are drawn.
    bool photo_picture(const AlbumPhoto& photo, Picture& picture)
    {
        picture = photo_in_slot(save_, photo.slot);
        if (o_.frames.empty()) return true;
        const FrameChoice frame = frame_of_slot(save_, photo.slot);
        // A slot without a valid frame number is reported but does not stop the run. Its photo is
        // still placed on a 160 x 144 picture, so it comes out the same size as the framed ones.
        if (!frame.found) {
            say("slot " + std::to_string(photo.slot) + " names frame " + std::to_string(frame.first) +
                " (its byte 0xF54; the copy at 0xFB0 holds " + std::to_string(frame.copy) +
                "), and the Camera's frames are 0 to 17: its photo is drawn without one");
            picture = framed(picture, Picture(screen_width, screen_height));
            return true;
        }
        // A found number is 0 to 17 and read_frames delivers 18 pictures, so the index is in
        // range.
        picture = framed(picture, frames_[frame.number]);
        return true;
    }

    // Before anything is written: no file in the way, unless --force
    // replaces it, and nothing but files.
    bool check_targets()
    {
        // stat follows links, so a link to a directory is accepted as DIR. A DIR that cannot be
        // looked up is left for make_dir to create or report.
        struct stat st;
        if (::stat(o_.dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return refuse(o_.dir + " exists and is not a directory: give a directory for the photos");
        size_t existing = 0;
        std::string first;
        for (const Output& output : outputs_) {
            const std::string path = in_dir(o_.dir, output.name);
            // lstat looks at the name itself: a symbolic link in a target's place counts as
            // something other than a file, even when it points to one.
            if (::lstat(path.c_str(), &st) != 0) continue;
            // This refusal stands inside the loop and ignores --force, which replaces regular
            // files only.
            if (!S_ISREG(st.st_mode))
                return refuse(path + " exists and is not a file: move it away, or give another DIR");
            // Keeps the first name and counts the rest for a single message: three existing files
            // give the first name "and 2 more of the files exist".
            if (existing++ == 0) first = path;
        }
        if (existing != 0 && !o_.force)
            return refuse(
                first +
                (existing == 1 ? " exists"
                               : " and " + std::to_string(existing - 1) + " more of the files exist") +
                ": give --force to replace " + (existing == 1 ? "it" : "them") + ", or another DIR");
        return true;
    }

    bool make_dir()
    {
        std::error_code ec;
        // Missing parent folders are made too, and a directory that is already there is no error.
        // The error_code form reports failure through ec instead of throwing.
        std::filesystem::create_directories(o_.dir, ec);
        if (ec) return refuse("cannot make the directory " + o_.dir + ": " + ec.message());
        return true;
    }

    // Held by reference, so the caller's options must outlive the Run.
    const ExportOptions& o_;
    std::FILE* out_;
    std::FILE* err_;
    // Scratch text shared by the calls that can fail; it is meaningful only right after one of
    // them returned false.
    std::string error_;
    std::vector<uint8_t> save_;
    std::vector<uint8_t> rom_;
    std::vector<Picture> frames_;  // the ROM's 18, when --frames gives it
    std::vector<Output> outputs_;
};

}  // namespace

// The Run is a temporary that lasts until run returns, so its buffers are freed before the caller
// gets the exit code.
int export_photos(const ExportOptions& options, std::FILE* out, std::FILE* err)
{
    return Run(options, out, err).run();
}

}  // namespace photos
