// Writes the man page from the program's own help text: make_manpage OUT.
#include <cstdio>

#include "app/help.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_manpage OUT\n", stderr);
        return 2;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) return 1;
    const std::string page = ManPage();
    const bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
