// What differs between the SDL2 and the headless backend; the rest of the
// platform layer (client image, files, clock, threads) is shared.
#pragma once

#include <sys/types.h>

#include "platform/platform.h"

namespace platform {

struct ClientRect {
    int x0, y0, x1, y1;
};

struct Backend {
    bool (*init)(const Config&, std::string& error);
    void (*shutdown)();
    void (*screenSize)(int& width, int& height);
    bool (*openWindow)(const char* caption, int width, int height);
    void (*closeWindow)();
    // Memory of the open window that the client image may be composed in
    // directly, or null; it stays usable until a flush of it fails.
    uint32_t* (*windowPixels)(int width, int height);
    // Shows the rectangles of the client image changed since the last
    // flush. False: the client image was the window's memory and the window
    // has let it go (it is still readable until windowPixels is asked again).
    bool (*flush)(const uint32_t* pixels, int width, int height, const ClientRect* changed, int count);
    bool (*pollEvent)(Event& event);
    void (*showMessage)(const char* text);
    std::optional<std::string> (*chooseFile)(const std::vector<FileFilter>& filters, bool& noDialog);
    void (*setTitle)(const char* title) = nullptr;  // null: no window to name
    int (*uiScale)() = nullptr;                     // null: 1
};

const Backend& HeadlessBackend();
// Null when the program was built without SDL2.
const Backend* SdlBackend();

// A child process that a termination signal is passed on to, for a wait
// that only the child's end can finish; null for none. The slot may be
// written by the child itself.
void ForwardTermination(volatile pid_t* child);

// Desktop file dialog through zenity or kdialog, started without a shell;
// `waiting`, when given, is called every few hundredths of a second until
// the dialog ends, and gives the dialog up by returning false.
std::optional<std::string> DesktopChooseFile(const std::vector<FileFilter>& filters, bool& noDialog,
                                             bool (*waiting)() = nullptr);

}  // namespace platform
