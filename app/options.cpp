#include "app/options.h"

#include "app/parse.h"

#include <cerrno>
#include <cstdlib>

bool ParseLong(const std::string& text, long min, long max, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || v < min || v > max) return false;
    value = v;
    return true;
}

const char* UsageText() {
    return "usage: quorvane [options] [OBJECT_FILE]\n"
           "  OBJECT_FILE      read instead of asking with the open-file dialog\n"
           "  --screen WxH     screen size the layout is derived from (default: the display's;\n"
           "                   headless 1920x1080)\n"
           "  --headless       no window\n"
           "  --mode N         start with \"dr. model\" at option N (default 15)\n"
           "  --frames N       end through the normal exit path after N passes\n"
           "  --events FILE    scripted input\n"
           "  --answer PATH    answer the next open-file dialog with PATH (repeatable)\n"
           "  --seed N         deterministic time-stamp counter from N\n"
           "  --screenshot P   write the whole client area as PNG when the program ends\n"
           "  --info           load, rebuild, print \"vertices V faces F edges E\" and exit\n"
           "  --bench          time the frames (with --frames K) and print the median\n"
           "  --list-modes     print \"N name\" for every shading mode and exit\n"
           "  --help, --version\n";
}

std::string ModeList() {
    std::string list;
    for (int m = 0; m < RenderModeCount; ++m) {
        std::string name = ModeTable[m].name;
        name.erase(name.find_last_not_of(' ') + 1);
        list += std::to_string(m) + " " + name + "\n";
    }
    return list;
}

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--info") {
            o.info = true;
        } else if (a == "--bench") {
            o.bench = true;
        } else if (a == "--list-modes") {
            o.listModes = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--screen") {
            if (!value(v)) return false;
            size_t x = v.find('x');
            long w = 0, h = 0;
            if (x == std::string::npos || !ParseLong(v.substr(0, x), 640, 16384, w) ||
                !ParseLong(v.substr(x + 1), 520, 16384, h)) {
                error = "--screen wants WxH, at least 640x520";
                return false;
            }
            o.screenWidth = static_cast<int>(w);
            o.screenHeight = static_cast<int>(h);
        } else if (a == "--mode") {
            long m = 0;
            if (!value(v) || !ParseLong(v, 0, RenderModeCount - 1, m)) {
                error = "--mode wants a number from 0 to 17";
                return false;
            }
            o.mode = static_cast<int>(m);
        } else if (a == "--frames") {
            long n = 0;
            if (!value(v) || !ParseLong(v, 0, 1000000000L, n)) {
                error = "--frames wants a number of passes";
                return false;
            }
            o.frames = n;
        } else if (a == "--events") {
            if (!value(o.eventsFile)) return false;
        } else if (a == "--answer") {
            if (!value(v)) return false;
            o.answers.push_back(v);
        } else if (a == "--seed") {
            if (!value(v)) return false;
            char* end = nullptr;
            errno = 0;
            o.seed = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || errno || *end) {
                error = "--seed wants a number";
                return false;
            }
            o.seeded = true;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (a.size() > 1 && a[0] == '-' ) {
            error = "unknown option " + a;
            return false;
        } else if (o.objectFile.empty()) {
            o.objectFile = a;
        } else {
            error = "only one object file can be given";
            return false;
        }
    }
    return true;
}
