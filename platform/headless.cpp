// The null backend: the same program without a display. Dialogs are answered
// from the command line and message boxes go to stderr.
#include <deque>

#include "platform/backend.h"

namespace platform {
namespace {

int screenWidth = 1920;
int screenHeight = 1080;
std::deque<std::string> answers;

bool Init(const Config& config, std::string&) {
    if (config.screenWidth > 0 && config.screenHeight > 0) {
        screenWidth = config.screenWidth;
        screenHeight = config.screenHeight;
    }
    answers.assign(config.answers.begin(), config.answers.end());
    return true;
}

void Shutdown() {}
void ScreenSize(int& width, int& height) {
    width = screenWidth;
    height = screenHeight;
}
bool OpenWindow(const char*, int, int) { return true; }
void CloseWindow() {}
uint32_t* WindowPixels(int, int) { return nullptr; }
bool Flush(const uint32_t*, int, int, const ClientRect*, int) { return true; }
bool PollEvent(Event&) { return false; }
// Standard error already has it.
void ShowMessage(const char*) {}

std::optional<std::string> ChooseFile(const std::vector<FileFilter>&, bool&) {
    if (answers.empty()) return std::nullopt;
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
}

const Backend backend = {Init,  Shutdown,  ScreenSize,  OpenWindow, CloseWindow, WindowPixels,
                         Flush, PollEvent, ShowMessage, ChooseFile};

}  // namespace

const Backend& HeadlessBackend() { return backend; }

}  // namespace platform
