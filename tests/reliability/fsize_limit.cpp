// fsize_limit BYTES PROGRAM [ARGS...]: runs PROGRAM with its file-size
// limit (RLIMIT_FSIZE) set to BYTES, as a disk that fills up at that size
// would leave it: a write that reaches the limit is cut short there, and
// the next one fails. Exits 126 when the limit cannot be set, 127 when
// PROGRAM cannot be started.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fsize_limit BYTES PROGRAM [ARGS...]\n");
        return 126;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long bytes = std::strtoull(argv[1], &end, 0);
    if (errno != 0 || end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "fsize_limit: %s is not a number of bytes\n", argv[1]);
        return 126;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::fprintf(stderr, "fsize_limit: getrlimit: %s\n", std::strerror(errno));
        return 126;
    }
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::fprintf(stderr, "fsize_limit: setrlimit: %s\n", std::strerror(errno));
        return 126;
    }
    execv(argv[2], argv + 2);
    std::fprintf(stderr, "fsize_limit: cannot run %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
