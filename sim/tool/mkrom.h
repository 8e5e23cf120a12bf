// `kfl14-sim mkrom`: Game Boy test images.
#pragma once

#include <string>

namespace simtool {

struct MkromOptions {
    std::string file;
    std::string size;
    std::string type;       // a code, or a mapper name; empty: from the size
    std::string ram = "0";  // a RAM size code, or a size
    std::string title = "KFL14 TEST";
    std::string seed = "0";
    bool force = false;
};

// The help texts of the options.
std::string mkrom_size_help();
std::string mkrom_type_help();
std::string mkrom_ram_help();

// Writes the image and prints its one-line summary. Returns the exit code:
// 0, or 1 after one line on standard error.
int run_mkrom(const MkromOptions& options);

}  // namespace simtool
