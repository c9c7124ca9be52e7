// The import helper: one mesh file through the Open Asset Import Library,
// in a process of its own, the answer on standard output. The program
// starts it with limits already in force.
#include <cstdio>

#include "formats/library.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: quorvane-import FILE (started by quorvane; not for direct use)\n", stderr);
        return 2;
    }
    return RunLibraryChild(argv[1]);
}
