// The windowed backend on SDL2: one window whose own surface the changed
// rectangles of the composed client image are copied into once a frame.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <png.h>

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backend.h"

namespace platform {
namespace {

SDL_Window* window = nullptr;
SDL_Surface* surface = nullptr;
int configWidth = 0, configHeight = 0;

// SDL draws a message box in a process of its own and waits for it without
// looking at signals. So that SIGTERM and SIGINT still end the program while
// a box is up, that process dies of them and says who it is in a shared
// page, where the signal handler finds it.
volatile pid_t* boxProcess = nullptr;
volatile bool boxShowing = false;

void AtForkChild() {
    if (!boxShowing) return;
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    *boxProcess = getpid();
}

void PrepareBoxes() {
    void* page = mmap(nullptr, sizeof(pid_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return;
    boxProcess = static_cast<volatile pid_t*>(page);
    pthread_atfork(nullptr, nullptr, AtForkChild);
}

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool Init(const Config& config, std::string& error) {
    configWidth = config.screenWidth;
    configHeight = config.screenHeight;
    // Without a display SDL would fall back to a driver that draws nowhere;
    // a driver asked for by name is the user's own choice.
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("SDL_VIDEODRIVER")) {
        error = "cannot open a window (no display); use --headless";
        return false;
    }
    // The program catches SIGTERM and SIGINT itself, in every state.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a GPU, SDL's accelerated window surface is OpenGL drawn by
    // the processor: a present then costs ten frames, and finding out
    // which OpenGL there is costs a context at start-up. Shared memory with
    // the X server is the fast path there; SDL_FRAMEBUFFER_ACCELERATION=1
    // asks for the accelerated one where a real GPU makes it faster.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (!boxProcess) PrepareBoxes();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // A display that cannot be reached ends in the same fallback.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!Set("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy")) {
        SDL_Quit();
        const char* display = std::getenv(Set("WAYLAND_DISPLAY") ? "WAYLAND_DISPLAY" : "DISPLAY");
        error = std::string("cannot open a window (no display at ") + display + "); use --headless";
        return false;
    }
    return true;
}

void Shutdown() { SDL_Quit(); }

// Where the window goes: the usable area's corner.
int windowX = 0, windowY = 0;

// An X display that names no window manager never sends borders, so there
// is nothing to wait for. SDL has libX11 loaded already; it is borrowed
// rather than linked. Anything unsure keeps the wait.
bool NoWindowManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return false;
    auto internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(x11, "XInternAtom"));
    auto getProperty = reinterpret_cast<decltype(&XGetWindowProperty)>(dlsym(x11, "XGetWindowProperty"));
    auto release = reinterpret_cast<decltype(&XFree)>(dlsym(x11, "XFree"));
    bool none = false;
    if (internAtom && getProperty && release) {
        Display* display = info.info.x11.display;
        const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        none = true;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (check != None && getProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                         &format, &count, &after, &data) == Success) {
            none = !data || count == 0;
            if (data) release(data);
        }
    }
    dlclose(x11);
    return none;
}

// What the window manager puts around a window, measured on a small
// untitled one; nothing without a window manager.
void MeasureDecorations(int x, int y, int& top, int& left, int& bottom, int& right) {
    top = left = bottom = right = 0;
    SDL_Window* probe = SDL_CreateWindow("", x, y, 64, 64, SDL_WINDOW_SHOWN);
    if (!probe) return;
    const bool bordersMayCome = !NoWindowManager(probe);
    for (int i = 0; bordersMayCome && i < 25; ++i) {
        SDL_PumpEvents();
        if (SDL_GetWindowBordersSize(probe, &top, &left, &bottom, &right) == 0 && top + left + bottom + right > 0) break;
        top = left = bottom = right = 0;
        SDL_Delay(10);
    }
    SDL_DestroyWindow(probe);
    SDL_PumpEvents();
}

