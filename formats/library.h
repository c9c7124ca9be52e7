// Mesh files of other programs (OBJ, STL, PLY, glTF and the rest of what
// the Open Asset Import Library reads). A build without the library still
// knows the common extensions, so that it can say what it cannot read.
//
// The library runs in a child process (the quorvane-import helper beside
// the program) under limits: a file that crashes it, spins it or swells it
// costs a refusal, never the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/library_wire.h"
#include "formats/triangles.h"

bool LibraryAvailable();
// Whether files with this extension (lower case, with its dot) go to the
// library rather than to our own readers.
bool LibraryClaims(const std::string& extension);

struct ImportLimits {
    uint64_t memoryMegabytes = 0;  // 0: the default, 4096 or half the machine's memory if smaller
    double seconds = 20;
};
constexpr uint64_t DefaultImportMegabytes = 4096;
// The address space a child gets under these limits.
uint64_t ImportMemoryBytes(const ImportLimits& limits);

// Triangulated, every mesh placed by its nodes and merged in scene order;
// meshes whose corners are all separate (STL, OBJ) get coincident corners
// joined, indexed ones keep their vertices. False with a reason; notes
// gets what the model named but was left out.
bool ImportWithLibrary(const std::string& path, TriangleSet& set, std::string& reason,
                       const ImportLimits& limits = {}, std::vector<std::string>* notes = nullptr);

// The fenced import in steps, for a caller that keeps drawing meanwhile.
struct LibraryImport;
LibraryImport* StartLibraryImport(const std::string& path, const ImportLimits& limits, std::string& reason);
enum class ImportProgress { Running, Done, Refused };
// Waits at most waitMilliseconds; Done fills set and notes, Refused says
// why. Either way the import is over and must still be freed.
ImportProgress PollLibraryImport(LibraryImport* import, int waitMilliseconds, TriangleSet& set,
                                 std::vector<std::string>& notes, std::string& reason);
// Ends the child if it still runs.
void FreeLibraryImport(LibraryImport* import);
double LibraryImportSeconds(const LibraryImport* import);

// In the child: what the library makes of the file, through our own file
// handler and triangulation. False with the library's reason.
bool ExtractLibraryModel(const std::string& path, LibraryModel& model, std::string& reason);
// The child's whole work: extract and write the answer to standard output.
// alone: the child is a process of its own that ends with its answer; it
// says when the answer is whole and leaves the library's memory to the end
// of the process.
int RunLibraryChild(const std::string& path, bool alone = false);
// The child's status when an allocation failed.
constexpr int LibraryChildOutOfMemory = 3;

// One line for --version and the README: what the build reads.
std::string LibraryFormatsNote();
