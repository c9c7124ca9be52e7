#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <set>
#include <string_view>

#include "formats/exchange.h"
#include "formats/library.h"
#include "formats/object.h"
#include "formats/polygon_split.h"
#include "formats/texture_file.h"
#include "platform/child.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

// A file read where the library asks, through the descriptor we opened:
// it never opens anything itself, and nothing is copied twice.
class FencedFile : public Assimp::IOStream {
public:
    FencedFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~FencedFile() override { platform::CloseFile(fd_); }
    size_t Read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || !buffer) return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, (size_ - at_) / size));
        const size_t got = platform::ReadFileAt(fd_, at_, buffer, n * size);
        at_ += got;
        return got / size;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        uint64_t to;
        switch (origin) {
            case aiOrigin_SET: to = offset; break;
            case aiOrigin_CUR: to = at_ + offset; break;
            case aiOrigin_END: to = size_ - offset; break;
            default: return AI_FAILURE;
        }
        // Offsets are unsigned: one past either end wraps above the size.
        if (to > size_) return AI_FAILURE;
        at_ = to;
        return AI_SUCCESS;
    }
    size_t Tell() const override { return static_cast<size_t>(at_); }
    size_t FileSize() const override { return static_cast<size_t>(size_); }
    void Flush() override {}

private:
    int fd_;
    uint64_t size_;
    uint64_t at_ = 0;
};

// The only files the library sees: the model itself, and the regular files
// of bounded size inside its folder or below that it names. Anything else
// is skipped with a note; the model loads without it.
class FencedFiles : public Assimp::IOSystem {
public:
    FencedFiles(const std::string& model, std::vector<std::string>& notes) : model_(model), notes_(notes) {
        const std::string canonical = platform::CanonicalPath(model);
        const size_t slash = canonical.rfind('/');
        folder_ = slash == std::string::npos ? canonical : canonical.substr(0, slash + 1);
    }

    bool Exists(const char* name) const override {
        std::string why;
        return name && Allowed(name, why);
    }
    char getOsSeparator() const override { return '/'; }

