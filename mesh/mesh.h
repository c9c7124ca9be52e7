// The one current object: plain records in separately reserved arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Vec3 {
    float x, y, z;
};

// Vertex indices in slot order; the normal is (second - first) x (third - second).
struct Face {
    uint16_t a, b, c;
};

// Two vertex indices, the first in the low half; undirected.
using Edge = uint32_t;

inline Edge MakeEdge(uint16_t first, uint16_t second) { return static_cast<uint32_t>(first) | (static_cast<uint32_t>(second) << 16); }
inline uint16_t EdgeFirst(Edge e) { return static_cast<uint16_t>(e); }
inline uint16_t EdgeSecond(Edge e) { return static_cast<uint16_t>(e >> 16); }

// Texel units of the 512 x 512 texture, 0..512 inclusive.
struct TexCoord {
    int16_t u, v;
};

struct Mesh {
    uint16_t VertexCount = 4;
    uint16_t FaceCount = 4;
    uint32_t EdgeCount = 0;

    // Sizes are capacities; the vectors keep spare records behind the last
    // one because the vector routines read 16 bytes per 12-byte record.
    std::vector<Vec3> VertexArray;
    std::vector<Face> FaceArray;
    std::vector<Edge> EdgeList;
    std::vector<Vec3> FaceNormals;
    std::vector<Vec3> VertexNormals;
    std::vector<Vec3> RotatedNormals;
    std::vector<Vec3> ScreenVertices;
    std::vector<TexCoord> TexCoords;
};

// Capacities in records for given counts.
size_t VertexCapacity(uint32_t vertexCount);  // VertexArray, ScreenVertices
size_t FaceCapacity(uint32_t faceCount);      // FaceArray
size_t EdgeCapacity(uint32_t faceCount);      // EdgeList

// Releases the previous arrays and reserves all of them, zero-filled, for
// the current counts. False when memory runs out (the mesh is then empty).
bool AllocateMesh(Mesh& mesh);
// Keeps VertexArray and FaceArray; renews every derived array.
bool ReallocateDerived(Mesh& mesh);
void ReleaseMesh(Mesh& mesh);
