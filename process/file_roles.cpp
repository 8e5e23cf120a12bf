/*
 * Collects the paths a run names, each with its role, in one process-wide list, and then compares
 * them pairwise for two roles that land on one file. The roles must be added before
 * file_roles_apart, which empties the list as it takes it. Paths are resolved only in that check,
 * so the answer reflects the file system at that moment.
 */
#include "process/file_roles.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Role {
    std::string role;
    std::string path;
};

std::vector<Role>& roles()
{
    static std::vector<Role> list;
    return list;
}

// Where a file is or will be: its device and inode when it exists, else
// the real path of its folder and its own name.
struct Place {
    bool exists = false;
    bool shared = false;  // a character device: any number of roles
    dev_t dev = 0;
    ino_t ino = 0;
    std::string to_be;
};

Place place_of(const std::string& path)
{
    Place place;
    struct stat st {};
    // stat follows symbolic links, so a link and the file it leads to give the same device and
    // inode.
    if (::stat(path.c_str(), &st) == 0) {
        place.exists = true;
        place.shared = S_ISCHR(st.st_mode);
        place.dev = st.st_dev;
        place.ino = st.st_ino;
        return place;
    }
    // "out/a.gb" splits into "out" and "a.gb", "/a.gb" into "/" and "a.gb", and a bare "a.gb" gets
    // the folder ".".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char real[PATH_MAX];
    // Only the folder is resolved, since the file itself was not found; a folder that realpath
    // cannot resolve is compared as it was spelled.
    place.to_be = (::realpath(folder.c_str(), real) != nullptr ? std::string(real) : folder) + "/" + name;
    return place;
}

bool same_place(const Place& a, const Place& b)
{
    if (a.exists != b.exists) return false;
    // Testing a alone for shared is enough: an equal device and inode means b is the same
    // character device.
    if (a.exists) return !a.shared && a.dev == b.dev && a.ino == b.ino;
    return a.to_be == b.to_be;
}

bool is_dat(const Role& r) { return r.role.rfind("a DAT", 0) == 0; }

}  // namespace

void file_role(const char* role, const char* path)
{
    if (path == nullptr || *path == '\0') return;
    roles().push_back({role, path});
}

void file_roles_of_environment()
{
    // Unset and empty alike name no file.
    file_role("the trace (KFL14_TRACE)", std::getenv("KFL14_TRACE"));
    file_role("the counters file (KFL14_SIM_COUNTERS)", std::getenv("KFL14_SIM_COUNTERS"));
    if (const char* listed = std::getenv("KFL14_DAT")) {
        const std::string list = listed;
        // For "a::b" the pieces are "a", "" and "b"; file_role drops the empty one, and from = 5
        // then exceeds the size 4 and ends the loop.
        for (size_t from = 0; from <= list.size();) {
            size_t to = list.find(':', from);
            if (to == std::string::npos) to = list.size();
            file_role("a DAT (KFL14_DAT)", list.substr(from, to - from).c_str());
            from = to + 1;
        }
    }
}

bool file_roles_apart()
{
    std::vector<Role> list;
    list.swap(roles());
    std::vector<Place> places;
    places.reserve(list.size());
    for (const Role& r : list) places.push_back(place_of(r.path));
    for (size_t a = 0; a < list.size(); a++) {
        for (size_t b = a + 1; b < list.size(); b++) {
            if (is_dat(list[a]) && is_dat(list[b])) continue;
            if (!same_place(places[a], places[b])) continue;
            // Output still buffered for stdout goes out ahead of the message on stderr.
            std::fflush(stdout);
            if (list[a].path == list[b].path)
                std::fprintf(stderr, "kfl14: %s is named both as %s and as %s", list[a].path.c_str(),
                             list[a].role.c_str(), list[b].role.c_str());
            else
                std::fprintf(stderr, "kfl14: %s and %s are one file, named as %s and as %s",
                             list[a].path.c_str(), list[b].path.c_str(), list[a].role.c_str(),
                             list[b].role.c_str());
            std::fprintf(stderr, ": writing one would destroy the other; name a different file for each\n");
            return false;
        }
    }
    return true;
}