    Assimp::IOStream* Open(const char* name, const char* mode) override {
        if (!name || !mode || std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')) return nullptr;
        std::string why;
        if (!Allowed(name, why)) {
            // The library looks for files no model named (an OBJ's default
            // material file): a missing one is no news.
            if (why != "not found") Note(name, why);
            return nullptr;
        }
        uint64_t size = 0;
        const int fd = platform::OpenRegularFile(name, MaxLibraryFileSize, size, why);
        if (fd < 0) {
            Note(name, why);
            return nullptr;
        }
        return new FencedFile(fd, size);
    }
    void Close(Assimp::IOStream* file) override { delete file; }

private:
    bool Allowed(const std::string& name, std::string& why) const {
        if (name == model_) return true;
        const std::string canonical = platform::CanonicalPath(name);
        if (canonical.empty()) {
            why = "not found";
            return false;
        }
        if (folder_.empty() || canonical.compare(0, folder_.size(), folder_) != 0) {
            why = "outside the model's folder";
            return false;
        }
        return true;
    }
    void Note(const std::string& name, const std::string& why) {
        // The library asks after the same file more than once.
        if (name == model_ || !noted_.insert(name).second) return;
        notes_.push_back(name + " left out: " + why);
    }

    std::string model_;
    std::string folder_;
    std::vector<std::string>& notes_;
    std::set<std::string> noted_;
};

uint8_t ColourByte(float c) {
    if (!(c > 0.0f)) return 0;
    return c >= 1.0f ? 255 : static_cast<uint8_t>(c * 255.0f + 0.5f);
}

bool ReadThrough(Assimp::IOSystem& files, const std::string& name, std::vector<uint8_t>& bytes) {
    std::unique_ptr<Assimp::IOStream> file(files.Open(name.c_str(), "rb"));
    if (!file) return false;
    bytes.resize(file->FileSize());
    return file->Read(bytes.data(), 1, bytes.size()) == bytes.size();
}

// The picture a material names: embedded in the scene ("*0" or by its
// name), or a file the model's folder holds, by the path given and failing
// that by its bare name there (exports often carry the path of the machine
// that made them). Files are read through the fence like the model's own.
bool MaterialPicture(const aiScene* scene, Assimp::IOSystem& files, const std::string& name,
                     const std::string& folder, std::vector<uint32_t>& texels, std::vector<std::string>& notes) {
    std::string reason;
    if (const aiTexture* embedded = scene->GetEmbeddedTexture(name.c_str())) {
        // Uncompressed texels: no exporter of the common formats writes them.
        if (embedded->mHeight != 0 || !embedded->pcData) return false;
        if (PictureTexture(reinterpret_cast<const uint8_t*>(embedded->pcData), embedded->mWidth, texels, reason))
            return true;
        notes.push_back("the picture " + name + " left out: " + reason);
        return false;
    }
    std::string portable = name;
    std::replace(portable.begin(), portable.end(), '\\', '/');
    const size_t slash = portable.rfind('/');
    std::vector<uint8_t> bytes;
    const std::string given = !portable.empty() && portable[0] == '/' ? portable : folder + portable;
    if (!ReadThrough(files, given, bytes) &&
        (slash == std::string::npos || !ReadThrough(files, folder + portable.substr(slash + 1), bytes)))
        return false;
    if (PictureTexture(bytes.data(), bytes.size(), texels, reason)) return true;
    notes.push_back(name + " left out: " + reason);
    return false;
}

MaterialLook LookOf(const aiScene* scene, Assimp::IOSystem& files, const aiMaterial* material,
                    const std::string& folder, std::vector<std::string>& notes) {
    MaterialLook look;
    aiColor4D colour(1, 1, 1, 1);
    if (material->Get(AI_MATKEY_BASE_COLOR, colour) != AI_SUCCESS) material->Get(AI_MATKEY_COLOR_DIFFUSE, colour);
    look.baseColour = static_cast<uint32_t>(ColourByte(colour.r)) << 16 |
                      static_cast<uint32_t>(ColourByte(colour.g)) << 8 | ColourByte(colour.b);
    aiString path;
    if (material->GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS &&
        material->GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS)
        return look;
    std::vector<uint32_t> texels;
    const std::string name(path.C_Str());
    if (name.empty() || !MaterialPicture(scene, files, name, folder, texels, notes)) return look;
    look.textureName = name;
    look.texels = std::make_shared<const std::vector<uint32_t>>(std::move(texels));
    return look;
}

using Corners = std::vector<uint32_t>;

// The faces of one mesh as triangles: points and lines have no surface,
// a corner naming no vertex drops its face, repeated corners in a row of a
// polygon count once.
size_t Triangulate(const aiMesh* mesh, std::vector<std::array<uint32_t, 3>>& out) {
    size_t dropped = 0;
    Corners polygon;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices < 3 || !face.mIndices) continue;
        bool inRange = true;
        for (unsigned k = 0; k < face.mNumIndices; ++k) inRange &= face.mIndices[k] < mesh->mNumVertices;
        if (!inRange) {
            ++dropped;
            continue;
        }
        if (face.mNumIndices == 3) {
            out.push_back({face.mIndices[0], face.mIndices[1], face.mIndices[2]});
            continue;
        }
        polygon.clear();
        for (unsigned k = 0; k < face.mNumIndices; ++k)
            if (polygon.empty() || polygon.back() != face.mIndices[k]) polygon.push_back(face.mIndices[k]);
        while (polygon.size() > 1 && polygon.back() == polygon.front()) polygon.pop_back();
        if (polygon.size() < 3) {
            ++dropped;
            continue;
        }
        if (polygon.size() == 3)
            out.push_back({polygon[0], polygon[1], polygon[2]});
        else if (polygon.size() == 4)
            polygon_split::SplitQuad(mesh->mVertices, polygon.data(), out);
        else
            polygon_split::CutEars(mesh->mVertices, polygon, out);
    }
    return dropped;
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

struct Collector {
    const aiScene* scene;
    LibraryModel& model;
    size_t dropped = 0;
    std::vector<std::array<uint32_t, 3>> triangles;
    // The scene's materials in the order the meshes first use them.
    std::vector<int> slotOf;
    std::vector<unsigned> used;
    bool anyUvs = false;

    uint16_t Slot(unsigned material) {
        if (material >= slotOf.size()) return 0;
        if (slotOf[material] < 0) {
            slotOf[material] = static_cast<int>(std::min(used.size(), MaxModelMaterials - 1));
            if (used.size() < MaxModelMaterials) used.push_back(material);
        }
        return static_cast<uint16_t>(slotOf[material]);
    }

