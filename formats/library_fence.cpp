// The parent's side of the fenced import: start the helper under limits,
// take its answer, check it, and turn every way it can fail into a reason.
#include <algorithm>
#include <csignal>
#include <cstdio>

#include "formats/library.h"
#include "formats/library_serve.h"
#include "platform/child.h"
#include "platform/platform.h"

// One import in flight. StartLibraryImport hands it to the caller, who must give it back through
// FreeLibraryImport. memoryBytes is worked out once at the start, so each poll bounds the answer
// by the same figure the child was started under.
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
    // Names are appended to the folder with no separator between, so ProgramFolder has to end in
    // one. The place beside the program is tried first, so a build folder's own helper wins over
    // an installed one.
    const std::string folder = platform::ProgramFolder();
    for (const std::string& candidate : {folder + HelperName, folder + "../libexec/quorvane/" + HelperName})
        if (platform::IsExecutable(candidate)) return candidate;
    return {};
}

namespace {

// %g drops trailing zeros: 30.0 reads "30" and 2.5 reads "2.5".
std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

// The answer may be as large as the child's memory limit, but no larger than 4 GiB: a limit of 1
// GiB allows 1 GiB, one of 16 GiB allows 4.
uint64_t MaxAnswer(uint64_t memoryBytes) { return std::min<uint64_t>(memoryBytes, 4ull << 30); }

}  // namespace

namespace {

// How the child ended, when that alone decides; Done when its answer does.
ImportProgress JudgeEnd(const platform::ChildEnd& end, const ImportLimits& limits, std::string& reason) {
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
    // Tested before the answer is looked at, so whatever the child had written by then is ignored.
    if (end.exitCode == LibraryChildOutOfMemory) {
        reason = "the mesh library needed more than " + std::to_string(memoryBytes >> 20) + " MB";
        return ImportProgress::Refused;
    }
    // The customary status for a program that could not be run. The fork server reports the same
    // number when it cannot fork a child or a worker.
    if (end.exitCode == 127) {
        reason = "the import helper could not be started";
        return ImportProgress::Refused;
    }
    // Other nonzero statuses go on to decoding too, because the answer may hold a refusal that
    // says more than a number. TakeModel falls back on the status only when the answer is damaged.
    return ImportProgress::Done;
}

// Joining runs only when at least one vertex is flagged. The decoder has already made sure that
// each flag is 0 or 1 and that there is one per vertex, so looking for a 1 is enough.
WireStatus Decode(std::span<const uint8_t> bytes, LibraryModel& model, std::string& why) {
    const WireStatus status = DecodeLibraryModel(bytes.data(), bytes.size(), model, why);
    if (status == WireStatus::Ok && std::find(model.joinable.begin(), model.joinable.end(), 1) != model.joinable.end())
        JoinCoincidentCorners(model.set, std::vector<bool>(model.joinable.begin(), model.joinable.end()));
    return status;
}

// The decoded answer of a child that exited with exitCode.
ImportProgress TakeModel(WireStatus status, LibraryModel& model, const std::string& why, int exitCode,
                         TriangleSet& set, std::vector<std::string>& notes, std::string& reason) {
    // A child that exits with 3 after half an answer gives "ended with status 3"; the same half
    // answer with status 0 gives the decoder's own account of the damage. A refusal keeps the
    // reason the child sent.
    if (status != WireStatus::Ok) {
        reason = status == WireStatus::Damaged && exitCode != 0
                     ? "the mesh library ended with status " + std::to_string(exitCode)
                     : why;
        return ImportProgress::Refused;
    }
    set = std::move(model.set);
    notes = std::move(model.notes);
    return ImportProgress::Done;
}

}  // namespace

ImportProgress JudgeLibraryAnswer(const platform::ChildEnd& end, std::span<const uint8_t> bytes,
                                  const ImportLimits& limits, TriangleSet& set, std::vector<std::string>& notes,
                                  std::string& reason) {
    // The bytes are decoded only once the child has ended in a way that lets them count. While it
    // runs, the partial answer is left alone, and set and notes are written only on success.
    const ImportProgress ended = JudgeEnd(end, limits, reason);
    if (ended != ImportProgress::Done) return ended;
    LibraryModel model;
    std::string why;
    const WireStatus status = Decode(bytes, model, why);
    return TakeModel(status, model, why, end.exitCode, set, notes, reason);
}

uint64_t ImportMemoryBytes(const ImportLimits& limits) {
    // A limit given by the caller wins: 512 becomes 536870912 bytes. Zero means choose one: half
    // the physical memory, but at most the default, or just the default when the memory size comes
    // back as 0.
    if (limits.memoryMegabytes) return limits.memoryMegabytes << 20;
    const uint64_t half = platform::PhysicalMemoryBytes() / 2;
    const uint64_t fallback = DefaultImportMegabytes << 20;
    return half ? std::min(half, fallback) : fallback;
}

// Null means failure, with reason set; nothing is then left to free.
LibraryImport* StartLibraryImport(const std::string& path, const ImportLimits& limits, std::string& reason) {
    const std::string helper = LibraryHelperPath();
    if (helper.empty()) {
        reason = std::string("the import helper ") + HelperName + " is not beside the program";
        return nullptr;
    }
    auto* import = new LibraryImport;
    import->limits = limits;
    import->memoryBytes = ImportMemoryBytes(limits);
    // In order: memory in bytes, time in seconds, and the largest output in bytes.
    const platform::ChildLimits childLimits{import->memoryBytes, limits.seconds, MaxAnswer(import->memoryBytes)};
    if (!platform::StartChild(helper, {path}, childLimits, import->child, reason)) {
        delete import;
        return nullptr;
    }
    return import;
}

// Call again for as long as this returns Running. On Refused, reason is set and set and notes keep
// what they held.
ImportProgress PollLibraryImport(LibraryImport* import, int waitMilliseconds, TriangleSet& set,
                                 std::vector<std::string>& notes, std::string& reason) {
    platform::Child& child = import->child;
    const platform::ChildEnd end = platform::PollChild(child, waitMilliseconds, MaxAnswer(import->memoryBytes));
    if (!child.answered) return JudgeLibraryAnswer(end, platform::ChildOutput(child), import->limits, set, notes, reason);
    // The child says so only once it has done all but end, with status 0;
    // its answer is sealed and checked as any other.
    LibraryModel model;
    std::string why;
    const WireStatus status = Decode(platform::ChildOutput(child), model, why);
    // The model holds copies of all it took from the answer, so the mapping can go before the
    // model is handed on. It must not go before Decode has returned.
    child.mapped.Reset();
    return TakeModel(status, model, why, 0, set, notes, reason);
}

// Takes null, and is needed after a finished import as well as an abandoned one. The child lives
// inside the import, so it is ended before the memory goes.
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
    // In a build without the library, ExtractLibraryModel only sets the reason and returns false,
    // so no helper is looked for.
    if (!LibraryAvailable()) {
        LibraryModel unused;
        return ExtractLibraryModel(path, unused, reason);
    }
    LibraryImport* import = StartLibraryImport(path, limits, reason);
    if (!import) return false;
    std::vector<std::string> said;
    ImportProgress progress;
    // Blocks the caller until the import is done or refused. The time limit handed to the child is
    // what bounds this loop.
    while ((progress = PollLibraryImport(import, 100, set, said, reason)) == ImportProgress::Running) {
    }
    FreeLibraryImport(import);
    // The caller's notes are replaced, not added to, and come out empty after a refusal.
    if (notes) *notes = std::move(said);
    return progress == ImportProgress::Done;
}
