// The dimensions of the end-to-end and fault-matrix tables: the way a run
// reaches the simulated bench's ports (straight, or through the real ppdev
// or raw I/O code over the kernel's models) and the chip of the bench's
// ports.
#pragma once

#include <string>
#include <vector>

namespace e2e {

enum class Path { direct, ppdev, raw };

inline const std::vector<Path> every_path = {Path::direct, Path::ppdev, Path::raw};
inline const std::vector<std::string> every_chip = {"spp", "epp", "ecp-epp"};
inline const std::vector<std::string> epp_chips = {"epp", "ecp-epp"};

inline std::string path_name(Path path)
{
    switch (path) {
    case Path::direct: return "direct";
    case Path::ppdev: return "ppdev";
    case Path::raw: return "raw";
    }
    return "";
}

// What the run's environment adds for the path.
inline std::vector<std::string> path_env(Path path)
{
    if (path == Path::direct) return {};
    return {"KFL14_IO=" + path_name(path)};
}

// "kfl14-sim new" options for the chip.
inline std::vector<std::string> chip_options(const std::string& chip) { return {"--port-chip", chip}; }

// A chip without EPP hardware finds the card in SPP mode, on every path.
inline std::string on_chip(std::string text, const std::string& chip)
{
    if (chip != "spp") return text;
    const std::string both = "(EPP and SPP)";
    for (size_t at; (at = text.find(both)) != std::string::npos;) text.replace(at, both.size(), "(SPP)");
    return text;
}

// A test name's suffix: "_ppdev_ecp_epp".
inline std::string dims_name(Path path, const std::string& chip)
{
    std::string name = "_" + path_name(path) + "_" + chip;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

}  // namespace e2e
