/*
 * Routes window, dialog and message calls to the one backend that Init chooses, and keeps the
 * client image that drawing writes into. Drawing clips to the client, copies pixels and records
 * changed rectangles; Flush hands those to the backend and empties the list. Init has to come
 * before calls that go through the backend, and OpenWindow before drawing. The rest stands apart
 * from the window: termination signals, file reads that give a reason when refused, file
 * replacement through a temporary and a rename, clocks and a processor count.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <new>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <x86intrin.h>

#include "platform/backend.h"
#include "platform/zeroed.h"

namespace platform {
namespace {

// Set by Init and null again after Shutdown. ScreenSize, Flush, PollEvent, ShowMessage and
// ChooseFile use it without a test, so they belong between the two.
const Backend* active = nullptr;
bool headless = true;
bool seeded = false;
uint64_t seededCounter = 0;
// The client image: the window's own memory where it can be, the vector
// otherwise.
ZeroedVector<uint32_t> clientStore;
// Points either into clientStore or at memory the backend owns; CloseWindow tells the two apart by
// comparing it with clientStore.data().
uint32_t* client = nullptr;
int clientWidth = 0;
int clientHeight = 0;
// What changed since the last flush; past a few rectangles, their bounds.
constexpr int MaxChanged = 8;
ClientRect changed[MaxChanged];
int changedCount = 0;
// Where the last image begun with a changed part went, and whether the
// client still holds it there: nothing else drawn over it since.
struct Placed {
    int x = 0, y = 0, width = 0, height = 0;
    bool intact = false;
} view;
// The columns [x0, x1) and rows [y0, y1) of the image begun last that its
// rows send.
ClientRect sending{0, 0, 0, 0};

// Ranges are half-open, so rectangles that only touch do not overlap: a view over columns 0 to 100
// and a fill from x0 = 100 give 100 < 100, which is false.
bool Overlaps(const Placed& p, int x0, int y0, int x1, int y1) {
    return x0 < p.x + p.width && p.x < x1 && y0 < p.y + p.height && p.y < y1;
}

void MarkChanged(int x0, int y0, int x1, int y1) {
    if (x0 >= x1 || y0 >= y1) return;
    // A full list folds into one bounding rectangle before the new one is added, so the ninth
    // change takes the count from 8 to 2. The bounds may take in unchanged pixels, which the
    // client holds correctly anyway.
    if (changedCount == MaxChanged) {
        ClientRect all = changed[0];
        for (int i = 1; i < changedCount; ++i) {
            all.x0 = std::min(all.x0, changed[i].x0);
            all.y0 = std::min(all.y0, changed[i].y0);
            all.x1 = std::max(all.x1, changed[i].x1);
            all.y1 = std::max(all.y1, changed[i].y1);
        }
        changed[0] = all;
        changedCount = 1;
    }
    changed[changedCount++] = {x0, y0, x1, y1};
}

// The only state a signal handler may touch.
volatile std::sig_atomic_t terminationRequested = 0;
// The handler reads the pid through this pointer when the signal arrives, so its owner can change
// the pid without registering again.
volatile pid_t* terminationForward = nullptr;

extern "C" void OnTerminationSignal(int sig) {
    if (terminationRequested) {
        // Asked twice: the user means it, whatever the program is doing.
        std::signal(sig, SIG_DFL);
        // The signal is blocked while its own handler runs, so this one stays pending and takes
        // its default action once the handler returns.
        std::raise(sig);
        return;
    }
    terminationRequested = 1;
    // Only a pid above zero is signalled: to kill, 0 means the whole process group and -1 every
    // process it may reach.
    if (terminationForward && *terminationForward > 0) kill(*terminationForward, SIGTERM);
}

// Opens a regular file and measures it; -1 with the reason otherwise.
int OpenMeasured(const std::string& path, uint64_t& size, std::string& reason) {
    // Non-blocking, so that a named pipe cannot stall the open.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = errno == ENOENT || errno == ENOTDIR ? "not found" : std::string("cannot be opened: ") + std::strerror(errno);
        return -1;
    }
    struct stat st;
    // Measured through the descriptor, so type and size belong to the file that was opened, even
    // if the path has come to name another since.
    if (fstat(fd, &st) != 0) {
        reason = std::string("cannot be measured: ") + std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        reason = "a directory, not a file";
    } else if (!S_ISREG(st.st_mode)) {
        reason = "not a regular file";
    } else {
        size = static_cast<uint64_t>(st.st_size);
        return fd;
    }
    close(fd);
    return -1;
}

ReadStatus ReadExactly(int fd, size_t count, std::vector<uint8_t>& bytes, std::string& reason) {
    try {
        bytes.resize(count);
    } catch (const std::exception&) {  // bad_alloc, or length_error past what a vector can hold
        // Swapping with an empty vector gives the memory back, which clear would not. OutOfMemory
        // leaves reason untouched; callers have to go by the status.
        std::vector<uint8_t>().swap(bytes);
        return ReadStatus::OutOfMemory;
    }
    size_t done = 0;
    while (done < count) {
        ssize_t n = read(fd, bytes.data() + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero before count bytes means the file shrank after it was measured. Growth goes
        // unnoticed, as reading stops at count.
        if (n <= 0) {
            reason = n < 0 ? std::string("cannot be read: ") + std::strerror(errno) : "changed while it was read";
            std::vector<uint8_t>().swap(bytes);
            return ReadStatus::Refused;
        }
        done += static_cast<size_t>(n);
    }
    return ReadStatus::Ok;
}

}  // namespace

void CatchTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    // SA_RESTART is not set, so a blocking call can come back with EINTR after a signal; the read
    // and write loops here retry on it.
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A parent that ignores SIGCHLD would hand that on, and the dialog's
    // child could then never be waited for.
    std::signal(SIGCHLD, SIG_DFL);
}

bool TerminationRequested() { return terminationRequested != 0; }

// Keeps the pointer, not the pid, so the variable has to outlive the registration; null ends the
// forwarding.
void ForwardTermination(volatile pid_t* child) { terminationForward = child; }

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
    // The backend stays active even when its init fails, so a later Shutdown still reaches it.
    return active->init(config, error);
}

void Shutdown() {
    if (active) active->shutdown();
    active = nullptr;
}

bool IsHeadless() { return headless; }

void ScreenSize(int& width, int& height) { active->screenSize(width, height); }

// A backend may leave this entry null; the scale is then 1, as it is before Init.
int DefaultUiScale() { return active && active->uiScale ? active->uiScale() : 1; }

size_t ClientSize() { return static_cast<size_t>(clientWidth) * clientHeight; }

// Moves the client image into the window's memory when the window offers it,
// keeping what it shows.
void PlaceClient() {
    uint32_t* pixels = active->windowPixels(clientWidth, clientHeight);
    // Without window memory the image simply stays in clientStore, and drawing goes there through
    // the same pointer.
    if (!pixels) return;
    std::copy_n(clientStore.data(), ClientSize(), pixels);
    client = pixels;
    ZeroedVector<uint32_t>().swap(clientStore);
}

bool OpenWindow(const char* caption, int width, int height) {
    try {
        // Parts nothing draws stay black, and are not written twice.
        clientStore = ZeroedVector<uint32_t>(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        // The exception comes while the new vector is being built, so the earlier client and its
        // sizes are still as they were.
        return false;
    }
    client = clientStore.data();
    clientWidth = width;
    clientHeight = height;
    changedCount = 0;
    view.intact = false;
    // The list was just emptied, so this makes the first flush send the whole client, undrawn
    // black parts included.
    MarkChanged(0, 0, width, height);
    if (!active->openWindow(caption, width, height)) return false;
    PlaceClient();
    return true;
}

void SetWindowTitle(const std::string& title) {
    if (active && active->setTitle) active->setTitle(title.c_str());
}

void CloseWindow() {
    // The window's memory goes with it.
    if (client != clientStore.data()) {
        // Copied out before the backend closes the window, so that client still points at a valid
        // image for ClientImage afterwards.
        clientStore.assign(client, client + ClientSize());
        client = clientStore.data();
    }
    if (active) active->closeWindow();
}

// Copies rows [rowBegin, rowEnd) of an image placed at (x, y), cut to the image, the client and
// the part in sending. It marks nothing as changed, so BeginPresent has to come first; pixels
// points at the image's row 0 even when a later band is sent. With x = -10 and width = 100, x0 is
// 0 and the source starts at column 0 - (-10) = 10.
void PresentRows(const uint32_t* pixels, int width, int height, int x, int y, int rowBegin, int rowEnd) {
    const int x0 = std::max({x, x + sending.x0, 0}), x1 = std::min({x + width, x + sending.x1, clientWidth});
    const int y0 = std::max({y, y + rowBegin, y + sending.y0, 0});
    const int y1 = std::min({y + height, y + rowEnd, y + sending.y1, clientHeight});
    if (x0 >= x1) return;
    for (int row = y0; row < y1; ++row) {
        const uint32_t* src = pixels + static_cast<size_t>(row - y) * width + (x0 - x);
        std::copy(src, src + (x1 - x0), client + static_cast<size_t>(row) * clientWidth + x0);
    }
}

void BeginPresent(int width, int height, int x, int y) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, clientWidth), y1 = std::min(y + height, clientHeight);
    // Drawing over any of the remembered image makes it unfit for a partial update; the overload
    // below sets view anew after calling this.
    if (Overlaps(view, x0, y0, x1, y1)) view.intact = false;
    sending = {0, 0, width, height};
    MarkChanged(x0, y0, x1, y1);
}

// Returns true when only the given part, in image coordinates, needs sending, because the client
// still holds the last image at the same place and size. False means the whole image has to be
// sent. For a 640x480 image at (10, 20), the part (600, 0) to (700, 50) is cut to x1 = 640, and
// columns 610 to 650 and rows 20 to 70 are marked, if the client is that large.
bool BeginPresent(int width, int height, int x, int y, int x0, int y0, int x1, int y1) {
    if (!(view.intact && view.x == x && view.y == y && view.width == width && view.height == height)) {
        BeginPresent(width, height, x, y);
        // Has to follow the call above, which may clear intact. The image counts as held from here
        // on, before a row has arrived, so the caller must go on to send all of it.
        view = {x, y, width, height, true};
        return false;
    }
    sending = {std::max(x0, 0), std::max(y0, 0), std::min(x1, width), std::min(y1, height)};
    if (sending.x0 >= sending.x1 || sending.y0 >= sending.y1) {
        // With an empty part PresentRows finds x0 >= x1 and copies nothing, and the list of
        // changes stays as it was.
        sending = {0, 0, 0, 0};
        return true;
    }
    MarkChanged(std::max(x + sending.x0, 0), std::max(y + sending.y0, 0), std::min(x + sending.x1, clientWidth),
                std::min(y + sending.y1, clientHeight));
    return true;
}

void Present(const uint32_t* pixels, int width, int height, int x, int y) {
    BeginPresent(width, height, x, y);
    PresentRows(pixels, width, height, x, y, 0, height);
}

void PresentScaled(const uint32_t* pixels, int width, int height, int x, int y, int scale) {
    if (scale <= 1) return Present(pixels, width, height, x, y);
    const int w = width * scale, h = height * scale;
    BeginPresent(w, h, x, y);
    const int x0 = std::max(x, 0), x1 = std::min(x + w, clientWidth);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, clientHeight);
    // An image wholly off one side would otherwise give the row copy below a range that runs
    // backwards.
    if (x0 >= x1) return;
    for (int row = y0; row < y1; ++row) {
        uint32_t* out = client + static_cast<size_t>(row) * clientWidth;
        // The first row of each block is widened; the others copy it.
        if (row > y0 && (row - y) % scale != 0) {
            // The row above was written in this same pass. The first visible row is widened even
            // in mid-block, as nothing above it can be copied: with scale = 3 and y = -1, row 0
            // has remainder 1 but is built from source row 0, row 1 copies it, and row 2 starts
            // source row 1.
            std::copy(out - clientWidth + x0, out - clientWidth + x1, out + x0);
            continue;
        }
        const uint32_t* src = pixels + static_cast<size_t>((row - y) / scale) * width;
        // col is never below x, so the division rounds down: with x = 10 and scale = 2, columns 10
        // and 11 take src[0] and column 12 takes src[1].
        for (int col = x0; col < x1; ++col) out[col] = src[(col - x) / scale];
    }
}

void FillClient(int x0, int y0, int x1, int y1, uint32_t value) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, clientWidth);
    y1 = std::min(y1, clientHeight);
    // A rectangle off one side can leave x1 below x0; the fill count is then held at 0, and
    // MarkChanged drops the rectangle.
    for (int row = y0; row < y1; ++row)
        std::fill_n(client + static_cast<size_t>(row) * clientWidth + x0, std::max(0, x1 - x0), value);
    if (Overlaps(view, x0, y0, x1, y1)) view.intact = false;
    MarkChanged(x0, y0, x1, y1);
}

void Flush() {
    if (!active->flush(client, clientWidth, clientHeight, changed, changedCount)) {
        // The window let its memory go (a resize): the image moves out
        // before the window is asked for new memory, then goes up whole.
        clientStore.assign(client, client + ClientSize());
        client = clientStore.data();
        PlaceClient();
        changed[0] = {0, 0, clientWidth, clientHeight};
        changedCount = 1;
        active->flush(client, clientWidth, clientHeight, changed, changedCount);
    }
    // view is left alone: flushing does not alter what the client holds, so the next present may
    // still send just a part.
    changedCount = 0;
}

// The pointer is borrowed and goes stale when the image moves, as it can in OpenWindow, Flush and
// CloseWindow.
const uint32_t* ClientImage(int& width, int& height) {
    width = clientWidth;
    height = clientHeight;
    return client;
}

bool PollEvent(Event& event) { return active->pollEvent(event); }

namespace {
std::string lastMessage;
}

// Standard error gets text alone; detail is added on a new line only in what the backend shows and
// LastMessage returns.
void ShowMessage(const char* text, const std::string& detail) {
    std::fprintf(stderr, "quorvane: %s\n", text);
    lastMessage = detail.empty() ? std::string(text) : std::string(text) + "\n" + detail;
    active->showMessage(lastMessage.c_str());
}

const std::string& LastMessage() { return lastMessage; }

std::optional<std::string> ChooseFile(const std::vector<FileFilter>& filters, bool& noDialog) {
    // Cleared first, so that a true afterwards comes from this call and not from an earlier one.
    noDialog = false;
    return active->chooseFile(filters, noDialog);
}

ReadStatus ReadRegularFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes,
                           std::string& reason) {
    uint64_t size = 0;
    return ReadRegularFileStart(path, maxBytes, SIZE_MAX, bytes, size, reason);
}

// The bound applies to the whole file, not to the part read, and size reports the whole file too.
// A file of 5000 bytes with most = 100 and maxBytes = 10000 gives 100 bytes and size 5000; with
// maxBytes = 4000 it is refused.
ReadStatus ReadRegularFileStart(const std::string& path, uint64_t maxBytes, size_t most, std::vector<uint8_t>& bytes,
                                uint64_t& size, std::string& reason) {
    bytes.clear();
    size = 0;
    int fd = OpenMeasured(path, size, reason);
    if (fd < 0) return ReadStatus::Refused;
    ReadStatus status = ReadStatus::Refused;
    if (size > maxBytes)
        reason = "too large (" + std::to_string(size) + " bytes, more than " + std::to_string(maxBytes) + ")";
    else
        status = ReadExactly(fd, static_cast<size_t>(std::min<uint64_t>(size, most)), bytes, reason);
    close(fd);
    return status;
}

// Gives exactly count bytes or none. A refusal before the read starts leaves bytes as the caller
// passed it, unlike ReadRegularFileStart, which clears it first.
ReadStatus ReadFilePrefix(const std::string& path, size_t count, std::vector<uint8_t>& bytes, std::string& reason) {
    uint64_t size = 0;
    int fd = OpenMeasured(path, size, reason);
    if (fd < 0) return ReadStatus::Refused;
    ReadStatus status = ReadStatus::Refused;
    if (size == 0)
        reason = "empty";
    else if (size < count)
        reason = "too short (" + std::to_string(size) + " bytes, less than " + std::to_string(count) + ")";
    else
        status = ReadExactly(fd, count, bytes, reason);
    close(fd);
    return status;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::string reason;
    return ReadRegularFile(path, UINT64_MAX, bytes, reason) == ReadStatus::Ok;
}

// Truncates the file in place, so its old content is gone before the first byte is written;
// ReplaceFile keeps it until the new content is complete.
bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

namespace {

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // A short write goes on from where it stopped; a zero counts as failure, so the loop
        // cannot spin without progress.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// ".NAME.PID-N.tmp": the temporary file of a save by process PID.
pid_t TemporaryOwner(const char* entry) {
    const std::string name = entry;
    const std::string tail = ".tmp";
    if (name.size() < 9 || name[0] != '.' || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return 0;
    // Parsed from the back, so NAME may hold dots and digits itself: in ".map.dat.1234-0.tmp" the
    // digits before ".tmp" lead to the dash, those before the dash to the dot, and the result is
    // 1234. Zero means the name does not fit.
    const size_t end = name.size() - tail.size();
    size_t dash = end;
    while (dash > 0 && name[dash - 1] >= '0' && name[dash - 1] <= '9') --dash;
    if (dash == end || dash == 0 || name[dash - 1] != '-') return 0;
    size_t dot = dash - 1;
    size_t digits = dot;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    // At most nine digits, so the number fits a 32-bit pid_t and stol cannot overflow.
    if (digits == dot || digits < 2 || name[digits - 1] != '.' || dot - digits > 9) return 0;
    return static_cast<pid_t>(std::stol(name.substr(digits, dot - digits)));
}

// What saves killed before their rename left in the folder: ours by name
// and owner, their process gone.
void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TemporaryOwner(entry->d_name);
        // Signal 0 only asks whether the process exists. Success or a refusal for lack of rights
        // means it does; ESRCH alone allows the file to go.
        if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder + entry->d_name;
        struct stat st;
        // lstat does not follow a link, so a symbolic link with a fitting name is left in place.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// So that the rename itself survives a power cut.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place by now, so a failure here goes unreported and ReplaceFile
    // still returns true.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// Writes the new content to a temporary beside the target, syncs and closes it, and renames it
// over the target. Until the rename the old file is untouched, and a failure up to then removes
// the temporary again.
bool ReplaceFile(const std::string& path, const void* data, size_t size, std::string* reason) {
    // Same directory, so that the rename never crosses file systems.
    const size_t slash = path.rfind('/');
    // The slash stays with the folder: "saves/a.dat" splits into "saves/" and "a.dat". Without a
    // slash the folder is empty and the names are relative to the current one.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary;
    int fd = -1;
    bool made = false;
    // Callers pass errno as an argument, so it is read before close and unlink can change it. It
    // returns false so that they can return its result directly.
    auto fail = [&](const std::string& what, int error) {
        if (fd >= 0) ::close(fd);
        if (made) ::unlink(temporary.c_str());
        if (reason) *reason = error ? what + " (" + std::strerror(error) + ")" : what;
        return false;
    };
    struct stat target;
    if (::stat(path.c_str(), &target) == 0) {
        // A pipe would take the bytes and keep nothing; a device is not ours.
        if (S_ISDIR(target.st_mode)) return fail("a directory is in the way", 0);
        if (!S_ISREG(target.st_mode)) return fail("not a regular file", 0);
    }
    RemoveStaleTemporaries(folder);
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL refuses a name already in use, and the next number is tried; another error ends
        // the attempts at once.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail("no file can be made in its folder", errno);
    // Only from here on may fail unlink the name: before this, it could belong to a file this call
    // did not create.
    made = true;
    // A file that is replaced keeps its permissions, as if rewritten.
    struct stat old;
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0)
        return fail("its permissions cannot be kept", errno);
    // Synced before the rename, or a power cut could leave the target's name on content that never
    // reached the disk.
    if (!WriteAll(fd, data, size) || ::fsync(fd) != 0) return fail("cannot be written", errno);
    const int closed = ::close(fd);
    // The descriptor is given up whatever close returned; otherwise fail would close it a second
    // time.
    fd = -1;
    if (closed != 0) return fail("cannot be written", errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        // A directory can still have taken the path since the check at the start.
        if (error == EISDIR || error == ENOTEMPTY || error == EEXIST) return fail("a directory is in the way", 0);
        return fail("cannot take the old file's place", error);
    }
    SyncFolder(folder);
    return true;
}

void SleepMilliseconds(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint64_t TimeStampCounter() {
    if (seeded) {
        // Deterministic: advances by a fixed odd step so that successive
        // reseeds still differ.
        seededCounter += 0x9E3779B97F4A7C15ull;
        // The unsigned sum wraps, and as the step is odd, no value comes back before 2^64 calls.
        // The same seed gives the same sequence.
        return seededCounter;
    }
    return __rdtsc();
}

CivilTime LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

double MonotonicSeconds() {
    using namespace std::chrono;
    // Setting the system's clock does not move this one; only differences between two readings
    // mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on, not those of the machine: bound to 2 of 8, it
    // gives 2.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // hardware_concurrency may return 0 when it cannot tell, hence the floor of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace platform
