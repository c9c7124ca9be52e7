#include "mesh/derived.h"

void NormaliseVertices(Vec3*, size_t) {}
void ComputeFaceNormals(Mesh&) {}
void ComputeVertexNormals(Mesh&) {}
void ComputeTexCoords(Mesh&, TexMapping) {}
void BuildEdgeList(Mesh& mesh) { mesh.EdgeCount = 0; }

void RebuildDerived(Mesh& mesh, TexMapping mapping) {
    NormaliseVertices(mesh.VertexArray.data(), mesh.VertexCount);
    ComputeFaceNormals(mesh);
    ComputeVertexNormals(mesh);
    ComputeTexCoords(mesh, mapping);
    BuildEdgeList(mesh);
}
