/*
 * Turns the argument list into an Options value or one error message. ParseOptions walks the
 * arguments once, splits an option into its name and an inline value if there is one, and uses
 * small local helpers to fetch values, set flags and report failures. Ranges are checked where a
 * value is read; what options ask of one another waits for CheckCombination after the last
 * argument, so their order does not matter there. A failure can leave the options partly filled,
 * so they are meant for use only after true.
 */
#include "app/options.h"

#include "app/parse.h"
#include "app/view.h"
#include "formats/exchange.h"

namespace {

bool EndsWithPng(const std::string& path) {
    // "a.png" has just enough characters, while ".png" is too short. "out/.png" is long enough but
    // has no name before the dot, which the test for '/' below catches. Capitals are lowered
    // first, so "A.PNG" passes.
    if (path.size() < 5) return false;  // a name, then ".png"
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return tail == ".png" && path[path.size() - 5] != '/';
}

// What a whole command line must hold beyond each option's own value.
bool CheckCombination(const Options& o, std::string& error) {
    // These requests print something and end the program, so the remaining options need not fit
    // together.
    if (o.help || o.version || o.listModes) return true;
    // --frames accepts nothing below 0, so a negative count means that it was not given.
    if (o.bench && o.frames < 0) {
        error = "--bench needs --frames K";
        return false;
    }
    if (!o.screenshot.empty() && !EndsWithPng(o.screenshot)) {
        error = "--screenshot writes PNG: the name must end in .png";
        return false;
    }
    if (!o.exportFile.empty() && ExchangeFormatOf(o.exportFile) == ExchangeFormat::None) {
        error = std::string("--export writes ") + ExchangeExtensions() + ": the name must end in one of them";
        return false;
    }
    // Checked here only when both the scale and the screen size were given; a value of 0 or less
    // counts as not given.
    if (o.uiScale > 0 && o.screenWidth > 0 &&
        (o.screenWidth < MinScreenWidth(o.uiScale) || o.screenHeight < MinScreenHeight(o.uiScale))) {
        error = UiScaleTooLarge(o.uiScale, o.screenWidth, o.screenHeight);
        return false;
    }
    if (!o.exportFile.empty() && o.info) {
        error = "--export and --info do not go together";
        return false;
    }
    if (!o.exportFile.empty() && o.eventsFile.empty() && !o.screenshot.empty()) {
        error = "--export draws nothing without --events, so there is no --screenshot to write";
        return false;
    }
    if (!o.exportFile.empty() && o.eventsFile.empty() && o.objectFile.empty()) {
        error = "--export needs an object file, or --events that build one";
        return false;
    }
    if (o.headless && !o.screenshot.empty() && o.objectFile.empty() && o.answers.empty()) {
        error = "--screenshot needs an object file (or --answer) without a window";
        return false;
    }
    return true;
}

}  // namespace

std::string UiScaleTooLarge(int uiScale, int screenWidth, int screenHeight) {
    return "--ui-scale " + std::to_string(uiScale) + " needs a screen of at least " +
           std::to_string(MinScreenWidth(uiScale)) + "x" + std::to_string(MinScreenHeight(uiScale)) + ", not " +
           std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
}

