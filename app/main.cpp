#include <cstdio>

#include "app/app.h"

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "quorvane: %s\n%s", error.c_str(), UsageText());
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (options.listModes) {
        std::fputs(ModeList().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("quorvane 0.1");
        return 0;
    }
    return RunProgram(options);
}
