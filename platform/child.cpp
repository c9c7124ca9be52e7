#include "platform/child.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {
namespace {

void CloseOutput(Child& child) {
    if (child.output >= 0) ::close(child.output);
    child.output = -1;
}

// Everything of the parent's that watches a child.
void CloseAll(Child& child) {
    CloseOutput(child);
    for (int* fd : {&child.answer, &child.ended, &child.notice}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// Between fork and exec only calls that are safe there. input < 0: the
// child reads /dev/null; notice >= 0: the write end of its AnswerNotice.
void PrepareChild(const ChildLimits& limits, int input, int writeEnd, int notice = -1) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(input >= 0 ? input : null, 0) < 0 || ::dup2(null, 2) < 0 || ::dup2(writeEnd, 1) < 0)
        ::_exit(127);
    if (notice >= 0) {
        // dup2 onto itself would keep the close-on-exec flag.
        if (notice == AnswerNotice ? ::fcntl(notice, F_SETFD, 0) < 0 : ::dup2(notice, AnswerNotice) < 0) ::_exit(127);
    }
    ::syscall(SYS_close_range, notice >= 0 ? AnswerNotice + 1u : 3u, ~0u, 0u);
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#ifndef QUORVANE_SANITIZED
    // The sanitizers reserve terabytes of shadow address space up front.
    if (limits.memoryBytes) {
        rlimit memory{limits.memoryBytes, limits.memoryBytes};
        ::setrlimit(RLIMIT_AS, &memory);
    }
#endif
    if (limits.seconds > 0) {
        // Whole seconds, one more than the wall clock allows: the clock
        // ends it first unless it has the processor to itself.
        const rlim_t cpu = static_cast<rlim_t>(limits.seconds) + 1;
        rlimit time{cpu, cpu + 1};
        ::setrlimit(RLIMIT_CPU, &time);
    }
    if (limits.answerBytes) {
        // Past the bound a write ends it with SIGXFSZ.
        rlimit answer{limits.answerBytes, limits.answerBytes};
        ::setrlimit(RLIMIT_FSIZE, &answer);
    }
    // What the parent ignores must not be ignored here.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
}

// The parent's end of a child's output, once it runs: a pipe's read end
// (readEnd), or the shared file it writes (answer).
void Adopt(Child& child, pid_t pid, int readEnd, int answer, double seconds, int notice = -1) {
    if (readEnd >= 0) {
        ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
        // Large answers pass in fewer turns; the system may give less.
        ::fcntl(readEnd, F_SETPIPE_SZ, 1 << 20);
    }
    child.pid = pid;
    child.output = readEnd;
    child.answer = answer;
    child.notice = notice;
    child.answered = false;
    child.ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    child.started = MonotonicSeconds();
    child.seconds = seconds;
    child.bytes.clear();
    child.mapped.Reset();
}

bool OpenPipe(int ends[2], std::string& reason) {
    if (::pipe2(ends, O_CLOEXEC) == 0) return true;
    reason = std::string("no pipe for the child (") + std::strerror(errno) + ")";
    return false;
}

// The child's standard output: both ends of a pipe, or a shared file as
// both (sealable, so that the parent can freeze it before reading).
bool OpenOutput(bool shared, int ends[2], std::string& reason) {
    if (!shared) return OpenPipe(ends, reason);
    ends[0] = ends[1] = ::memfd_create("quorvane-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (ends[0] >= 0) return true;
    reason = std::string("no shared memory for the child (") + std::strerror(errno) + ")";
    return false;
}

void CloseEnds(int ends[2]) {
    ::close(ends[0]);
    if (ends[1] != ends[0]) ::close(ends[1]);
}

pid_t Fork(int ends[2], std::string& reason) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        reason = std::string("no child process (") + std::strerror(errno) + ")";
        CloseEnds(ends);
    }
    return pid;
}