void ScreenSize(int& width, int& height) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode mode;
        if (SDL_GetCurrentDisplayMode(0, &mode) != 0) {
            width = 1920;
            height = 1080;
            return;
        }
        usable = {0, 0, mode.w, mode.h};
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    MeasureDecorations(usable.x, usable.y, top, left, bottom, right);
    // The window manager places the frame there, decorations and all.
    windowX = usable.x;
    windowY = usable.y;
    // The layout needs 640 x 520 at least; a smaller desktop gets a window
    // that runs over its edge, as before.
    width = std::max(640, usable.w - left - right);
    height = std::max(520, usable.h - top - bottom - 30);
}

// On such a display the 8 x 16 font and the 18-row buttons come out too
// small to read and to hit.
int UiScale() {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w >= 2560) return 2;
    float diagonal = 0, horizontal = 0, vertical = 0;
    if (SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) == 0 && horizontal >= 192) return 2;
    return 1;
}

// The program's icon, built in from data/quorvane.png.
const unsigned char IconPng[] = {
#include "quorvane_icon.inc"
};

void SetIcon() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, IconPng, sizeof IconPng)) return;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return;
    }
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

void SetTitle(const char* title) {
    if (window) SDL_SetWindowTitle(window, title);
}

bool OpenWindow(const char* caption, int width, int height) {
    window = SDL_CreateWindow(caption, windowX, windowY, width, height, SDL_WINDOW_SHOWN);
    if (!window) return false;
    SetIcon();
    surface = SDL_GetWindowSurface(window);
    return surface != nullptr;
}

void CloseWindow() {
    // The window owns its surface.
    if (window) SDL_DestroyWindow(window);
    surface = nullptr;
    window = nullptr;
}

// Where the client image can be the surface itself, nothing is copied on
// the way to the screen.
uint32_t* WindowPixels(int width, int height) {
    if (!window) return nullptr;
    surface = SDL_GetWindowSurface(window);
    if (!surface || SDL_MUSTLOCK(surface) || surface->format->format != SDL_PIXELFORMAT_RGB888 ||
        surface->w != width || surface->h != height || surface->pitch != width * 4)
        return nullptr;
    // Bytes blue, green, red, fourth: a little-endian 0x..RRGGBB word.
    return static_cast<uint32_t*>(surface->pixels);
}

void CopyRect(const uint32_t* pixels, int width, const SDL_Rect& r) {
    const uint32_t* from = pixels + static_cast<size_t>(r.y) * width + r.x;
    auto* to = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(r.y) * surface->pitch +
               r.x * surface->format->BytesPerPixel;
    SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, from, width * 4, surface->format->format, to, surface->pitch);
}

bool Flush(const uint32_t* pixels, int width, int height, const ClientRect* changed, int count) {
    if (!surface) return true;
    const bool copied = pixels != surface->pixels;
    // A surface lost to a resize of the window is made again and filled
    // whole; one that is the client image is the caller's to replace.
    ClientRect all{0, 0, width, height};
    if (copied && SDL_GetWindowSurface(window) != surface) {
        surface = SDL_GetWindowSurface(window);
        if (!surface) return true;
        changed = &all;
        count = 1;
    }
    // Only what changed goes up: the panel, drawn once, is not sent again
    // with every frame of the view.
    SDL_Rect rects[8];
    int n = 0;
    for (int i = 0; i < count && n < 8; ++i) {
        const ClientRect& c = changed[i];
        const SDL_Rect r{c.x0, c.y0, std::min(c.x1, surface->w) - c.x0, std::min(c.y1, surface->h) - c.y0};
        if (r.w <= 0 || r.h <= 0) continue;
        if (copied) {
            if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
            CopyRect(pixels, width, r);
            if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        }
        rects[n++] = r;
    }
    return !n || SDL_UpdateWindowSurfaceRects(window, rects, n) == 0 || copied;
}

uint16_t VirtualKey(SDL_Keycode k, uint16_t modifiers) {
    // "?" is Shift and "/" on most layouts, a key of its own on some.
    if (k == SDLK_QUESTION || (k == SDLK_SLASH && (modifiers & KMOD_SHIFT))) return KeyHelp;
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<uint16_t>('A' + (k - SDLK_a));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<uint16_t>(KeyF1 + (k - SDLK_F1));
    switch (k) {
        case SDLK_TAB: return KeyTab;
        case SDLK_SPACE: return KeySpace;
        case SDLK_ESCAPE: return KeyEscape;
        case SDLK_UP: return KeyUp;
        case SDLK_HOME: return KeyHome;
        case SDLK_KP_PLUS: return KeyAdd;
        case SDLK_KP_MINUS: return KeySubtract;
        default: return 0;
    }
}

