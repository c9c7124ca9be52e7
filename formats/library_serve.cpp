/*
 * Runs many imports through one long-lived helper and holds both ends of that conversation. The
 * calling side starts the helper with its limits as arguments, sends a path as a length and its
 * bytes, then reads a fixed header and the child's answer, which JudgeLibraryAnswer turns into a
 * result. The helper side reads paths from standard input and runs each in a fresh forked child or
 * in one reused worker, which has pipes and a reply header of its own. Requests and answers
 * alternate one at a time, so a read that stops midway leaves the two ends out of step.
 */
#include "formats/library_serve.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/platform.h"
#include "platform/served_child.h"

namespace {

constexpr uint32_t ServedMagic = 0x56535651;  // "QVSV"
constexpr uint32_t WorkerMagic = 0x57535651;  // "QVSW"
constexpr uint32_t MaxPathBytes = 1 << 16;

// Plain numbers in this machine's order: both ends are one build.
struct ServedHeader {
    // Exactly size bytes of answer follow the header. The caller checks magic, state and size
    // before it uses any of them.
    uint32_t magic = ServedMagic;
    uint32_t state = 0;
    int32_t exitCode = 0;
    int32_t signal = 0;
    double seconds = 0;
    uint64_t largestChildKilobytes = 0;
    uint64_t size = 0;
};

// A worker's answer to one path: the child's status, its peak so far, and
// the bytes the child wrote.
struct WorkerReply {
    uint32_t magic = WorkerMagic;
    int32_t exitCode = 0;
    uint64_t peakKilobytes = 0;
    uint64_t size = 0;
};

// The worker is replaced long before leaks or a swollen heap could change
// what the next file gets, or idle workers could hold much memory: after a
// thousand files, or once it has held an eighth of its limit.
constexpr long WorkerInputs = 1000;

// Fits RunLibraryChild to the callback that ForkChild takes. The pointer leads to a string of the
// server's, which the child sees in its own copy of the memory after the fork.
int ReadOne(void* path) { return RunLibraryChild(*static_cast<const std::string*>(path)); }

// A deadline the monotonic clock does not reach, for reads that may wait as long as it takes for
// the next path.
constexpr double Forever = 1e18;

// ended is true only when no whole length could be read, which callers take as the normal end and
// answer with status 0. A length of 0 or above 65536, or a path cut short, leaves it false and
// gives status 2. The length is checked before anything is allocated for it.
bool ReadPath(int fd, std::string& path, bool& ended) {
    uint32_t length = 0;
    ended = !platform::ReadExactly(fd, &length, sizeof length, Forever);
    if (ended) return false;
    if (length == 0 || length > MaxPathBytes) return false;
    path.assign(length, '\0');
    return platform::ReadExactly(fd, path.data(), length, Forever);
}

// Callers keep the path between 1 and MaxPathBytes bytes; ReadPath at the other end gives up on
// anything else.
bool SendPath(int fd, const std::string& path) {
    const uint32_t length = static_cast<uint32_t>(path.size());
    return platform::WriteExactly(fd, &length, sizeof length) && platform::WriteExactly(fd, path.data(), length);
}

// The worker: the very child a real import runs, once per path it is sent,
// each under a fresh allowance of processor time.
int RunWorker(void* limitsData) {
    const ImportLimits& limits = *static_cast<const ImportLimits*>(limitsData);
    // What RunLibraryChild writes to standard output is captured, so that its size can be sent
    // ahead of it. Replies go out through the descriptor returned here.
    const int replies = platform::CaptureStandardOutput();
    if (replies < 0) return 127;
    std::vector<uint8_t> answer;
    for (;;) {
        std::string path;
        bool ended = false;
        if (!ReadPath(0, path, ended)) return ended ? 0 : 2;
        platform::LimitProcessorSeconds(limits.seconds);
        WorkerReply reply;
        reply.exitCode = RunLibraryChild(path);
        if (!platform::TakeCapturedOutput(answer)) return 1;
        reply.peakKilobytes = platform::OwnPeakKilobytes();
        reply.size = answer.size();
        if (!platform::WriteExactly(replies, &reply, sizeof reply) ||
            !platform::WriteExactly(replies, answer.data(), answer.size()))
            return 1;
    }
}

// A negative child.pid means there is no worker, and ThroughWorker then forks one. Whatever ends a
// worker has to leave the pid negative and requests at -1.
struct Worker {
    platform::Child child;
    int requests = -1;
    long inputs = 0;
};

// Closing the request pipe first lets a worker that waits for a path see the end of its input.
// This is also called when no worker was ever started, as in fork mode.
void EndWorker(Worker& worker) {
    platform::CloseDescriptor(worker.requests);
    worker.requests = -1;
    platform::EndChild(worker.child);
    worker.inputs = 0;
}

// One path through the worker, started afresh when there is none; it is
// ended after anything but a plain answer, so the next path gets a new one.
platform::ChildEnd ThroughWorker(Worker& worker, ImportLimits& limits, const std::string& path, uint64_t maxAnswer,
                                 std::vector<uint8_t>& bytes, uint64_t& peak) {
    bytes.clear();
    std::string reason;
    // The worker gets no time limit of its own (the 0), since it outlives any one file; the
    // deadline below and the processor limit inside the worker bound each path. Status 127 makes
    // JudgeEnd say that the helper could not be started.
    if (worker.child.pid < 0 &&
        !platform::ForkServer(RunWorker, &limits, {ImportMemoryBytes(limits), 0, maxAnswer}, worker.child,
                              worker.requests, reason))
        return {platform::ChildState::Exited, 127, 0};
    const double deadline = platform::MonotonicSeconds() + limits.seconds;
    WorkerReply reply;
    if (SendPath(worker.requests, path) &&
        platform::ReadExactly(worker.child.output, &reply, sizeof reply, deadline)) {
        // With no bytes to decode, status 2 ends up as "the mesh library ended with status 2".
        if (reply.magic != WorkerMagic) {
            EndWorker(worker);
            return {platform::ChildState::Exited, 2, 0};
        }
        peak = std::max(peak, reply.peakKilobytes);
        // Checked before the resize, so a wrong size cannot ask for a huge buffer.
        if (reply.size > maxAnswer) {
            EndWorker(worker);
            return {platform::ChildState::TooMuchOutput, 0, 0};
        }
        bytes.resize(static_cast<size_t>(reply.size));
        if (platform::ReadExactly(worker.child.output, bytes.data(), bytes.size(), deadline)) {
            // Dividing by 8192 turns bytes into kilobytes and takes an eighth: a limit of 2 GiB
            // gives 262144 KB, or 256 MB. The answer is already in bytes here, so ending the
            // worker loses nothing.
            if (++worker.inputs >= WorkerInputs || reply.peakKilobytes > ImportMemoryBytes(limits) / 8192)
                EndWorker(worker);
            return {platform::ChildState::Exited, reply.exitCode, 0};
        }
        bytes.clear();
    }
    // Comes before the case of a worker that ended by itself: past the deadline it may still be
    // running and has to be ended here.
    if (platform::MonotonicSeconds() >= deadline) {
        EndWorker(worker);
        return {platform::ChildState::TimedOut, 0, 0};
    }
    // It ended on its own: a crash, the memory limit, or its processor time.
    platform::CloseDescriptor(worker.requests);
    worker.requests = -1;
    worker.inputs = 0;
    platform::ChildEnd end = platform::FinishChild(worker.child, maxAnswer);
    // The same Child is used for the next worker, so leftover output must not stay in it.
    worker.child.bytes.clear();
    // As a real import's child that writes past its bound.
    if (end.state == platform::ChildState::Signalled && end.signal == SIGXFSZ)
        end = {platform::ChildState::TooMuchOutput, 0, 0};
    return end;
}

}  // namespace

