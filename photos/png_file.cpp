#include "photos/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fileio/replacement.h"
#include "platform/poll.h"

namespace photos {

namespace {

// The temporary file being written, for the stop path; held is false when
// none. A stop signal is only recorded when it comes; the stop path runs at
// a poll point, and there is none between making the file and recording
// its name here, nor between dropping it and forgetting the name.
char temporary_name[4096];
bool temporary_held = false;

std::string folder_of(const std::string& path)
{
    // "a/b.png" gives "a", "b.png" gives "." and "/b.png" gives "/".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string system_error(int code) { return std::strerror(code); }

bool encode(std::FILE* file, const Picture& picture, const Palette& palette, std::string& error)
{
    png_image image;
    // libpng requires the structure to be zeroed before its version and the other fields are set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(palette.size());
    uint8_t colormap[3 * 4];
    for (size_t n = 0; n < palette.size(); ++n) {
        colormap[3 * n] = palette[n].red;
        colormap[3 * n + 1] = palette[n].green;
        colormap[3 * n + 2] = palette[n].blue;
    }
    // The pixels serve directly as indices into the colormap, so each must be below 4. The row
    // stride of 0 tells libpng that the rows follow each other without padding, as Picture stores
    // them.
    if (png_image_write_to_stdio(&image, file, 0, picture.pixels.data(), 0, colormap) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace

bool write_png(const std::string& path, const Picture& picture, const Palette& palette, bool replace,
               std::string& error)
{
    // A stop that came since the last picture ends the run before this one.
    platform_poll();
    std::string temporary = folder_of(path) + "/.kfl14-photos-XXXXXX";
    if (temporary.size() >= sizeof temporary_name) {
        error = "cannot write " + path + ": its folder's name is too long";
        return false;
    }
    const int fd = fileio::make_temporary(temporary);
    if (fd < 0) {
        error = "cannot write in " + folder_of(path) + ": " + system_error(errno);
        return false;
    }
    std::memcpy(temporary_name, temporary.c_str(), temporary.size() + 1);
    temporary_held = true;
    ::fchmod(fd, 0666 & ~fileio::current_umask());

    std::string fault;
    std::FILE* file = ::fdopen(fd, "wb");
    bool written = file != nullptr;
    if (!file) {
        fault = system_error(errno);
        ::close(fd);
    } else {
        written = encode(file, picture, palette, fault);
        if (written && (std::fflush(file) != 0 || ::fsync(fd) != 0)) {
            fault = system_error(errno);
            written = false;
        }
        if (std::fclose(file) != 0 && written) {
            fault = system_error(errno);
            written = false;
        }
    }
    if (written && !fileio::put_in_place(temporary, path, replace)) {
        const int code = errno;
        fault = code == EEXIST ? "it appeared while the picture was written; give --force to replace it"
                               : system_error(code);
        written = false;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        error = "cannot write " + path + ": " + fault;
    }
    temporary_held = false;
    // A stop that came while the picture was written ends the run now,
    // with the picture whole under its name or not there at all.
    platform_poll();
    return written;
}

void drop_temporary_file()
{
    if (temporary_held) ::unlink(temporary_name);
    temporary_held = false;
}

}  // namespace photos