// One mapped message per call; events the program has no use for are
// dropped on the way.
bool PollEvent(Event& event) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: event = {EventType::Destroy}; return true;
            case SDL_KEYDOWN: {
                const SDL_Keycode sym = e.key.keysym.sym;
                if ((e.key.keysym.mod & KMOD_CTRL) && (sym == SDLK_z || sym == SDLK_y)) {
                    const bool redo = sym == SDLK_y || (e.key.keysym.mod & KMOD_SHIFT);
                    event = {redo ? EventType::Redo : EventType::Undo};
                    return true;
                }
                uint16_t key = VirtualKey(sym, e.key.keysym.mod);
                if (!key) break;
                event = {EventType::KeyDown, key};
                return true;
            }
            case SDL_MOUSEWHEEL: {
                int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                if (notches == 0) break;  // sideways
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                event = {EventType::Wheel, 0, ClientAt(x, y), notches};
                return true;
            }
            case SDL_DROPFILE: {
                // SDL hands over a copy of the path that we must free.
                std::string path = e.drop.file ? e.drop.file : "";
                SDL_free(e.drop.file);
                if (path.empty()) break;
                event = {EventType::Drop, 0, {}, 0, path};
                return true;
            }
            case SDL_MOUSEMOTION: event = {EventType::MouseMove, 0, ClientAt(e.motion.x, e.motion.y)}; return true;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                bool down = e.type == SDL_MOUSEBUTTONDOWN;
                const ClientPoint position = ClientAt(e.button.x, e.button.y);
                if (e.button.button == SDL_BUTTON_LEFT)
                    event = {down ? EventType::LButtonDown : EventType::LButtonUp, 0, position};
                else if (e.button.button == SDL_BUTTON_RIGHT)
                    event = {down ? EventType::RButtonDown : EventType::RButtonUp, 0, position};
                else
                    break;
                return true;
            }
            default: break;
        }
    }
    return false;
}

// Standard error already has it when the box cannot be shown, and once the
// program is asked to end no new box holds it up.
void ShowMessage(const char* text) {
    if (TerminationRequested()) return;
    if (boxProcess) {
        *boxProcess = 0;
        boxShowing = true;
        ForwardTermination(boxProcess);
    }
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Quorvane", text, window);
    ForwardTermination(nullptr);
    boxShowing = false;
}

// The last frame again, for a window the desktop uncovered.
void Repaint() {
    if (window && surface) SDL_UpdateWindowSurface(window);
}

// While a dialog is open the window keeps answering the desktop and
// redrawing, but clicks and keys that reach it were meant for the dialog,
// or are stale once it closes: they are dropped. Closing the window gives
// the dialog up and is passed on.
bool closeDuringDialog = false;

bool AnswerDuringDialog() {
    SDL_Event e;
    bool exposed = false;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) closeDuringDialog = true;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) exposed = true;
        if (e.type == SDL_DROPFILE) SDL_free(e.drop.file);
    }
    if (exposed) Repaint();
    return !closeDuringDialog;
}

std::optional<std::string> ChooseFile(const std::vector<FileFilter>& filters, bool& noDialog) {
    closeDuringDialog = false;
    std::optional<std::string> chosen = DesktopChooseFile(filters, noDialog, AnswerDuringDialog);
    AnswerDuringDialog();
    if (closeDuringDialog) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return std::nullopt;
    }
    return chosen;
}

const Backend backend = {Init,  Shutdown,  ScreenSize,  OpenWindow, CloseWindow, WindowPixels,
                         Flush, PollEvent, ShowMessage, ChooseFile, SetTitle, UiScale};

}  // namespace

const Backend* SdlBackend() { return &backend; }

}  // namespace platform