int ServeLibraryImports(const ImportLimits& given, bool persistent) {
    // ForkServer takes a pointer to data that is not const, hence a copy of its own.
    ImportLimits limits = given;
    const uint64_t memory = ImportMemoryBytes(limits);
    const uint64_t maxAnswer = std::min<uint64_t>(memory, 4ull << 30);
    // A worker that ended must not end the server with it.
    platform::IgnoreBrokenPipes();
    Worker worker;
    for (;;) {
        std::string path;
        bool ended = false;
        if (!ReadPath(0, path, ended)) {
            EndWorker(worker);
            return ended ? 0 : 2;
        }
        ServedHeader header;
        const double started = platform::MonotonicSeconds();
        // Stands when ForkChild fails, so that the caller hears the child could not be started.
        platform::ChildEnd end{platform::ChildState::Exited, 127, 0};
        std::vector<uint8_t> bytes;
        uint64_t peak = 0;
        if (persistent) {
            end = ThroughWorker(worker, limits, path, maxAnswer, bytes, peak);
        } else {
            platform::Child child;
            std::string reason;
            if (platform::ForkChild(ReadOne, &path, {memory, limits.seconds, maxAnswer}, child, reason))
                end = platform::FinishChild(child, maxAnswer);
            // The output belongs to child, which is gone at the end of this block, so it is copied
            // out.
            const std::span<const uint8_t> answer = platform::ChildOutput(child);
            bytes.assign(answer.begin(), answer.end());
        }
        header.state = static_cast<uint32_t>(end.state);
        header.exitCode = end.exitCode;
        header.signal = end.signal;
        header.seconds = platform::MonotonicSeconds() - started;
        header.largestChildKilobytes = std::max(platform::LargestChildKilobytes(), peak);
        // An oversized answer is reported by its state alone. Sending what was gathered of it
        // would help nobody, and a size above the bound would be refused as out of form.
        header.size = end.state == platform::ChildState::TooMuchOutput ? 0 : bytes.size();
        if (!platform::WriteStandardOutput(&header, sizeof header) ||
            !platform::WriteStandardOutput(bytes.data(), header.size)) {
            EndWorker(worker);
            return 1;
        }
    }
}

