// kfl14-photos: the photos of a Pocket Camera save (kfl14 -bsc) as PNG
// files, with a sheet of the whole album.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "photos/export.h"
#include "photos/png_file.h"
#include "process/signals.h"

namespace {

// Builds the list from the palette table, so a palette added there shows up in the help by itself.
// The default named at the end is fixed text and has to be kept in step with the one main sets.
std::string palette_help()
{
    std::string text = "colours of the four shades: ";
    for (const photos::NamedPalette& named : photos::named_palettes())
        text += std::string(named.name) + " (" + named.description + "), ";
    return text +
           "or four hexadecimal RGB colours from the lightest, such as e0f8d0,88c070,346856,081820 "
           "(default: grey)";
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{
        "kfl14-photos: writes the photos of a Pocket Camera save (kfl14 -bsc) as PNG files, one per "
        "photo, numbered as the Camera numbers its album, and album.png, a sheet of them all",
        "kfl14-photos"};
    app.set_version_flag("--version", "kfl14-photos " KFL14_VERSION);

    photos::ExportOptions options;
    std::string palette = "grey";
    app.add_option("SAVE", options.save, "the Camera's 128 KB save, as kfl14 -bsc wrote it")->required();
    app.add_option("DIR", options.dir,
                   "folder for the PNG files, made when missing (default: the current one)");
    app.add_option("--palette", palette, palette_help());
    app.add_option("--scale", options.scale, "enlarge every picture N times (1 to 8, default 1)")
        ->type_name("N")
        ->check(CLI::Range(1u, photos::largest_scale));
    app.add_flag("--all", options.all,
                 "also the deleted photos that the slots still hold, as deleted-slot-NN.png");
    app.add_flag("--thumbnails", options.thumbnails,
                 "also each photo's 32 x 32 thumbnail, as ...-thumbnail.png");
    app.add_option("--frames", options.frames,
                   "the Camera's ROM (kfl14 -b): each photo is drawn inside the frame it was taken with")
        ->type_name("CAMERA.gb");
    app.add_flag("--force", options.force, "replace files that exist");
    app.add_flag("--verbose", options.verbose,
                 "a line on standard error for each photo: its slot, its place in the state vector, and "
                 "the byte its frame was read from");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version end the run with 0; every usage error with 2,
        // after one line that says which program speaks.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "kfl14-photos: %s; kfl14-photos --help shows the options\n", e.what());
        return 2;
    }
    std::string error;
    if (!photos::parse_palette(palette, options.palette, error)) {
        std::fprintf(stderr, "kfl14-photos: %s\n", error.c_str());
        return 2;
    }
    // The stop signals as kfl14 takes them: recorded, and acted on at the
    // next poll point with exit status 128 + the signal's number, the
    // temporary file of a picture being written removed.
    set_up_signals();
    process_on_signal(photos::drop_temporary_file);
    return photos::export_photos(options, stdout, stderr);
}