    void Mesh(const aiMesh* mesh, const aiMatrix4x4& place) {
        if (!mesh || !mesh->mVertices) return;
        triangles.clear();
        dropped += Triangulate(mesh, triangles);
        if (triangles.empty()) return;
        // Sharing is judged on the faces as written, before a polygon
        // becomes triangles that share its corners.
        const bool separate = SeparateCorners(mesh);
        const uint32_t base = static_cast<uint32_t>(model.set.vertices.size());
        for (const auto& t : triangles) model.set.triangles.push_back({base + t[0], base + t[1], base + t[2]});
        model.set.materials.resize(model.set.triangles.size(), Slot(mesh->mMaterialIndex));
        const aiVector3D* uv = mesh->mTextureCoords[0];
        anyUvs = anyUvs || uv;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D p = place * mesh->mVertices[v];
            model.set.vertices.push_back({p.x, p.y, p.z});
            model.set.uvs.push_back(uv ? std::array<float, 2>{uv[v].x, uv[v].y} : std::array<float, 2>{});
            model.joinable.push_back(separate);
        }
    }

    // The look is kept only where the file gives texture coordinates;
    // without them a picture has nowhere to go.
    void Looks(Assimp::IOSystem& files, const std::string& path) {
        TriangleSet& set = model.set;
        if (!anyUvs || used.empty()) {
            set.uvs.clear();
            set.materials.clear();
            return;
        }
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        for (unsigned m : used) set.looks.push_back(LookOf(scene, files, scene->mMaterials[m], folder, model.notes));
    }

    void Node(const aiNode* node, const aiMatrix4x4& parent, int depth) {
        // Scenes are trees; the bound only guards against a damaged one.
        if (!node || depth > 256) return;
        const aiMatrix4x4 place = parent * node->mTransformation;
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const unsigned m = node->mMeshes[i];
            if (m < scene->mNumMeshes) Mesh(scene->mMeshes[m], place);
        }
        for (unsigned i = 0; i < node->mNumChildren; ++i) Node(node->mChildren[i], place, depth + 1);
    }
};

// The library's PLY reader walks the header until its end_header line and
// never stops when there is none; a file without the word anywhere cannot
// be read, so it is refused at once instead of after the timeout.
bool PlyHeaderEnds(const std::string& path) {
    uint64_t size = 0;
    std::string why;
    const int fd = platform::OpenRegularFile(path, MaxLibraryFileSize, size, why);
    if (fd < 0) return true;  // the library says what is wrong with it
    static const char Word[] = "end_header";
    constexpr size_t Length = sizeof Word - 1;
    std::vector<char> chunk(1 << 16);
    bool found = false;
    for (uint64_t at = 0; at < size && !found; at += chunk.size() - Length) {
        const size_t got = platform::ReadFileAt(fd, at, chunk.data(), chunk.size());
        if (got < Length) break;
        const auto same = [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        };
        found = std::search(chunk.begin(), chunk.begin() + static_cast<long>(got), Word, Word + Length, same) !=
                chunk.begin() + static_cast<long>(got);
        if (got < chunk.size()) break;
    }
    platform::CloseFile(fd);
    return found;
}

// The library's COLLADA reader spins without end on an index list (<p>)
// whose text holds a byte it takes neither as part of a number nor as a
// blank. The text is what comes before any markup in the list; one with an
// entity, and anything in comments and character data, is the library's.
bool StrayIndexByte(std::string_view text) {
    const auto takes = [](char c) {
        return (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '+' || c == '-';
    };
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        const std::string_view rest = text.substr(at);
        const auto skipTo = [&](std::string_view end) {
            const size_t to = text.find(end, at);
            return to == std::string_view::npos ? to : to + end.size();
        };
        if (rest.starts_with("<!--")) {
            at = skipTo("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            at = skipTo("]]>");
        } else if (rest.starts_with("<p>")) {
            const size_t begin = at + 3, end = text.find('<', begin);
            if (end == std::string_view::npos) return false;
            const std::string_view list = text.substr(begin, end - begin);
            if (list.find_first_of(std::string_view("&\0", 2)) == list.npos && !std::all_of(list.begin(), list.end(), takes))
                return true;
            at = end;
        } else {
            ++at;
        }
    }
    return false;
}

