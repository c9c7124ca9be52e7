// The import helper: one mesh file through the Open Asset Import Library,
// in a process of its own, the answer on standard output. The program
// starts it with limits already in force. With --serve it is a fork server
// for soak runs (tools/fence_soak): a limited child per file it is sent, or
// one persistent child for many.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/library.h"
#include "formats/library_serve.h"

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--serve") == 0) {
        ImportLimits limits;
        limits.memoryMegabytes = std::strtoull(argv[2], nullptr, 10);
        limits.seconds = std::strtod(argv[3], nullptr);
        if (limits.memoryMegabytes == 0 || !(limits.seconds > 0)) return 2;
        const bool persistent = argc == 5 && std::strcmp(argv[4], "persistent") == 0;
        if (argc == 5 && !persistent && std::strcmp(argv[4], "fork") != 0) return 2;
        return ServeLibraryImports(limits, persistent);
    }
    if (argc != 2) {
        std::fputs("usage: quorvane-import FILE (started by quorvane; not for direct use)\n", stderr);
        return 2;
    }
    return RunLibraryChild(argv[1], true);
}
