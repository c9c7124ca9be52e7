// The objects the side-by-side benchmarks draw, by name: teapot (the
// welded Newell teapot), torusN (a torus of about N triangles, 4 to
// 64000), sphereN (a sphere of about N triangles, 8 to 16 million) or an
// object file.
#pragma once

#include <string>

#include "mesh/mesh.h"

// False (with a message on stderr for a file) when the name gives no mesh.
bool MakeBenchObject(const std::string& object, Mesh& mesh);
