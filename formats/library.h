// Mesh files of other programs (OBJ, STL, PLY, glTF and the rest of what
// the Open Asset Import Library reads). A build without the library still
// knows the common extensions, so that it can say what it cannot read.
#pragma once

#include <string>

#include "formats/triangles.h"

bool LibraryAvailable();
// Whether files with this extension (lower case, with its dot) go to the
// library rather than to our own readers.
bool LibraryClaims(const std::string& extension);
// Triangulated, every mesh placed by its nodes and merged in scene order;
// meshes whose corners are all separate (STL, OBJ) get coincident corners
// joined, indexed ones keep their vertices. False with a reason.
bool ImportWithLibrary(const std::string& path, TriangleSet& set, std::string& reason);
// One line for --version and the README: what the build reads.
std::string LibraryFormatsNote();
