/*
 * Saves the client area as a PNG under the first free name made from the local time. The clock is
 * read once, so repeated attempts differ only in their suffix, and both success and failure are
 * reported through Say.
 */
#include "app/snapshot.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/parse.h"

std::string ScreenshotName(const platform::CivilTime& t, int attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "quorvane-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    // At 09:05:07 the first attempt ends in "-090507.png" and the second in "-090507-2.png".
    std::string s = name;
    if (attempt > 1) s += "-" + std::to_string(attempt);
    return s + ".png";
}

std::string TakeScreenshot(AppState& app) {
    const platform::CivilTime now = platform::LocalTime();
    std::error_code error;
    std::string name;
    // Two presses within a second must not lose the first picture.
    for (int attempt = 1;; ++attempt) {
        name = ScreenshotName(now, attempt);
        // exists also returns false when the check itself fails, so a name counts as free only
        // without an error.
        if (!std::filesystem::exists(name, error) && !error) break;
        if (error || attempt >= 1000) {
            Say(app, "no free name for a screenshot in the current directory");
            return {};
        }
    }
    int width = 0, height = 0;
    const uint32_t* client = platform::ClientImage(width, height);
    // The full path serves the message and the return value; the file is written under the
    // relative name.
    std::filesystem::path where = std::filesystem::absolute(name, error);
    if (error) where = name;
    std::string reason;
    if (!platform::WritePng(name, client, width, height, &reason)) {
        Say(app, "cannot write the screenshot " + Printable(where.string()) + ": " + reason);
        return {};
    }
    Say(app, "screenshot written to " + Printable(where.string()));
    return where.string();
}
