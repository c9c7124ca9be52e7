// The one current object: plain records in separately reserved arrays, and
// the view-space copy of its vertices that every frame rewrites.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Vec3 {
    float x, y, z;
};

// Vertex indices in slot order; the normal is (second - first) x (third - second).
struct Face {
    uint32_t a, b, c;
};

// Two vertex indices, the first in the low half; undirected.
using Edge = uint64_t;

inline Edge MakeEdge(uint32_t first, uint32_t second) { return static_cast<uint64_t>(first) | (static_cast<uint64_t>(second) << 32); }
inline uint32_t EdgeFirst(Edge e) { return static_cast<uint32_t>(e); }
inline uint32_t EdgeSecond(Edge e) { return static_cast<uint32_t>(e >> 32); }

// Texel units of the 512 x 512 texture, 0..512 inclusive.
struct TexCoord {
    int16_t u, v;
};

// One material of a model's own look: its texture scaled to the 512 x 512
// texels the rasterizers read (its base colour throughout when it has no
// picture), shared between copies of the mesh.
struct MaterialLook {
    uint32_t baseColour = 0x00FFFFFF;  // red, green, blue from the high byte down, as texels are
    std::string textureName;           // the picture as the file names it; empty without one
    std::shared_ptr<const std::vector<uint32_t>> texels;
};

// A model's own surface where its file brings one: a texture coordinate per
// vertex (u right, v up, 0..1 across the picture, repeating outside) and a
// material per face. Any resize drops it, being a new shape; operations
// that keep the surface carry it over themselves.
struct ModelLook {
    std::vector<std::array<float, 2>> uvs;  // VertexCount entries
    std::vector<uint16_t> faceMaterials;    // FaceCount entries, each below materials.size()
    // A vertex serves faces of one material (corners are kept apart
    // otherwise): the material of the last face that names it, for what
    // reads the texture by vertex (lines, displacement).
    std::vector<uint16_t> vertexMaterials;
    std::vector<MaterialLook> materials;
    // Shown instead of the program's texture and mapping.
    bool shown = false;
    // The file shows it unless M hides it; a .3ds file's waits for M. An
    // export carries a look of the first kind even while it is hidden: the
    // switch changes the view, not the model.
    bool ownByDefault = false;
};

// The most materials a model keeps; the faces of any beyond take the last.
constexpr size_t MaxModelMaterials = 64;
// Texels of a material's texture: 512 x 512, as the program's own.
constexpr size_t MapTexelCount = 512 * 512;


// The most vertices and the most faces a mesh holds. Far above any model
// one shows today, and low enough that three times the face count (the
// edge list) and every byte offset stay well inside their types.
constexpr uint32_t MaxMeshCount = 16777215;

// Why a mesh of these counts cannot be held: "more than 16,777,215
// vertices or faces (V vertices, F faces)".
std::string TooManyForMesh(uint64_t vertices, uint64_t faces);

// Counts and capacities change only through ResizeMesh, AllocateMesh and
// ReleaseMesh, which keep every count within its capacity and every array
// at least as long as its capacity asks; a builder that resizes before it
// writes can therefore never write past an array.
struct Mesh {
    uint32_t VertexCount = 0;
    uint32_t FaceCount = 0;
    uint32_t EdgeCount = 0;
    uint32_t vertexCapacity = 0;
    uint32_t faceCapacity = 0;

    // Lengths follow the capacities (see the *Records functions): the
    // positions and texture coordinates keep spare records behind the last
    // one because the vector routines read 16 bytes per record.
    std::vector<Vec3> VertexArray;
    std::vector<Face> FaceArray;
    std::vector<Edge> EdgeList;
    std::vector<Vec3> FaceNormals;
    std::vector<Vec3> VertexNormals;
    std::vector<TexCoord> TexCoords;
    ModelLook look;
};

// Whether the mesh has a look of its own that fits its counts.
bool HasModelLook(const Mesh& mesh);
// VertexMaterials again from the faces.
void IndexVertexMaterials(Mesh& mesh);
// Whether that look is the one shown.
inline bool ShowsModelLook(const Mesh& mesh) { return mesh.look.shown && HasModelLook(mesh); }

// Array lengths in records for a capacity.
size_t VertexRecords(uint32_t vertexCapacity);    // VertexArray, ScreenVertices
size_t TexCoordRecords(uint32_t vertexCapacity);  // TexCoords
size_t FaceRecords(uint32_t faceCapacity);        // FaceArray
size_t EdgeRecords(uint32_t faceCapacity);        // EdgeList

// Sets the counts, first growing the arrays when a count exceeds its
// capacity: positions and triangles are kept, new records are zero, and a
// capacity never shrinks. The edge list is emptied (RebuildDerived or
// BuildEdgeList fill it again). False, with the mesh unchanged, when a count
// is above MaxMeshCount or memory runs out.
bool ResizeMesh(Mesh& mesh, uint32_t vertexCount, uint32_t faceCount);
// Releases the previous arrays and reserves fresh zero-filled ones with
// exactly these capacities. False when memory runs out (the mesh is then
// empty).
bool AllocateMesh(Mesh& mesh, uint32_t vertexCount, uint32_t faceCount);
// Keeps positions and triangles; zeroes everything derived from them.
void ReallocateDerived(Mesh& mesh);
void ReleaseMesh(Mesh& mesh);

// What is wrong with a mesh that its readers would trip over (a count past
// its capacity, an array shorter than its capacity, an index at or above
// VertexCount), or null when nothing is.
const char* MeshFault(const Mesh& mesh);

// The rotated normals and view-space positions of one frame, entry i for
// vertex i; rewritten by every frame before anything reads them.
struct FrameVertices {
    uint32_t capacity = 0;
    std::vector<Vec3> ScreenVertices;  // VertexRecords(capacity)
    std::vector<Vec3> RotatedNormals;  // capacity
};

// Grows to hold vertexCount vertices; never shrinks, so the frame loop
// reserves only when the object grows. False when memory runs out.
bool ReserveFrameVertices(FrameVertices& frame, uint32_t vertexCount);
