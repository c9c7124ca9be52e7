#include <cstdio>
#include <new>

#include "app/app.h"
#include "app/help.h"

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
        if (options.version) {
            std::puts("quorvane 0.1");
            return 0;
        }
        return RunProgram(options);
    } catch (const std::bad_alloc&) {
        // Before or after the program proper, which catches its own.
        std::fputs("quorvane: Startup failed.\n", stderr);
        return 1;
    }
}
