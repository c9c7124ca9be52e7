// The parent's side of the fenced import: start the helper under limits,
// take its answer, check it, and turn every way it can fail into a reason.
#include <algorithm>
#include <csignal>
#include <cstdio>

#include "formats/library.h"
#include "formats/library_serve.h"
#include "platform/child.h"
#include "platform/platform.h"

struct LibraryImport {
    platform::Child child;
    ImportLimits limits;
    uint64_t memoryBytes = 0;
};

namespace {

const char* const HelperName = "quorvane-import";

}  // namespace

// Beside the program (a build folder), or where make install puts it.
std::string LibraryHelperPath() {
    const std::string folder = platform::ProgramFolder();
    for (const std::string& candidate : {folder + HelperName, folder + "../libexec/quorvane/" + HelperName})
        if (platform::IsExecutable(candidate)) return candidate;
    return {};
}

namespace {

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

uint64_t MaxAnswer(uint64_t memoryBytes) { return std::min<uint64_t>(memoryBytes, 4ull << 30); }

}  // namespace

ImportProgress JudgeLibraryAnswer(const platform::ChildEnd& end, std::span<const uint8_t> bytes,
                                  const ImportLimits& limits, TriangleSet& set, std::vector<std::string>& notes,
                                  std::string& reason) {
    const uint64_t memoryBytes = ImportMemoryBytes(limits);
    switch (end.state) {
        case platform::ChildState::Running: return ImportProgress::Running;
        case platform::ChildState::TimedOut:
            reason = "the mesh library did not finish in " + Seconds(limits.seconds) + " s";
            return ImportProgress::Refused;
        case platform::ChildState::Signalled:
            reason = "the mesh library crashed (signal " + std::to_string(end.signal) + ")";
            return ImportProgress::Refused;
        case platform::ChildState::TooMuchOutput:
            reason = "the mesh library's answer is larger than " + std::to_string(MaxAnswer(memoryBytes) >> 20) + " MB";
            return ImportProgress::Refused;
        case platform::ChildState::Exited: break;
    }
    if (end.exitCode == LibraryChildOutOfMemory) {
        reason = "the mesh library needed more than " + std::to_string(memoryBytes >> 20) + " MB";
        return ImportProgress::Refused;
    }
    if (end.exitCode == 127) {
        reason = "the import helper could not be started";
        return ImportProgress::Refused;
    }
    LibraryModel model;
    const WireStatus status = DecodeLibraryModel(bytes.data(), bytes.size(), model, reason);
    if (status != WireStatus::Ok) {
        if (status == WireStatus::Damaged && end.exitCode != 0)
            reason = "the mesh library ended with status " + std::to_string(end.exitCode);
        return ImportProgress::Refused;
    }
    set = std::move(model.set);
    if (std::find(model.joinable.begin(), model.joinable.end(), 1) != model.joinable.end())
        JoinCoincidentCorners(set, std::vector<bool>(model.joinable.begin(), model.joinable.end()));
    notes = std::move(model.notes);
    return ImportProgress::Done;
}

uint64_t ImportMemoryBytes(const ImportLimits& limits) {
    if (limits.memoryMegabytes) return limits.memoryMegabytes << 20;
    const uint64_t half = platform::PhysicalMemoryBytes() / 2;
    const uint64_t fallback = DefaultImportMegabytes << 20;
    return half ? std::min(half, fallback) : fallback;
}

LibraryImport* StartLibraryImport(const std::string& path, const ImportLimits& limits, std::string& reason) {
    const std::string helper = LibraryHelperPath();
    if (helper.empty()) {
        reason = std::string("the import helper ") + HelperName + " is not beside the program";
        return nullptr;
    }
    auto* import = new LibraryImport;
    import->limits = limits;
    import->memoryBytes = ImportMemoryBytes(limits);
    const platform::ChildLimits childLimits{import->memoryBytes, limits.seconds, MaxAnswer(import->memoryBytes)};
    if (!platform::StartChild(helper, {path}, childLimits, import->child, reason)) {
        delete import;
        return nullptr;
    }
    return import;
}

ImportProgress PollLibraryImport(LibraryImport* import, int waitMilliseconds, TriangleSet& set,
                                 std::vector<std::string>& notes, std::string& reason) {
    const platform::ChildEnd end = platform::PollChild(import->child, waitMilliseconds, MaxAnswer(import->memoryBytes));
    return JudgeLibraryAnswer(end, platform::ChildOutput(import->child), import->limits, set, notes, reason);
}

void FreeLibraryImport(LibraryImport* import) {
    if (!import) return;
    platform::EndChild(import->child);
    delete import;
}

double LibraryImportSeconds(const LibraryImport* import) {
    return platform::MonotonicSeconds() - import->child.started;
}

bool ImportWithLibrary(const std::string& path, TriangleSet& set, std::string& reason, const ImportLimits& limits,
                       std::vector<std::string>* notes) {
    if (!LibraryAvailable()) {
        LibraryModel unused;
        return ExtractLibraryModel(path, unused, reason);
    }
    LibraryImport* import = StartLibraryImport(path, limits, reason);
    if (!import) return false;
    std::vector<std::string> said;
    ImportProgress progress;
    while ((progress = PollLibraryImport(import, 100, set, said, reason)) == ImportProgress::Running) {
    }
    FreeLibraryImport(import);
    if (notes) *notes = std::move(said);
    return progress == ImportProgress::Done;
}
