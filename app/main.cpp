#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/app.h"
#include "app/help.h"
#include "formats/library.h"
#include "raster/simd.h"

namespace {

// The rest of the program is built for SSE4.1, so without it the first
// vector instruction would kill the process. This file and the processor
// check are built without it, and the check runs before every other
// constructor of the program.
__attribute__((constructor(101))) void RequireBaseline() {
    if (SpanPathAvailable(SpanPath::Sse41)) return;
    std::fputs("This program needs a processor with SSE4.1.\n", stderr);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Options options;
        std::string error;
        if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
            std::fprintf(stderr, "quorvane: %s\nTry 'quorvane --help'.\n", error.c_str());
            return 2;
        }
        if (options.help) {
            std::fputs(HelpText().c_str(), stdout);
            return 0;
        }
        if (options.listModes) {
            std::fputs(ModeList().c_str(), stdout);
            return 0;
        }
        if (options.version) {
            std::puts("quorvane 0.1");
            std::puts(LibraryFormatsNote().c_str());
            return 0;
        }
        return RunProgram(options);
    } catch (const std::bad_alloc&) {
        // Before or after the program proper, which catches its own.
        std::fputs("quorvane: Startup failed.\n", stderr);
        return 1;
    }
}