std::string ModeList(const ModeSet& modes) {
    std::string list;
    for (int m = 0; m < modes.Count(); ++m) {
        std::string name = modes[m].name;
        // Cuts the spaces that pad a name. For a name of spaces alone the search gives npos, which
        // wraps to 0 when 1 is added, and the whole name is erased.
        name.erase(name.find_last_not_of(' ') + 1);
        list += std::to_string(m) + " " + name + "\n";
    }
    return list;
}

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error, const ModeSet& modes) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is too short to be an option and is taken as the object file. After "--" a
        // name may begin with a dash.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!o.objectFile.empty()) {
                error = "only one object file can be given";
                return false;
            }
            o.objectFile = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // --name=value or --name value.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        // "--up=+z" gives the name "--up" and the value "+z". Without an equals sign the position
        // is npos and the name is the whole argument; short options are never split.
        const std::string name = arg.substr(0, equals);
        const bool inlineValue = equals != std::string::npos;
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = arg.substr(equals + 1);
                return true;
            }
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // Takes the next argument whatever it starts with, so "--up -y" works, and moves the
            // loop past it so that it is not read again as an option.
            out = args[++i];
            return true;
        };
        auto flag = [&](bool& out) {
            if (inlineValue) {
                error = name + " takes no value";
                return false;
            }
            out = true;
            return true;
        };
        auto fail = [&](const std::string& why) {
            // Keeps an error that value() has already set, such as a missing value, instead of
            // covering it with the range message. This relies on the caller passing in an empty
            // error.
            if (error.empty()) error = why;
            return false;
        };
        std::string v;
        if (name == "--headless") {
            if (!flag(o.headless)) return false;
        } else if (name == "--messages") {
            if (!flag(o.messages)) return false;
        } else if (name == "--info") {
            if (!flag(o.info)) return false;
        } else if (name == "--bench") {
            if (!flag(o.bench)) return false;
        } else if (name == "--list-modes") {
            if (!flag(o.listModes)) return false;
        } else if (name == "--help" || name == "-h") {
            if (!flag(o.help)) return false;
        } else if (name == "--version") {
            if (!flag(o.version)) return false;
        } else if (name == "--screen") {
            if (!value(v)) return false;
            const size_t x = v.find('x');
            long w = 0, h = 0;
            // For "1024x768" the x is at 4, giving "1024" for the width and "768" for the height.
            // Both parts must parse before either is stored.
            if (x == std::string::npos || !ParseLong(v.substr(0, x), 640, 16384, w) ||
                !ParseLong(v.substr(x + 1), 520, 16384, h))
                return fail("--screen wants WxH in digits, from 640x520 to 16384x16384");
            o.screenWidth = static_cast<int>(w);
            o.screenHeight = static_cast<int>(h);
        } else if (name == "--ui-scale") {
            long n = 0;
            if (!value(v) || !ParseLong(v, 1, MaxUiScale, n))
                return fail("--ui-scale wants a whole factor from 1 to " + std::to_string(MaxUiScale));
            o.uiScale = static_cast<int>(n);
        } else if (name == "--mode") {
            long m = 0;
            if (!value(v) || !ParseLong(v, 0, modes.Count() - 1, m))
                return fail("--mode wants a number from 0 to " + std::to_string(modes.Count() - 1));
            o.mode = static_cast<int>(m);
        } else if (name == "--frames") {
            long n = 0;
            if (!value(v) || !ParseLong(v, 0, 1000000000L, n)) return fail("--frames wants a number of passes");
            o.frames = n;
        } else if (name == "--events") {
            if (!value(o.eventsFile)) return false;
        } else if (name == "--answer") {
            if (!value(v)) return false;
            // Answers add up in the order given, whereas a repeated --mode or --seed replaces the
            // earlier value.
            o.answers.push_back(v);
        } else if (name == "--seed") {
            uint64_t seed = 0;
            if (!value(v) || !ParseUnsigned64(v, seed))
                return fail("--seed wants a number from 0 to 18446744073709551615");
            o.seed = seed;
            // Zero is a valid seed, so a flag of its own tells whether one was given.
            o.seeded = true;
        } else if (name == "--export") {
            if (!value(o.exportFile)) return false;
        } else if (name == "--workers") {
            long n = 0;
            if (!value(v)) return false;
            if (v == "fixed") {
                o.fixedWorkers = true;
            } else {
                if (!ParseLong(v, 1, 64, n)) return fail("--workers wants a number from 1 to 64, or fixed");
                o.workers = static_cast<int>(n);
                // A number after an earlier "fixed" cancels it, so the later of the two decides
                // this flag.
                o.fixedWorkers = false;
            }
        } else if (name == "--up") {
            UpAxis up;
            if (!value(v) || !UpAxisFromName(v.c_str(), up)) return fail("--up wants +y, -y, +z, -z, +x or -x");
            o.up = up;
        } else if (name == "--import-memory") {
            long mb = 0;
            if (!value(v) || !ParseLong(v, 64, 1L << 24, mb))
                return fail("--import-memory wants megabytes, from 64 to 16777216");
            o.importLimits.memoryMegabytes = static_cast<uint64_t>(mb);
        } else if (name == "--import-timeout") {
            long s = 0;
            if (!value(v) || !ParseLong(v, 1, 86400, s)) return fail("--import-timeout wants seconds, from 1 to 86400");
            o.importLimits.seconds = static_cast<double>(s);
        } else if (name == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else {
            // The name comes straight from the command line, so it goes through Printable before
            // it can reach a terminal.
            error = "unknown option " + Printable(name);
            return false;
        }
    }
    return CheckCombination(o, error);
}