constexpr int Frozen = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// True once nothing can grow, shrink or write the file any more; fails
// while something maps it for writing.
bool Seal(int fd) {
    const auto sealed = [fd] {
        const int seals = ::fcntl(fd, F_GET_SEALS);
        return seals >= 0 && (seals & Frozen) == Frozen;
    };
    if (sealed()) return true;
    ::fcntl(fd, F_ADD_SEALS, Frozen);
    return sealed();
}

// The child's answer once it has ended. Sealed first, so that nothing it
// left behind can grow, shrink or write the file under the parent's reading;
// a file that cannot be sealed is copied out instead of mapped.
ChildState TakeAnswer(Child& child, uint64_t maxOutput) {
    const int fd = child.answer;
    const bool sealed = Seal(fd);
    struct stat s;
    ChildState state = ChildState::Exited;
    if (::fstat(fd, &s) != 0 || s.st_size < 0) {
        state = ChildState::Signalled;
    } else if (static_cast<uint64_t>(s.st_size) > maxOutput) {
        state = ChildState::TooMuchOutput;
    } else if (s.st_size > 0 && sealed) {
        const size_t size = static_cast<size_t>(s.st_size);
        // Populated at once: the whole answer is read straight away.
        void* at = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
        if (at != MAP_FAILED) child.mapped = MappedBytes(static_cast<const uint8_t*>(at), size);
    }
    if (state == ChildState::Exited && s.st_size > 0 && child.mapped.Span().empty()) {
        std::vector<uint8_t>& bytes = child.bytes;
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(s.st_size), maxOutput) + 1));
        size_t got = 0;
        for (ssize_t n; got < bytes.size() && (n = ::pread(fd, bytes.data() + got, bytes.size() - got,
                                                           static_cast<off_t>(got))) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        if (got > maxOutput) state = ChildState::TooMuchOutput;
    }
    if (state == ChildState::TooMuchOutput) std::vector<uint8_t>().swap(child.bytes);
    return state;
}

// The answer of a child that says it is whole, before it has ended: only
// sealed and mapped, never copied (it could still be written), and within
// its bound; anything else waits for the child's end, as if it had not said.
void TakeWholeAnswer(Child& child, uint64_t maxOutput) {
    char said = 0;
    const ssize_t n = ::read(child.notice, &said, 1);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    ::close(child.notice);
    child.notice = -1;
    if (n != 1 || !Seal(child.answer)) return;
    if (TakeAnswer(child, maxOutput) == ChildState::Exited && !child.mapped.Span().empty()) {
        child.answered = true;
    } else {
        child.mapped.Reset();
        std::vector<uint8_t>().swap(child.bytes);
    }
}

std::vector<char*> Arguments(std::vector<std::string>& strings) {
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

ChildEnd Reap(Child& child, ChildState forced) {
    ChildEnd end;
    int status = 0;
    pid_t got;
    do got = ::waitpid(child.pid, &status, 0);
    while (got < 0 && errno == EINTR);
    child.pid = -1;
    CloseAll(child);
    if (forced != ChildState::Running) {
        end.state = forced;
    } else if (got > 0 && WIFEXITED(status)) {
        end.state = ChildState::Exited;
        end.exitCode = WEXITSTATUS(status);
    } else if (got > 0 && WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
        // Its processor time ran out.
        end.state = end.signal == SIGXCPU ? ChildState::TimedOut : ChildState::Signalled;
    } else {
        end.state = ChildState::Signalled;
    }
    return end;
}

}  // namespace

bool ForkChild(int (*work)(void*), void* context, const ChildLimits& limits, Child& child, std::string& reason) {
    const bool shared = limits.answerBytes != 0;
    int ends[2];
    if (!OpenOutput(shared, ends, reason)) return false;
    int notice[2] = {-1, -1};
    if (shared && !OpenPipe(notice, reason)) {
        CloseEnds(ends);
        return false;
    }
    const pid_t pid = Fork(ends, reason);
    if (pid < 0) {
        for (int fd : notice) CloseDescriptor(fd);
        return false;
    }
    if (pid == 0) {
        PrepareChild(limits, -1, ends[1], notice[1]);
        // No exit handlers: they belong to the process it was forked from.
        ::_exit(work(context));
    }
    if (shared) {
        ::close(notice[1]);
        ::fcntl(notice[0], F_SETFL, ::fcntl(notice[0], F_GETFL) | O_NONBLOCK);
        Adopt(child, pid, -1, ends[0], limits.seconds, notice[0]);
    } else {
        ::close(ends[1]);
        Adopt(child, pid, ends[0], -1, limits.seconds);
    }
    return true;
}

