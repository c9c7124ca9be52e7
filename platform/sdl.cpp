// The windowed backend on SDL2: one window, one streaming texture that the
// composed client image is uploaded to once a frame.
#include <SDL.h>

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/backend.h"

namespace platform {
namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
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

void ScreenSize(int& width, int& height) {
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0) {
        width = mode.w;
        height = mode.h;
    } else {
        width = 1920;
        height = 1080;
    }
}

bool OpenWindow(const char* caption, int width, int height) {
    window = SDL_CreateWindow(caption, 0, 0, width, height, SDL_WINDOW_SHOWN);
    if (!window) return false;
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) return false;
    // Bytes blue, green, red, fourth: a little-endian 0x..RRGGBB word.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    return texture != nullptr;
}

void CloseWindow() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

void Flush(const uint32_t* pixels, int width, int, const ClientRect* changed, int count) {
    if (!texture) return;
    // Only what changed goes up: the panel, drawn once, is not sent again
    // with every frame of the view.
    for (int i = 0; i < count; ++i) {
        const ClientRect& r = changed[i];
        const SDL_Rect rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
        SDL_UpdateTexture(texture, &rect, pixels + static_cast<size_t>(r.y0) * width + r.x0, width * 4);
    }
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

uint16_t VirtualKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<uint16_t>('A' + (k - SDLK_a));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<uint16_t>(KeyF1 + (k - SDLK_F1));
    switch (k) {
        case SDLK_TAB: return KeyTab;
        case SDLK_SPACE: return KeySpace;
        case SDLK_ESCAPE: return KeyEscape;
        case SDLK_UP: return KeyUp;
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
            case SDL_QUIT: event = {EventType::Destroy, 0, 0}; return true;
            case SDL_KEYDOWN: {
                const SDL_Keycode sym = e.key.keysym.sym;
                if ((e.key.keysym.mod & KMOD_CTRL) && (sym == SDLK_z || sym == SDLK_y)) {
                    const bool redo = sym == SDLK_y || (e.key.keysym.mod & KMOD_SHIFT);
                    event = {redo ? EventType::Redo : EventType::Undo, 0, 0};
                    return true;
                }
                uint16_t key = VirtualKey(sym);
                if (!key) break;
                event = {EventType::KeyDown, key, 0};
                return true;
            }
            case SDL_MOUSEWHEEL: {
                int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                if (notches == 0) break;  // sideways
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                event = {EventType::Wheel, 0, PackPosition(x, y), notches};
                return true;
            }
            case SDL_DROPFILE: {
                // SDL hands over a copy of the path that we must free.
                std::string path = e.drop.file ? e.drop.file : "";
                SDL_free(e.drop.file);
                if (path.empty()) break;
                event = {EventType::Drop, 0, 0, 0, path};
                return true;
            }
            case SDL_MOUSEMOTION: event = {EventType::MouseMove, 0, PackPosition(e.motion.x, e.motion.y)}; return true;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                bool down = e.type == SDL_MOUSEBUTTONDOWN;
                uint32_t position = PackPosition(e.button.x, e.button.y);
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

const Backend backend = {Init, Shutdown, ScreenSize, OpenWindow, CloseWindow, Flush, PollEvent, ShowMessage,
                         DesktopChooseFile};

}  // namespace

const Backend* SdlBackend() { return &backend; }

}  // namespace platform
