#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <exception>
#include <new>

#include "formats/library.h"

namespace {

struct Collector {
    const aiScene* scene;
    std::vector<bool> separateCorners;  // per mesh, before triangulation
    TriangleSet& set;
    std::vector<bool> joinable;

    void Mesh(const aiMesh* mesh, bool separate, const aiMatrix4x4& place) {
        const uint32_t base = static_cast<uint32_t>(set.vertices.size());
        const size_t before = set.triangles.size();
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            // Points and lines have no surface to draw.
            if (face.mNumIndices != 3) continue;
            set.triangles.push_back({base + face.mIndices[0], base + face.mIndices[1], base + face.mIndices[2]});
        }
        if (set.triangles.size() == before) return;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D p = place * mesh->mVertices[v];
            set.vertices.push_back({p.x, p.y, p.z});
            joinable.push_back(separate);
        }
    }

    void Node(const aiNode* node, const aiMatrix4x4& parent, int depth) {
        // Scenes are trees; the bound only guards against a damaged one.
        if (!node || depth > 256) return;
        const aiMatrix4x4 place = parent * node->mTransformation;
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const unsigned m = node->mMeshes[i];
            if (m < scene->mNumMeshes) Mesh(scene->mMeshes[m], separateCorners[m], place);
        }
        for (unsigned i = 0; i < node->mNumChildren; ++i) Node(node->mChildren[i], place, depth + 1);
    }
};

// True when no vertex serves two faces: the file had no shared corners.
bool SeparateCorners(const aiMesh* mesh) {
    std::vector<uint8_t> used(mesh->mNumVertices, 0);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        for (unsigned k = 0; k < face.mNumIndices; ++k) {
            const unsigned v = face.mIndices[k];
            if (v >= mesh->mNumVertices || used[v]) return false;
            used[v] = 1;
        }
    }
    return true;
}

bool Import(const std::string& path, TriangleSet& set, std::string& reason) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
    if (!scene) {
        reason = importer.GetErrorString();
        if (reason.empty()) reason = "not a file the mesh library can read";
        return false;
    }
    // Sharing is judged on the faces as written, before triangulation
    // splits a polygon into triangles that share its corners.
    std::vector<bool> separate;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) separate.push_back(SeparateCorners(scene->mMeshes[m]));
    scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
    if (!scene) {
        reason = importer.GetErrorString();
        return false;
    }
    set = {};
    Collector collector{scene, separate, set, {}};
    if (scene->mRootNode) {
        collector.Node(scene->mRootNode, aiMatrix4x4(), 0);
    } else {
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) collector.Mesh(scene->mMeshes[m], separate[m], aiMatrix4x4());
    }
    JoinCoincidentCorners(set, collector.joinable);
    return true;
}

}  // namespace

bool LibraryAvailable() { return true; }

bool LibraryClaims(const std::string& extension) {
    if (extension.size() < 2 || extension[0] != '.') return false;
    // Our own readers keep their files.
    if (extension == ".3ds" || extension == ".asc") return false;
    Assimp::Importer importer;
    return importer.IsExtensionSupported(extension);
}

bool ImportWithLibrary(const std::string& path, TriangleSet& set, std::string& reason) {
    try {
        return Import(path, set, reason);
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    } catch (const std::exception& e) {
        reason = e.what();
        return false;
    }
}

std::string LibraryFormatsNote() {
    Assimp::Importer importer;
    std::string list;
    importer.GetExtensionList(list);
    // "*.3d;*.3ds;..." as ".3d .ac ...", without the extensions our own readers keep.
    std::string note;
    for (size_t start = 0; start < list.size();) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string ext = list.substr(start, end - start);
        if (ext.rfind("*", 0) == 0) ext.erase(0, 1);
        if (LibraryClaims(ext)) note += (note.empty() ? "" : " ") + ext;
        start = end + 1;
    }
    return "mesh formats read through the Open Asset Import Library: " + note;
}
