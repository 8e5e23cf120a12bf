#include "tests/dump/dat_fixture.h"

#include <zip.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace test {

// Empty when the archive cannot be made: the case using it then fails on
// the bytes it finds.
std::string zipped(const std::string& member, const std::string& data)
{
    TempDir dir;
    const std::string path = dir / "archive.zip";
    int problem = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &problem);
    if (archive == nullptr) return "";
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (source == nullptr || zip_file_add(archive, member.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return "";
    }
    if (zip_close(archive) != 0) return "";
    return read_text(path);
}

}  // namespace test