// A started program is a forked child whose work is to become that program;
// 127 says it could not.
static int BecomeProgram(void* argvData) {
    char** v = static_cast<char**>(argvData);
    ::execv(v[0], v);
    return 127;
}

bool StartChild(const std::string& program, const std::vector<std::string>& args, const ChildLimits& limits,
                Child& child, std::string& reason) {
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv = Arguments(strings);
    return ForkChild(BecomeProgram, argv.data(), limits, child, reason);
}

bool ForkServer(int (*work)(void*), void* context, const ChildLimits& limits, Child& child, int& input,
                std::string& reason) {
    int requests[2];
    if (!OpenPipe(requests, reason)) return false;
    int ends[2];
    if (!OpenPipe(ends, reason)) {
        ::close(requests[0]);
        ::close(requests[1]);
        return false;
    }
    const pid_t pid = Fork(ends, reason);
    if (pid < 0) {
        ::close(requests[0]);
        ::close(requests[1]);
        return false;
    }
    if (pid == 0) {
        PrepareChild(limits, requests[0], ends[1]);
        ::_exit(work(context));
    }
    ::close(ends[1]);
    ::close(requests[0]);
    Adopt(child, pid, ends[0], -1, limits.seconds);
    input = requests[1];
    return true;
}

bool StartServer(const std::string& program, const std::vector<std::string>& args, Child& child, int& input,
                 std::string& reason) {
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv = Arguments(strings);
    return ForkServer(BecomeProgram, argv.data(), {}, child, input, reason);
}

bool ReadExactly(int fd, void* data, size_t size, double deadline) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const double left = deadline - MonotonicSeconds();
        if (left <= 0) return false;
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(std::min(left, 60.0) * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteExactly(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void CloseDescriptor(int fd) {
    if (fd >= 0) ::close(fd);
}

uint64_t LargestChildKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss);
}

