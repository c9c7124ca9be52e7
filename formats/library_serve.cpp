#include "formats/library_serve.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr uint32_t ServedMagic = 0x56535651;  // "QVSV"
constexpr uint32_t MaxPathBytes = 1 << 16;

// Plain numbers in this machine's order: both ends are one build.
struct ServedHeader {
    uint32_t magic = ServedMagic;
    uint32_t state = 0;
    int32_t exitCode = 0;
    int32_t signal = 0;
    double seconds = 0;
    uint64_t largestChildKilobytes = 0;
    uint64_t size = 0;
};

int ReadOne(void* path) { return RunLibraryChild(*static_cast<const std::string*>(path)); }

constexpr double Forever = 1e18;

}  // namespace

int ServeLibraryImports(const ImportLimits& limits) {
    const uint64_t memory = ImportMemoryBytes(limits);
    const uint64_t maxAnswer = std::min<uint64_t>(memory, 4ull << 30);
    for (;;) {
        uint32_t length = 0;
        if (!platform::ReadExactly(0, &length, sizeof length, Forever)) return 0;
        if (length == 0 || length > MaxPathBytes) return 2;
        std::string path(length, '\0');
        if (!platform::ReadExactly(0, path.data(), length, Forever)) return 2;
        platform::Child child;
        std::string reason;
        ServedHeader header;
        const double started = platform::MonotonicSeconds();
        platform::ChildEnd end{platform::ChildState::Exited, 127, 0};
        if (platform::ForkChild(ReadOne, &path, {memory, limits.seconds}, child, reason))
            end = platform::FinishChild(child, maxAnswer);
        header.state = static_cast<uint32_t>(end.state);
        header.exitCode = end.exitCode;
        header.signal = end.signal;
        header.seconds = platform::MonotonicSeconds() - started;
        header.largestChildKilobytes = platform::LargestChildKilobytes();
        header.size = end.state == platform::ChildState::TooMuchOutput ? 0 : child.bytes.size();
        if (!platform::WriteStandardOutput(&header, sizeof header) ||
            !platform::WriteStandardOutput(child.bytes.data(), header.size))
            return 1;
    }
}

bool StartLibraryServer(const ImportLimits& limits, LibraryServer& server, std::string& reason) {
    const std::string helper = LibraryHelperPath();
    if (helper.empty()) {
        reason = "the import helper quorvane-import is not beside the program";
        return false;
    }
    server.limits = limits;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.17g", limits.seconds);
    return platform::StartServer(
        helper, {"--serve", std::to_string(ImportMemoryBytes(limits) >> 20), seconds}, server.helper,
        server.requests, reason);
}

bool ServeLibraryImport(LibraryServer& server, const std::string& path, ServedImport& served, std::string& failure) {
    served = {};
    const uint32_t length = static_cast<uint32_t>(path.size());
    if (length == 0 || length > MaxPathBytes) {
        failure = "a path the server does not take";
        return false;
    }
    if (!platform::WriteExactly(server.requests, &length, sizeof length) ||
        !platform::WriteExactly(server.requests, path.data(), length)) {
        failure = "the server no longer reads";
        return false;
    }
    // The child's timeout, plus room for a machine under load.
    const double deadline = platform::MonotonicSeconds() + server.limits.seconds + 10;
    ServedHeader header;
    if (!platform::ReadExactly(server.helper.output, &header, sizeof header, deadline)) {
        failure = "the server fell silent";
        return false;
    }
    const uint64_t maxAnswer = std::min<uint64_t>(ImportMemoryBytes(server.limits), 4ull << 30);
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
    served.progress = JudgeLibraryAnswer(end, bytes, server.limits, served.set, served.notes, served.reason);
    served.seconds = header.seconds;
    served.largestChildKilobytes = header.largestChildKilobytes;
    return true;
}

void StopLibraryServer(LibraryServer& server) {
    platform::CloseDescriptor(server.requests);
    server.requests = -1;
    platform::EndChild(server.helper);
}
