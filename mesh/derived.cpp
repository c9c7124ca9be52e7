#include "mesh/derived.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/pair_table.h"
#include "mesh/vecmath.h"

namespace {

float& Axis(Vec3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Round to nearest, ties to even, saturated to the record's range. Only
// positions far outside the unit cube (a dragged vertex) come near the
// limits; NaN takes the bottom value, as a saturating pack of the
// processor's integer-indefinite result would.
int16_t NearestInt16(double t) {
    if (!(t >= -32768.0)) return INT16_MIN;
    if (t >= 32767.0) return INT16_MAX;
    return static_cast<int16_t>(std::nearbyint(t));
}

// In single precision, as the positions are.
int16_t Planar(float t) { return NearestInt16(256.0f * t + 256.0f); }

}  // namespace

const char* UpAxisName(UpAxis up) {
    static const char* const names[UpAxisCount] = {"+y", "-y", "+z", "-z", "+x", "-x"};
    return names[static_cast<int>(up) % UpAxisCount];
}

bool UpAxisFromName(const char* name, UpAxis& up) {
    for (int i = 0; i < UpAxisCount; ++i) {
        if (std::strcmp(name, UpAxisName(static_cast<UpAxis>(i))) == 0) {
            up = static_cast<UpAxis>(i);
            return true;
        }
    }
    return false;
}

void TurnToUp(Vec3* points, size_t count, UpAxis up, bool back) {
    // Rotations about x (for y and z) or z (for x) taking the axis to -y.
    auto turn = [up, back](Vec3 p) -> Vec3 {
        switch (up) {
            case UpAxis::PlusY: return {p.x, -p.y, -p.z};
            case UpAxis::MinusY: return p;
            case UpAxis::PlusZ: return back ? Vec3{p.x, p.z, -p.y} : Vec3{p.x, -p.z, p.y};
            case UpAxis::MinusZ: return back ? Vec3{p.x, -p.z, p.y} : Vec3{p.x, p.z, -p.y};
            case UpAxis::PlusX: return back ? Vec3{-p.y, p.x, p.z} : Vec3{p.y, -p.x, p.z};
            case UpAxis::MinusX: return back ? Vec3{p.y, -p.x, p.z} : Vec3{-p.y, p.x, p.z};
        }
        return p;
    };
    for (size_t i = 0; i < count; ++i) points[i] = turn(points[i]);
}

void NormaliseVertices(Vec3* points, size_t count) {
    if (count == 0) return;
    float m = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float lo = Axis(points[0], axis), hi = lo;
        for (size_t i = 1; i < count; ++i) {
            float t = Axis(points[i], axis);
            lo = t < lo ? t : lo;
            hi = t > hi ? t : hi;
        }
        float centre = (hi + lo) / 2;
        for (size_t i = 0; i < count; ++i) {
            float& t = Axis(points[i], axis);
            t -= centre;
            m = t > m ? t : m;
        }
    }
    // All points equal (or a denormal extent): the estimate would be infinite,
    // so the points stay centred instead of turning into NaN.
    if (!(m >= FLT_MIN && m <= FLT_MAX)) return;
    float k = FastRcp(m);
    for (size_t i = 0; i < count; ++i) points[i] = {points[i].x * k, points[i].y * k, points[i].z * k};
}

void ComputeFaceNormals(Mesh& mesh) {
    const Vec3* p = mesh.VertexArray.data();
    for (size_t i = 0; i < mesh.FaceCount; ++i) {
        const Face& f = mesh.FaceArray[i];
        Vec3 n = Cross3(Subtract3(p[f.b], p[f.a]), Subtract3(p[f.c], p[f.b]));
        Normalise3(n);
        mesh.FaceNormals[i] = n;
    }
}