ChildEnd PollChild(Child& child, int waitMilliseconds, uint64_t maxOutput) {
    if (child.pid < 0) return {ChildState::Signalled, 0, 0};
    auto timedOut = [&] { return child.seconds > 0 && MonotonicSeconds() - child.started >= child.seconds; };
    int wait = waitMilliseconds;
    if (child.seconds > 0) {
        const double left = child.started + child.seconds - MonotonicSeconds();
        wait = std::min(wait, std::max(0, static_cast<int>(left * 1000) + 1));
    }
    if (child.output >= 0) {
        pollfd p{child.output, POLLIN, 0};
        if (::poll(&p, 1, wait) > 0) {
            constexpr size_t Chunk = 1 << 20;
            for (;;) {
                const size_t had = child.bytes.size();
                // One byte past the bound is enough to know it is too much.
                // Grown with the answer: a small one is not paid for as a
                // large one (the bytes are zeroed before the read fills them).
                const size_t step = std::clamp<size_t>(had, 1 << 16, Chunk);
                const size_t room = static_cast<size_t>(std::min<uint64_t>(step, maxOutput + 1 - had));
                if (child.bytes.capacity() < had + room) child.bytes.reserve(2 * (had + room));
                child.bytes.resize(had + room);
                const ssize_t n = ::read(child.output, child.bytes.data() + had, room);
                child.bytes.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
                if (child.bytes.size() > maxOutput) {
                    ::kill(child.pid, SIGKILL);
                    return Reap(child, ChildState::TooMuchOutput);
                }
                if (n > 0) continue;
                if (n == 0) CloseOutput(child);  // it closed its end: it is ending
                else if (errno == EINTR) continue;
                break;
            }
        }
    } else {
        // Nothing to read until it ends or says its shared answer is whole
        // (or its pipe closed): wait for either, or failing that a short nap.
        pollfd p[2] = {{child.ended, POLLIN, 0}, {child.notice, POLLIN, 0}};
        if (child.ended >= 0 || child.notice >= 0)
            ::poll(p, 2, std::min(wait, 100));
        else if (wait > 0)
            SleepMilliseconds(std::min(wait, 2));
        if (child.notice >= 0 && p[1].revents != 0) TakeWholeAnswer(child, maxOutput);
    }
    int status = 0;
    const pid_t got = ::waitpid(child.pid, &status, WNOHANG);
    if (got == child.pid) {
        // Reaped already: the result comes from status.
        ChildEnd end;
        child.pid = -1;
        if (child.output >= 0) {
            // Whatever it wrote before it ended is still in the pipe.
            uint8_t chunk[1 << 16];
            ssize_t n;
            while ((n = ::read(child.output, chunk, sizeof chunk)) > 0 &&
                   child.bytes.size() + static_cast<uint64_t>(n) <= maxOutput)
                child.bytes.insert(child.bytes.end(), chunk, chunk + n);
        }
        if (WIFEXITED(status)) {
            end.state = ChildState::Exited;
            end.exitCode = WEXITSTATUS(status);
            if (child.answer >= 0 && !child.answered) end.state = TakeAnswer(child, maxOutput);
        } else {
            end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            end.state = end.signal == SIGXCPU ? ChildState::TimedOut : ChildState::Signalled;
            // A shared answer's bound is the file size limit.
            if (end.signal == SIGXFSZ && child.answer >= 0) end.state = ChildState::TooMuchOutput;
        }
        if (end.state == ChildState::TooMuchOutput) end.signal = 0;
        CloseAll(child);
        return end;
    }
    if (timedOut()) {
        ::kill(child.pid, SIGKILL);
        return Reap(child, ChildState::TimedOut);
    }
    return {};
}

void EndChild(Child& child) {
    if (child.pid < 0) {
        CloseAll(child);
        return;
    }
    ::kill(child.pid, SIGKILL);
    if (child.answered) {
        // Its answer is taken: nobody need wait while its memory is given
        // back. Reaped aside, or here if no thread can be had.
        const pid_t pid = child.pid;
        child.pid = -1;
        CloseAll(child);
        const auto reap = [pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        };
        try {
            std::thread(reap).detach();
        } catch (const std::system_error&) {
            reap();
        }
        return;
    }
    Reap(child, ChildState::Signalled);
}

ChildEnd FinishChild(Child& child, uint64_t maxOutput) {
    for (;;) {
        const ChildEnd end = PollChild(child, 100, maxOutput);
        if (end.state != ChildState::Running) return end;
    }
}

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsExecutable(const std::string& path) {
    struct stat s;
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string CanonicalPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool WriteStandardOutput(const void* data, size_t size) { return WriteExactly(1, data, size); }

void KeepFreedMemory() {
    // Blocks up to the largest threshold glibc takes come from its heap,
    // which is then never trimmed.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

void SayAnswerWhole() {
    struct stat s;
    if (::fstat(AnswerNotice, &s) != 0 || !S_ISFIFO(s.st_mode)) return;
    // Sealed here, where it costs least: sealing waits until the system
    // lets go of the pages just written, and this process would hold them
    // while it ends.
    ::fcntl(1, F_ADD_SEALS, Frozen);
    (void)!::write(AnswerNotice, "", 1);
}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
    if (this != &other) {
        Reset();
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
    }
    return *this;
}

void MappedBytes::Reset() {
    if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

std::span<const uint8_t> ChildOutput(const Child& child) {
    return child.mapped.Span().empty() ? std::span<const uint8_t>(child.bytes) : child.mapped.Span();
}

}  // namespace platform

namespace platform {

uint64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

}  // namespace platform
