// A child process that runs another program of ours under limits, its
// standard output read back through a pipe or handed over in shared
// memory. The parent never waits on it without a deadline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct ChildLimits {
    uint64_t memoryBytes = 0;  // address space; 0: no limit
    double seconds = 0;        // processor time and wall clock; 0: no limit
    // Non-zero: its standard output is a file in shared memory that cannot
    // grow past this many bytes, taken whole once the child has ended. 0: a
    // pipe, read as it comes and bounded by the reader.
    uint64_t answerBytes = 0;
};

// A read-only mapping, unmapped when dropped.
class MappedBytes {
public:
    MappedBytes() = default;
    MappedBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    MappedBytes(MappedBytes&& other) noexcept : data_(other.data_), size_(other.size_) { other.data_ = nullptr; }
    MappedBytes& operator=(MappedBytes&& other) noexcept;
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    ~MappedBytes() { Reset(); }
    void Reset();
    std::span<const uint8_t> Span() const { return {data_, data_ ? size_ : 0}; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

struct Child {
    int pid = -1;
    int output = -1;  // read end of the child's standard output, if a pipe
    int answer = -1;  // the shared-memory file that is its standard output, if not
    int ended = -1;   // readable once it has ended (a pidfd), or -1
    int notice = -1;  // where it says its shared answer is whole, or -1
    double started = 0;
    double seconds = 0;
    std::vector<uint8_t> bytes;  // what it wrote so far through the pipe
    MappedBytes mapped;          // its answer in shared memory, once whole
    // It said its shared answer is whole, and the answer was taken, sealed,
    // while it ends: it can be used before the child is gone.
    bool answered = false;
};

// What the child wrote: the pipe's bytes so far, or the whole shared answer.
std::span<const uint8_t> ChildOutput(const Child& child);

// For a child that ends soon after its work: what it frees stays its own to
// use again, rather than going back to the system to be cleared anew.
void KeepFreedMemory();

// A child with a shared answer finds a pipe at this descriptor; a byte
// there says the answer is whole (SayAnswerWhole), so that the parent can
// take it while the child's memory is still being given back.
constexpr int AnswerNotice = 3;
// In such a child, once nothing maps its answer for writing any more;
// nothing when the descriptor is not a pipe.
void SayAnswerWhole();

enum class ChildState {
    Running,
    Exited,       // exitCode holds its status
    Signalled,    // signal holds the signal that ended it
    TimedOut,     // past its seconds (wall clock or processor time): ended by us
    TooMuchOutput,
};

struct ChildEnd {
    ChildState state = ChildState::Running;
    int exitCode = 0;
    int signal = 0;
};

// Starts program with args. Its standard input and error are /dev/null, no
// other descriptor of ours is left open in it, and its limits (and no core
// dump) are in force before its first instruction.
bool StartChild(const std::string& program, const std::vector<std::string>& args, const ChildLimits& limits,
                Child& child, std::string& reason);
// The same, but the child is a forked copy of this process that runs work
// (its result the exit status): for a helper that has its libraries loaded
// and starts one child per job.
bool ForkChild(int (*work)(void*), void* context, const ChildLimits& limits, Child& child, std::string& reason);
// A long-lived helper without limits of its own: input is the write end of
// its standard input, child.output (non-blocking) the read end of its
// standard output.
bool StartServer(const std::string& program, const std::vector<std::string>& args, Child& child, int& input,
                 std::string& reason);
// The same, forked: a helper of this process that takes its jobs in a row
// from input, under limits.
bool ForkServer(int (*work)(void*), void* context, const ChildLimits& limits, Child& child, int& input,
                std::string& reason);
// False when the descriptor ends or the deadline (MonotonicSeconds) passes
// first.
bool ReadExactly(int fd, void* data, size_t size, double deadline);
bool WriteExactly(int fd, const void* data, size_t size);
void CloseDescriptor(int fd);
// The peak resident set of the largest child reaped so far.
uint64_t LargestChildKilobytes();

// Takes what the child wrote, waiting at most waitMilliseconds for more
// or for its end; ends a child past its time or its output bound. Once the
// state is not Running the child is reaped and its descriptors closed; a
// shared answer stays mapped until the child is started again or dropped.
ChildEnd PollChild(Child& child, int waitMilliseconds, uint64_t maxOutput);
// Kills the child by its process id and reaps it (aside, without waiting,
// once it has answered); nothing if already done.
void EndChild(Child& child);
// Polls until the child is done.
ChildEnd FinishChild(Child& child, uint64_t maxOutput);

// The folder of the running program, with a trailing slash; empty when the
// system does not say.
std::string ProgramFolder();
bool IsExecutable(const std::string& path);

// The path with every link and dot resolved, or empty when it does not
// exist.
std::string CanonicalPath(const std::string& path);

// For a child that answers on its standard output.
bool WriteStandardOutput(const void* data, size_t size);

}  // namespace platform

namespace platform {
// The machine's memory in bytes (0 when the system does not say).
uint64_t PhysicalMemoryBytes();
}  // namespace platform
