/*
 * Builds application states that are ready to draw for benchmarks, and supplies the clock and the
 * median for timing them. MakeBenchApp sets up a 1920 by 1080 view, fills the mesh from a
 * generated shape or a file, then prepares the derived data, maps, view and mode. A null result
 * means that buffers, a mesh or a file could not be had.
 */
#include "bench/bench_objects.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "formats/object.h"
#include "maps/prepare.h"
#include "mesh/derived.h"
#include "modelling/teaset.h"
#include "tests/support/render_fixture.h"

namespace {

bool LoadMesh(const std::string& path, Mesh& mesh) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    ObjectFile file;
    file.ObjectFileBuffer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    file.ObjectFileSize = static_cast<uint32_t>(file.ObjectFileBuffer.size());
    // The kind is judged from the bytes just read, not from the file's extension, so the buffer
    // must be filled first.
    file.ObjectFileKind = DetectObjectKind(file.ObjectFileBuffer);
    return LoadObject(file, mesh) == LoadStatus::Ok;
}

// Latitude rings between the poles, twice as many segments round each: a
// cap of triangles at either pole and quads between. Every triangle faces
// out, and those near the equator are the largest.
bool MakeSphere(long triangles, Mesh& mesh) {
    // With segments = 2 * (rings - 1) the face count is 4 * (rings - 1) squared, hence the root of
    // a quarter. A request for 1000 gives 17 rings, 32 segments, 514 vertices and 1024 faces, so
    // the count is near the request rather than equal to it.
    const long rings = std::max(2L, std::lround(std::sqrt(triangles / 4.0)) + 1);
    // Two rings would give only two segments, which enclose nothing; four are used instead, and a
    // request for 8 triangles becomes an octahedron with 6 vertices.
    const long segments = 2 * (rings - 1) > 3 ? 2 * (rings - 1) : 4;
    const long vertices = (rings - 1) * segments + 2;
    const long faces = 2 * segments * (rings - 1);
    if (!AllocateMesh(mesh, static_cast<uint32_t>(vertices), static_cast<uint32_t>(faces))) return false;
    const double pi = 3.14159265358979323846;
    // Vertex 0 is the north pole, the rings follow one after another, and the south pole comes
    // last. The index arithmetic below relies on this order.
    mesh.VertexArray[0] = {0, 1, 0};
    for (long r = 1; r < rings; ++r) {
        const double theta = pi * r / rings;
        for (long k = 0; k < segments; ++k) {
            const double phi = 2 * pi * k / segments;
            mesh.VertexArray[1 + (r - 1) * segments + k] = {static_cast<float>(std::sin(theta) * std::cos(phi)),
                                                            static_cast<float>(std::cos(theta)),
                                                            static_cast<float>(std::sin(theta) * std::sin(phi))};
        }
    }
    const uint32_t south = static_cast<uint32_t>(vertices - 1);
    mesh.VertexArray[south] = {0, -1, 0};
    // The remainder closes each ring: with 32 segments, at(2, 32) is vertex 33, the same as at(2,
    // 0).
    auto at = [&](long r, long k) { return static_cast<uint32_t>(1 + (r - 1) * segments + k % segments); };
    Face* f = mesh.FaceArray.data();
    for (long k = 0; k < segments; ++k) *f++ = {0, at(1, k + 1), at(1, k)};
    // Quads join each ring to the next. With two rings there is a single circle of vertices, so
    // this loop does nothing and the caps meet there.
    for (long r = 1; r + 1 < rings; ++r) {
        for (long k = 0; k < segments; ++k) {
            *f++ = {at(r, k), at(r, k + 1), at(r + 1, k)};
            *f++ = {at(r, k + 1), at(r + 1, k + 1), at(r + 1, k)};
        }
    }
    // The segment order is the reverse of the north cap's, which keeps these triangles facing out
    // as well.
    for (long k = 0; k < segments; ++k) *f++ = {south, at(rings - 1, k), at(rings - 1, k + 1)};
    return true;
}

}  // namespace

std::unique_ptr<AppState> MakeBenchApp(const std::string& object, int mode) {
    auto app = std::make_unique<AppState>();
    app->view.geometry = ComputeViewGeometry(1920, 1080);
    if (!ReserveViewBuffers(app->view.buffers, app->view.geometry)) return nullptr;
    // Names are tried in turn, and "torus" or "sphere" need only be a prefix, with the triangle
    // count after it. A file whose path begins with either word is therefore not loaded.
    if (object == "teapot") {
        Teaset teaset;
        Mesh& mesh = app->scene.mesh;
        if (!AllocateMesh(mesh, 32768, 32768)) return nullptr;
        const PatchSurfaceCounts counts =
            BuildPatchSurface(teaset.sets[0], WeldTolerance(0), mesh.VertexArray.data(), mesh.FaceArray.data());
        // The surface was built in arrays of 32768 entries; this cuts the mesh down to the counts
        // in use.
        ResizeMesh(mesh, counts.vertices, counts.faces);
    } else if (object.rfind("torus", 0) == 0) {
        // rings = 1.25 sides, two triangles a quad.
        const long faces = std::clamp(std::atol(object.c_str() + 5), 4L, 64000L);
        // "torus1000" gives 20 sides and 25 rings, which is 1000 triangles. Text without a number
        // reads as 0 and is raised to 4, and the minimum of 2 applies to both sides and rings.
        const int sides = std::max(2, static_cast<int>(std::sqrt(faces / 2.5)));
        const int rings = std::max(2, static_cast<int>(faces / 2 / sides));
        RenderFixture fixture(8, 8);
        fixture.MakeTorus(rings, sides);
        // Only the fixture's mesh is wanted, so its view is tiny and the mesh is swapped out
        // before the fixture goes.
        std::swap(app->scene.mesh, fixture.mesh);
    } else if (object.rfind("sphere", 0) == 0) {
        if (!MakeSphere(std::clamp(std::atol(object.c_str() + 6), 8L, 16000000L), app->scene.mesh)) return nullptr;
    } else if (!LoadMesh(object, app->scene.mesh)) {
        std::fprintf(stderr, "cannot load %s\n", object.c_str());
        return nullptr;
    }
    // Needs the finished mesh, so it follows all the branches above.
    RebuildDerived(app->scene.mesh, TexMapping::PlanarXY);
    PrepareMaps(app->scene.maps, BumpSource::Random);
    app->view.ViewScale = static_cast<float>(app->view.geometry.ViewHeight / 2);
    app->view.AngleX = 40;
    // Stored as the draw button's option, which is where AppState::Mode reads it.
    app->panel.button(BtnDrawModel).current = static_cast<uint8_t>(mode);
    return app;
}

// The steady clock has an arbitrary start, so only the difference between two calls means
// anything.
double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes a copy, so sorting leaves the caller's order alone. An empty list gives 0, {3, 1, 2} gives
// 2, and {4, 1, 2, 3} gives 2.5, the mean of the middle two.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
