#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <new>

#include "formats/library.h"
#include "formats/texture_file.h"

namespace {

uint8_t ColourByte(float c) {
    if (!(c > 0.0f)) return 0;
    return c >= 1.0f ? 255 : static_cast<uint8_t>(c * 255.0f + 0.5f);
}

// The picture a material names: embedded in the scene ("*0" or by its
// name) or a file beside the model, its path taken as the model's folder
// sees it and, failing that, its bare name there (exports often carry the
// path of the machine that made them).
bool MaterialPicture(const aiScene* scene, const std::string& name, const std::filesystem::path& folder,
                     std::vector<uint32_t>& texels) {
    std::string reason;
    if (const aiTexture* embedded = scene->GetEmbeddedTexture(name.c_str())) {
        if (embedded->mHeight == 0)
            return embedded->pcData && PictureTexture(reinterpret_cast<const uint8_t*>(embedded->pcData),
                                                      embedded->mWidth, texels, reason);
        return false;  // uncompressed texels: no exporter of the common formats writes them
    }
    std::string portable = name;
    std::replace(portable.begin(), portable.end(), '\\', '/');
    const std::filesystem::path given(portable);
    if (ReadPictureTexture((folder / given).string(), texels, reason)) return true;
    return given.has_filename() && ReadPictureTexture((folder / given.filename()).string(), texels, reason);
}

MaterialLook LookOf(const aiScene* scene, const aiMaterial* material, const std::filesystem::path& folder) {
    MaterialLook look;
    aiColor4D colour(1, 1, 1, 1);
    if (material->Get(AI_MATKEY_BASE_COLOR, colour) != AI_SUCCESS) material->Get(AI_MATKEY_COLOR_DIFFUSE, colour);
    look.BaseColour = static_cast<uint32_t>(ColourByte(colour.r)) << 16 |
                      static_cast<uint32_t>(ColourByte(colour.g)) << 8 | ColourByte(colour.b);
    aiString path;
    if (material->GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS &&
        material->GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS)
        return look;
    std::vector<uint32_t> texels;
    const std::string name(path.C_Str());
    if (name.empty() || !MaterialPicture(scene, name, folder, texels)) return look;
    look.TextureName = name;
    look.Texels = std::make_shared<const std::vector<uint32_t>>(std::move(texels));
    return look;
}

struct Collector {
    const aiScene* scene;
    std::vector<bool> separateCorners;  // per mesh, before triangulation
    TriangleSet& set;
    std::vector<bool> joinable;
    // The scene's materials in the order the meshes first use them.
    std::vector<int> slotOf;
    std::vector<unsigned> used;
    bool anyUvs;

    uint16_t Slot(unsigned material) {
        if (material >= slotOf.size()) return 0;
        if (slotOf[material] < 0) {
            slotOf[material] = static_cast<int>(std::min(used.size(), MaxModelMaterials - 1));
            if (used.size() < MaxModelMaterials) used.push_back(material);
        }
        return static_cast<uint16_t>(slotOf[material]);
    }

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
        set.materials.resize(set.triangles.size(), Slot(mesh->mMaterialIndex));
        const aiVector3D* uv = mesh->mTextureCoords[0];
        anyUvs = anyUvs || uv;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D p = place * mesh->mVertices[v];
            set.vertices.push_back({p.x, p.y, p.z});
            set.uvs.push_back(uv ? std::array<float, 2>{uv[v].x, uv[v].y} : std::array<float, 2>{0.0f, 0.0f});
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

// The look is kept only where the file gives texture coordinates; without
// them a picture has nowhere to go.
void ReadLooks(const aiScene* scene, const std::string& path, const Collector& collector, TriangleSet& set) {
    if (!collector.anyUvs || collector.used.empty()) {
        set.uvs.clear();
        set.materials.clear();
        return;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (unsigned m : collector.used) set.looks.push_back(LookOf(scene, scene->mMaterials[m], folder));
}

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
    Collector collector{scene, separate, set, {}, std::vector<int>(scene->mNumMaterials, -1), {}, false};
    if (scene->mRootNode) {
        collector.Node(scene->mRootNode, aiMatrix4x4(), 0);
    } else {
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) collector.Mesh(scene->mMeshes[m], separate[m], aiMatrix4x4());
    }
    ReadLooks(scene, path, collector, set);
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
