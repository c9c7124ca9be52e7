#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <x86intrin.h>

#include "platform/backend.h"

namespace platform {
namespace {

const Backend* active = nullptr;
bool headless = true;
bool seeded = false;
uint64_t seededCounter = 0;
std::vector<uint32_t> client;
int clientWidth = 0;
int clientHeight = 0;

}  // namespace

bool Init(const Config& config, std::string& error) {
    headless = config.headless;
    seeded = config.seeded;
    seededCounter = config.seed;
    if (headless) {
        active = &HeadlessBackend();
    } else {
        active = SdlBackend();
        if (!active) {
            error = "this build has no window support (SDL2 was not found); use --headless";
            return false;
        }
    }
    return active->init(config, error);
}

void Shutdown() {
    if (active) active->shutdown();
    active = nullptr;
}

bool IsHeadless() { return headless; }

void ScreenSize(int& width, int& height) { active->screenSize(width, height); }

bool OpenWindow(const char* caption, int width, int height) {
    client.assign(static_cast<size_t>(width) * height, 0);
    clientWidth = width;
    clientHeight = height;
    return active->openWindow(caption, width, height);
}

void CloseWindow() {
    if (active) active->closeWindow();
}

void Present(const uint32_t* pixels, int width, int height, int x, int y) {
    int x0 = std::max(x, 0), x1 = std::min(x + width, clientWidth);
    int y0 = std::max(y, 0), y1 = std::min(y + height, clientHeight);
    if (x0 >= x1) return;
    for (int row = y0; row < y1; ++row) {
        const uint32_t* src = pixels + static_cast<size_t>(row - y) * width + (x0 - x);
        std::copy(src, src + (x1 - x0), client.begin() + static_cast<size_t>(row) * clientWidth + x0);
    }
}

void FillClient(int x0, int y0, int x1, int y1, uint32_t value) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, clientWidth);
    y1 = std::min(y1, clientHeight);
    for (int row = y0; row < y1; ++row)
        std::fill_n(client.begin() + static_cast<size_t>(row) * clientWidth + x0, std::max(0, x1 - x0), value);
}

void Flush() { active->flush(client.data(), clientWidth, clientHeight); }

const std::vector<uint32_t>& ClientImage(int& width, int& height) {
    width = clientWidth;
    height = clientHeight;
    return client;
}

bool PollEvent(Event& event) { return active->pollEvent(event); }

void ShowMessage(const char* text) { active->showMessage(text); }

std::optional<std::string> ChooseFile(const std::vector<FileFilter>& filters, bool& noDialog) {
    noDialog = false;
    return active->chooseFile(filters, noDialog);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // A directory opens on Linux but cannot be measured or read.
    if (size < 0) return false;
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
    return true;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

void SleepMilliseconds(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint64_t TimeStampCounter() {
    if (seeded) {
        // Deterministic: advances by a fixed odd step so that successive
        // reseeds still differ.
        seededCounter += 0x9E3779B97F4A7C15ull;
        return seededCounter;
    }
    return __rdtsc();
}

double MonotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace platform