bool StartLibraryServer(const ImportLimits& limits, bool persistent, LibraryServer& server, std::string& reason) {
    const std::string helper = LibraryHelperPath();
    if (helper.empty()) {
        reason = "the import helper quorvane-import is not beside the program";
        return false;
    }
    server.limits = limits;
    server.persistent = persistent;
    char seconds[32];
    // Seventeen significant digits bring a double back unchanged: 0.1 is sent as
    // 0.10000000000000001. The memory limit is sent in whole megabytes, rounded down, so the
    // helper's bound on an answer does not exceed the one ServeLibraryImport checks against.
    std::snprintf(seconds, sizeof seconds, "%.17g", limits.seconds);
    const std::string megabytes = std::to_string(ImportMemoryBytes(limits) >> 20);
    return platform::StartServer(helper, {"--serve", megabytes, seconds, persistent ? "persistent" : "fork"},
                                 server.helper, server.requests, reason);
}

bool ServeLibraryImport(LibraryServer& server, const std::string& path, ServedImport& served, std::string& failure) {
    served = {};
    // Refused before a byte is sent, so the server is still in step and can take the next path.
    if (path.empty() || path.size() > MaxPathBytes) {
        failure = "a path the server does not take";
        return false;
    }
    if (!SendPath(server.requests, path)) {
        failure = "the server no longer reads";
        return false;
    }
    // The child's timeout, plus room for a machine under load.
    const double deadline = platform::MonotonicSeconds() + server.limits.seconds + 10;
    ServedHeader header;
    if (!platform::ReadExactly(server.helper.output, &header, sizeof header, deadline)) {
        // A read that fails before the deadline means that the pipe closed; one that fails at or
        // after it means that nothing came in time.
        failure = platform::MonotonicSeconds() < deadline ? "the server ended" : "the server fell silent";
        return false;
    }
    const uint64_t maxAnswer = std::min<uint64_t>(ImportMemoryBytes(server.limits), 4ull << 30);
    // The state is checked before it is cast back to the enum, and the size before a buffer is
    // made for it.
    if (header.magic != ServedMagic || header.state > static_cast<uint32_t>(platform::ChildState::TooMuchOutput) ||
        header.size > maxAnswer) {
        failure = "the server answered out of form";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(header.size));
    if (!platform::ReadExactly(server.helper.output, bytes.data(), bytes.size(), deadline)) {
        failure = "the server's answer ended early";
        return false;
    }
    const platform::ChildEnd end{static_cast<platform::ChildState>(header.state), header.exitCode, header.signal};
    // A refused file still returns true: the refusal is in served.progress, while false is kept
    // for the exchange itself.
    served.progress = JudgeLibraryAnswer(end, bytes, server.limits, served.set, served.notes, served.reason);
    served.seconds = header.seconds;
    served.largestChildKilobytes = header.largestChildKilobytes;
    return true;
}

// The closed pipe ends the helper's wait for paths, upon which it ends its worker and returns 0.
void StopLibraryServer(LibraryServer& server) {
    platform::CloseDescriptor(server.requests);
    server.requests = -1;
    platform::EndChild(server.helper);
}