// Each vertex's sum gets its triangles' normals in triangle order, exactly
// as a scan of all triangles per vertex would add them.
void ComputeVertexNormals(Mesh& mesh) {
    const size_t vertices = mesh.VertexCount;
    Vec3* sum = mesh.VertexNormals.data();
    std::vector<uint32_t> uses(vertices, 0);
    for (size_t i = 0; i < vertices; ++i) sum[i] = {0.0f, 0.0f, 0.0f};

    auto add = [&](uint32_t v, Vec3 n) {
        sum[v] = {sum[v].x + n.x, sum[v].y + n.y, sum[v].z + n.z};
        ++uses[v];
    };
    for (size_t i = 0; i < mesh.FaceCount; ++i) {
        const Face& f = mesh.FaceArray[i];
        const Vec3 n = mesh.FaceNormals[i];
        add(f.a, n);
        if (f.b != f.a) add(f.b, n);
        if (f.c != f.a && f.c != f.b) add(f.c, n);
    }

    for (size_t i = 0; i < vertices; ++i) {
        if (uses[i] == 0) continue;  // unused vertex: stays the zero vector
        float count = static_cast<float>(uses[i]);
        Vec3 n = {sum[i].x / count, sum[i].y / count, sum[i].z / count};
        Normalise3(n);
        sum[i] = n;
    }
}

void ComputeTexCoords(Mesh& mesh, TexMapping mapping) {
    const Vec3* p = mesh.VertexArray.data();
    TexCoord* out = mesh.TexCoords.data();
    const size_t vertices = mesh.VertexCount;
    if (ShowsModelLook(mesh)) {
        // The picture's top row is texel row 0, and v runs up it.
        const std::array<float, 2>* uv = mesh.look.uvs.data();
        for (size_t i = 0; i < vertices; ++i)
            out[i] = {NearestInt16(512.0 * uv[i][0]), NearestInt16(512.0 - 512.0 * uv[i][1])};
        return;
    }
    switch (mapping) {
    case TexMapping::PlanarXY:
        for (size_t i = 0; i < vertices; ++i) out[i] = {Planar(p[i].x), Planar(p[i].y)};
        break;
    case TexMapping::PlanarXZ:
        for (size_t i = 0; i < vertices; ++i) out[i] = {Planar(p[i].y), Planar(p[i].z)};
        break;
    case TexMapping::PlanarYZ:
        for (size_t i = 0; i < vertices; ++i) out[i] = {Planar(p[i].z), Planar(p[i].y)};
        break;
    case TexMapping::Spherical: {
        // In double so that the axis points land exactly on their quarter turns.
        const double pi = 3.14159265358979323846;
        for (size_t i = 0; i < vertices; ++i) {
            double x = p[i].x, y = p[i].y, z = p[i].z;
            double u = 256.0 * std::atan2(x, z) / (2.0 * pi) + 256.0;
            double v = 256.0 * std::atan2(y, std::sqrt(x * x + y * y + z * z)) / pi + 256.0;
            out[i] = {NearestInt16(u), NearestInt16(v)};
        }
        break;
    }
    }
}

void BuildEdgeList(Mesh& mesh) {
    PairSet seen(static_cast<size_t>(mesh.VertexCount) + mesh.FaceCount);
    Edge* out = mesh.EdgeList.data();
    uint32_t count = 0;
    auto visit = [&](uint32_t first, uint32_t second) {
        if (seen.Insert(first, second)) out[count++] = MakeEdge(first, second);
    };
    for (size_t i = 0; i < mesh.FaceCount; ++i) {
        const Face& f = mesh.FaceArray[i];
        visit(f.a, f.b);
        visit(f.b, f.c);
        visit(f.c, f.a);
    }
    mesh.EdgeCount = count;
}

void RebuildDerived(Mesh& mesh, TexMapping mapping) {
    NormaliseVertices(mesh.VertexArray.data(), mesh.VertexCount);
    ComputeFaceNormals(mesh);
    ComputeVertexNormals(mesh);
    ComputeTexCoords(mesh, mapping);
    BuildEdgeList(mesh);
}