bool ColladaListsRead(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (platform::ReadRegularFile(path, MaxLibraryFileSize, bytes, why) != platform::ReadStatus::Ok) return true;
    return !StrayIndexByte(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A failed allocation ends the child at once with its own status, whether
// or not the library would have caught it.
void OutOfMemory() { std::_Exit(LibraryChildOutOfMemory); }

}  // namespace

bool LibraryAvailable() { return true; }

bool LibraryClaims(const std::string& extension) {
    if (extension.size() < 2 || extension[0] != '.') return false;
    // Our own readers keep their files.
    if (extension == ".3ds" || extension == ".asc") return false;
    Assimp::Importer importer;
    return importer.IsExtensionSupported(extension);
}

namespace {

// ExtractLibraryModel with the caller's importer, which keeps the scene.
bool Extract(const std::string& path, Assimp::Importer& importer, LibraryModel& model, std::string& reason) {
    try {
        model = {};
        if (LowerExtension(path) == ".ply" && !PlyHeaderEnds(path)) {
            reason = "the PLY header does not end (no end_header line)";
            return false;
        }
        if (LowerExtension(path) == ".dae" && !ColladaListsRead(path)) {
            reason = "an index list (<p>) holds something that is not a number";
            return false;
        }
        importer.SetIOHandler(new FencedFiles(path, model.notes));
        const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
        if (!scene) {
            reason = importer.GetErrorString();
            if (reason.empty()) reason = "not a file the mesh library can read";
            return false;
        }
        Collector collector{scene, model, 0, {}, std::vector<int>(scene->mNumMaterials, -1), {}, false};
        if (scene->mRootNode) {
            collector.Node(scene->mRootNode, aiMatrix4x4(), 0);
        } else {
            for (unsigned m = 0; m < scene->mNumMeshes; ++m) collector.Mesh(scene->mMeshes[m], aiMatrix4x4());
        }
        collector.Looks(*importer.GetIOHandler(), path);
        // Said as the mesh would say it, not left to look like a damaged answer.
        for (const Vec3& v : model.set.vertices) {
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
                reason = "a coordinate that is not a finite number";
                return false;
            }
        }
        if (collector.dropped)
            model.notes.push_back(std::to_string(collector.dropped) + " faces left out: corners missing or repeated");
        return true;
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    } catch (const std::exception& e) {
        reason = e.what();
        return false;
    }
}

}  // namespace

bool ExtractLibraryModel(const std::string& path, LibraryModel& model, std::string& reason) {
    Assimp::Importer importer;
    return Extract(path, importer, model, reason);
}

namespace {

int Answer(bool read, const LibraryModel& model, const std::string& reason) {
    // Written from where the arrays lie: no copy of the answer is made here,
    // and the system places the pages it writes without clearing them first.
    if (read) return WriteLibraryModel(model, platform::WriteStandardOutput) ? 0 : 1;
    const std::vector<uint8_t> answer = EncodeLibraryRefusal(reason);
    return platform::WriteStandardOutput(answer.data(), answer.size()) ? 0 : 1;
}

}  // namespace

int RunLibraryChild(const std::string& path, bool alone) {
    std::set_new_handler(OutOfMemory);
    // The library frees and takes again much of its memory on the way.
    if (alone) platform::KeepFreedMemory();
    LibraryModel model;
    std::string reason;
    auto importer = std::make_unique<Assimp::Importer>();
    const bool read = Extract(path, *importer, model, reason);
    // A child alone leaves the scene to its end, where it costs nothing.
    if (!alone) importer.reset();
    if (read) {
        // Joined here, the answer is a third of the size for separate corners;
        // a model that has none is left as it is.
        if (std::find(model.joinable.begin(), model.joinable.end(), 1) != model.joinable.end())
            JoinCoincidentCorners(model.set, std::vector<bool>(model.joinable.begin(), model.joinable.end()));
        model.joinable.clear();
    }
    const int status = Answer(read, model, reason);
    if (!alone || status != 0) return status;
    platform::SayAnswerWhole();
#ifndef QUORVANE_SANITIZED
    // The memory goes back with the process, not block by block; the
    // sanitizers' checks at exit are kept.
    std::_Exit(status);
#endif
    return status;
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
