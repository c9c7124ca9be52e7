// The program's only door to the operating system. Two backends sit behind
// it: SDL2 (a real window) and headless (everything in memory). Nothing
// outside platform/ includes an OS or SDL header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Virtual-key codes, the values the panel table stores.
enum Key : uint16_t {
    KeyTab = 0x09,
    KeyEscape = 0x1B,
    KeySpace = 0x20,
    KeyHome = 0x24,
    KeyUp = 0x26,
    KeyA = 0x41,  // 'A'..'Z' are 0x41..0x5A
    KeyAdd = 0x6B,
    KeySubtract = 0x6D,
    KeyF1 = 0x70,  // F1..F12 are 0x70..0x7B
    KeyHelp = 0xBF,  // the "?" key (with or without Shift, on whatever key it is)
};

// Undo and Redo: Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y.
enum class EventType { KeyDown, LButtonDown, LButtonUp, MouseMove, RButtonDown, RButtonUp, Destroy, Wheel, Drop, Undo, Redo };

// A client position. Each coordinate keeps 16 signed bits, as the window's
// messages carry them.
// Not an aggregate, so that a stray 0 where a point belongs is an error.
struct ClientPoint {
    int16_t x = 0, y = 0;
    constexpr ClientPoint() = default;
    constexpr ClientPoint(int16_t px, int16_t py) : x(px), y(py) {}
    bool operator==(const ClientPoint&) const = default;
};
inline ClientPoint ClientAt(int x, int y) { return {static_cast<int16_t>(x), static_cast<int16_t>(y)}; }

struct Event {
    EventType type;
    uint16_t key = 0;          // KeyDown only
    ClientPoint position = {};  // the mouse events and Wheel
    int32_t notches = 0;       // Wheel only: positive towards the screen
    std::string path = {};     // Drop only: the file dropped on the window
};

struct Config {
    bool headless = false;
    int screenWidth = 0;  // 0: take the display's (headless: 1920 x 1080)
    int screenHeight = 0;
    std::vector<std::string> answers;  // headless answers of the open-file dialog, in order
    bool seeded = false;               // deterministic time-stamp counter
    uint64_t seed = 0;
};

// Starts the backend; false with a reason when it cannot (no SDL built in,
// no display).
bool Init(const Config& config, std::string& error);

// SIGTERM and SIGINT only raise a flag that the program polls, so that it
// leaves through its exit path; a second signal ends it at once.
void CatchTerminationSignals();
bool TerminationRequested();
void Shutdown();
bool IsHeadless();

// The screen size the layout is taken from: in a window, the desktop's
// usable area less the window's decorations and the 30-row strip, so that
// the whole window is on screen; headless 1920 x 1080.
void ScreenSize(int& width, int& height);

// The factor the panel and its texts are drawn at by default: 2 on a
// display at least 2560 pixels wide or of at least 192 dpi, else 1;
// headless 1.
int DefaultUiScale();

// The client area is one image composed in memory (the window's own where
// it can be) and shown once a frame.
bool OpenWindow(const char* caption, int clientWidth, int clientHeight);
void CloseWindow();
void SetWindowTitle(const std::string& title);
// Copies a width x height image (pitch = width) to client position (x, y),
// one to one, clipped to the client area.
void Present(const uint32_t* pixels, int width, int height, int x, int y);
// The same with every pixel a scale x scale block, so the image covers
// width * scale x height * scale client pixels.
void PresentScaled(const uint32_t* pixels, int width, int height, int x, int y, int scale);
// The same in parts, for several threads: BeginPresent once on the main
// thread, then rows rowBegin .. rowEnd - 1 of the image from any thread,
// the parts not overlapping, all before the next Flush.
void BeginPresent(int width, int height, int x, int y);
// The same for an image that differs from the one last begun this way at
// the same place and size only in its columns [x0, x1) of rows [y0, y1):
// the rows then send only that part (true), unless something else was
// drawn over the image since or none was begun there (false: they send it
// whole).
bool BeginPresent(int width, int height, int x, int y, int x0, int y0, int x1, int y1);
void PresentRows(const uint32_t* pixels, int width, int height, int x, int y, int rowBegin, int rowEnd);
// Fills a client rectangle [x0, x1) x [y0, y1) with one value.
void FillClient(int x0, int y0, int x1, int y1, uint32_t value);
// Shows the composed client image (SDL: upload; headless: nothing).
void Flush();
// Width x height pixels, pitch = width; valid until the next Flush or
// CloseWindow.
const uint32_t* ClientImage(int& width, int& height);

// Real input; scripted input is merged in by the application.
bool PollEvent(Event& event);

// Always on standard error too, so that a terminal sees what a box says.
// detail, when given, is a second line in the box only: the caller has
// told standard error already.
void ShowMessage(const char* text, const std::string& detail = {});
// The text of the last box, headless too (where it is not shown).
const std::string& LastMessage();

struct FileFilter {
    const char* description;
    const char* pattern;
};
// nullopt: cancelled, or no dialog could be shown (then noDialog is set).
// Patterns match case-blind.
std::optional<std::string> ChooseFile(const std::vector<FileFilter>& filters, bool& noDialog);

enum class ReadStatus { Ok, Refused, OutOfMemory };
// Reads a whole regular file of at most maxBytes, measured before anything
// is reserved. Refused says why in plain words (not found, a directory,
// too large, ...); OutOfMemory leaves the reason empty.
ReadStatus ReadRegularFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes,
                           std::string& reason);
// The same, but reads no more than the file's first `most` bytes (0: only
// its checks); size is the whole file's.
ReadStatus ReadRegularFileStart(const std::string& path, uint64_t maxBytes, size_t most, std::vector<uint8_t>& bytes,
                                uint64_t& size, std::string& reason);
// Reads the first `count` bytes of a regular file, refusing a shorter one.
ReadStatus ReadFilePrefix(const std::string& path, size_t count, std::vector<uint8_t>& bytes, std::string& reason);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
bool WriteWholeFile(const std::string& path, const void* data, size_t size);
// Writes a temporary file beside path and renames it over path once it is
// complete and flushed, then syncs the folder. A directory, pipe or device
// at path is refused before anything is written. On failure whatever stood
// at path is untouched and the temporary file is gone, and the reason (with
// the system's words) is put when one is asked for. Temporary files that
// earlier saves into the folder left when they were killed go first.
bool ReplaceFile(const std::string& path, const void* data, size_t size, std::string* reason = nullptr);
// Through ReplaceFile.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, std::string* reason = nullptr);

void SleepMilliseconds(int ms);
uint64_t TimeStampCounter();
double MonotonicSeconds();

// Processors this process may run on (at least 1).
int AvailableProcessors();

struct CivilTime {
    int year, month, day, hour, minute, second;
};
// The local wall-clock time, for the names of files the user keeps.
CivilTime LocalTime();

}  // namespace platform
