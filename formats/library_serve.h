// The fenced import as a fork server, for long soak runs of hostile files:
// the helper loads the library once and forks one child per file, under
// the limits, descriptors and file handler of a real import; the caller
// judges each answer exactly as a real import is judged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/library.h"
#include "platform/child.h"

// The path of the quorvane-import helper; empty when it is missing.
std::string LibraryHelperPath();

// How a real import turns the child's end and answer into a result.
ImportProgress JudgeLibraryAnswer(const platform::ChildEnd& end, std::span<const uint8_t> bytes,
                                  const ImportLimits& limits, TriangleSet& set, std::vector<std::string>& notes,
                                  std::string& reason);

// In the helper: paths from standard input, every end and answer to
// standard output, until the input ends. Each path gets a forked child of
// its own, or with persistent one worker child takes them in a row and is
// replaced after a crash, a timeout, the memory limit or a thousand files
// (far more files a second; each still runs the child of a real import
// under its limits).
int ServeLibraryImports(const ImportLimits& limits, bool persistent);

struct LibraryServer {
    platform::Child helper;
    int requests = -1;
    ImportLimits limits;
    bool persistent = false;
};

struct ServedImport {
    ImportProgress progress = ImportProgress::Refused;
    TriangleSet set;
    std::vector<std::string> notes;
    std::string reason;
    double seconds = 0;                // the file's time in the child (a forked one's life, fork to reaping)
    uint64_t largestChildKilobytes = 0;  // peak resident set of the largest child so far
};

bool StartLibraryServer(const ImportLimits& limits, bool persistent, LibraryServer& server, std::string& reason);
// One file through the server. False when the server itself failed (it
// ended, fell silent past the import's timeout, or answered out of form):
// never a property of the file.
bool ServeLibraryImport(LibraryServer& server, const std::string& path, ServedImport& served, std::string& failure);
void StopLibraryServer(LibraryServer& server);
