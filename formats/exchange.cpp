/*
 * Turns a mesh, given as vertices and faces with an optional look, into the bytes of a 3D exchange
 * format and writes them to disk. WriteExchangeFile picks the format by extension and refuses
 * non-finite coordinates, then either hands the mesh to the 3DS and ASC writers or encodes the
 * whole file in memory before replacing the target. The OBJ, PLY and glTF paths share one test,
 * HasLook, for writing texture coordinates, which keeps their headers and data in step. For both
 * glTF forms FacesByMaterial has to run first, since its face order shapes the buffer and its
 * group starts become offsets in the JSON.
 */
#include "formats/exchange.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>

#include "formats/asc.h"
#include "formats/threeds.h"
#include "platform/platform.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Low byte first, whatever the machine: binary STL, GLB and the PLY header written below all call
// for little-endian numbers.
void Put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFloat(Bytes& out, float f) {
    // Copying the bits keeps the exact float and avoids reading it through a pointer of another
    // type.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(out, bits);
}

// Shortest text that reads back as the same float, whatever the locale.
std::string Number(float f) {
    // The shortest form of a float fits well within 32 characters, so the result's error code
    // needs no check.
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, f);
    return std::string(text, result.ptr);
}

// At least nine significant digits without an exponent: the mesh library's
// own number reader misreads exponents and some shortest forms by a unit in
// the last place, and nine digits never need one.
std::string PlainNumber(float f) {
    // Zero has no logarithm to take an exponent from; negative zero also ends here and loses its
    // sign.
    if (f == 0) return "0";
    // The decimal exponent sets how many decimals are needed. The number must be finite, since an
    // infinite logarithm does not convert to int.
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(static_cast<double>(f)))));
    char text[96];
    // Asks for ten significant digits: 1234.5 has exponent 3 and gets six decimals, 0.5 has
    // exponent -1 and gets ten. From 1e9 up no decimals are asked for. The smallest floats need
    // some 57 characters, which the buffer holds.
    auto result = std::to_chars(text, text + sizeof text, f, std::chars_format::fixed, std::max(0, 9 - exponent));
    std::string s(text, result.ptr);
    // Zeros are cut only behind a decimal point, so 1234.500000 becomes 1234.5 while 10000000000
    // keeps its zeros.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// Cross product of the edges from a to b and from a to c, scaled to length one, so the corner
// order decides the side it points to. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
Vec3 UnitNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    Vec3 n{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Written as a negation so that NaN is caught along with zero. Triangles without area, or so
    // large that the length overflows, get a zero normal instead of a division that yields NaN.
    if (!(length > 0) || !std::isfinite(length)) return {0, 0, 0};
    return {n.x / length, n.y / length, n.z / length};
}

// A look counts only when it has materials, one texture coordinate per vertex and one material
// number per face. The encoders index these arrays without further checks, and a look that fails
// here is left out while the geometry is still written.
bool HasLook(const ExchangeLook& look, size_t vertices, size_t faces) {
    return !look.materials.empty() && look.uvs.size() == vertices && look.faceMaterials.size() == faces;
}

// A picture name another file can refer to.
bool ReferableName(const std::string& name) { return !name.empty() && name[0] != '*'; }

// The faces in the order the buffer holds them: those of each material
// together, in material order, keeping their own order within it.
std::vector<uint32_t> FacesByMaterial(const ExchangeLook& look, size_t faces, std::vector<size_t>& firsts) {
    std::vector<uint32_t> order(faces);
    for (size_t f = 0; f < faces; ++f) order[f] = static_cast<uint32_t>(f);
    // At least one group, so that firsts has a start and an end even without materials.
    const size_t groups = std::max<size_t>(look.materials.size(), 1);
    if (look.faceMaterials.size() == faces)
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return look.faceMaterials[a] < look.faceMaterials[b]; });
    // Group g covers order[firsts[g]] up to, but not including, order[firsts[g + 1]]; the extra
    // last entry closes the final group.
    firsts.assign(groups + 1, faces);
    firsts[0] = 0;
    // The sorted order allows a binary search for each start. Faces with materials 0, 0, 2 among
    // three materials give firsts 0, 2, 2, 3, so material 1 has an empty range.
    for (size_t g = 1; g < groups; ++g) {
        firsts[g] = static_cast<size_t>(
            std::lower_bound(order.begin(), order.end(), g,
                             [&](uint32_t f, size_t m) { return look.faceMaterials[f] < m; }) -
            order.begin());
    }
    return order;
}

// Indices are 16-bit numbers while every one fits, 32-bit beyond.
bool ShortIndices(std::span<const Vec3> vertices) { return vertices.size() <= 65535; }
// The buffer and the JSON take the index width from the same test; if they differed, the component
// type and byte lengths would no longer describe the data. With 65535 vertices the highest index
// is 65534, which leaves out 65535, a value glTF reserves.
size_t IndexBytes(std::span<const Vec3> vertices) { return ShortIndices(vertices) ? 2 : 4; }

// Positions, the texture coordinates with a look (v running down, as glTF
// has it), then the indices.
Bytes GltfBuffer(std::span<const Vec3> vertices, std::span<const Face> faces, const ExchangeLook& look,
                 const std::vector<uint32_t>& order) {
    Bytes buffer;
    // Room for 12 bytes of position and 8 of texture coordinates per vertex, plus three indices
    // per face. Without a look this is a little more than needed.
    buffer.reserve(20 * vertices.size() + 3 * IndexBytes(vertices) * faces.size());
    for (const Vec3& v : vertices) {
        PutFloat(buffer, v.x);
        PutFloat(buffer, v.y);
        PutFloat(buffer, v.z);
    }
    if (HasLook(look, vertices.size(), faces.size())) {
        for (const auto& uv : look.uvs) {
            PutFloat(buffer, uv[0]);
            // A v of 0.25 becomes 0.75 here, while OBJ and PLY write v unchanged.
            PutFloat(buffer, 1.0f - uv[1]);
        }
    }
    const bool shortIndices = ShortIndices(vertices);
    // Walking the faces in material order puts the indices of each material in one unbroken run,
    // which a single accessor can address.
    for (uint32_t i : order) {
        const Face& f = faces[i];
        for (uint32_t index : {f.a, f.b, f.c}) {
            if (shortIndices)
                Put16(buffer, static_cast<uint16_t>(index));
            else
                Put32(buffer, index);
        }
    }
    return buffer;
}

// Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, each scaled to 0..1: 0xFF0000
// gives "1,0,0".
std::string ColourFactors(uint32_t colour) {
    auto c = [&](int shift) { return Number(static_cast<float>((colour >> shift) & 0xFF) / 255.0f); };
    return c(16) + "," + c(8) + "," + c(0);
}

std::string Base64(const Bytes& data) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    // Three bytes become four characters. A short last group is filled with zero bits and marked
    // with '=': the single byte 0xFF gives the values 63 and 48, hence "/w==".
    for (size_t i = 0; i < data.size(); i += 3) {
        const uint32_t n = static_cast<uint32_t>(data[i]) << 16 |
                           (i + 1 < data.size() ? static_cast<uint32_t>(data[i + 1]) << 8 : 0) |
                           (i + 2 < data.size() ? data[i + 2] : 0);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < data.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

// A picture's name as a URI inside a JSON string: bytes beyond the plain
// ones percent-encoded.
std::string UriText(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: isalnum must not be given a negative value, and c >> 4 has to
    // stay within the hex table. A blank becomes %20 and a quotation mark %22, so a name cannot
    // end the JSON string around it.
    for (unsigned char c : name) {
        if (std::isalnum(c) || std::strchr("-._~/", c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Writes one primitive for each material that has faces. Accessor 0 is the positions, 1 the
// texture coordinates, and the index ranges follow from 2. The look must have passed HasLook, and
// firsts must come from the same FacesByMaterial call that ordered the buffer.
std::string GltfLookJson(std::span<const Vec3> vertices, std::span<const Face> faces, size_t bufferLength,
                         const std::string& uri, const ExchangeLook& look, const std::vector<size_t>& firsts) {
    Vec3 lo{0, 0, 0}, hi{0, 0, 0};
    // Starting from a real vertex keeps the bounds tight; starting from zero would stretch them to
    // the origin. An empty mesh keeps zeros.
    if (!vertices.empty()) lo = hi = vertices[0];
    for (const Vec3& v : vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    // These lengths repeat the layout of GltfBuffer, so a change to its order or element sizes
    // must be made here too.
    const size_t positionBytes = 12 * vertices.size(), uvBytes = 8 * vertices.size();
    const size_t materials = look.materials.size();
    std::string primitives, accessors, materialList, textures, images;
    // Textures are numbered apart from materials, as a material without a picture has no texture.
    // If material 0 is plain and material 1 has a picture, material 1 points to texture 0.
    int pictures = 0, groups = 0;
    for (size_t m = 0; m < materials; ++m) {
        const MaterialLook& material = look.materials[m];
        // Materials without faces are listed as well, so that m remains the right index for the
        // primitives.
        materialList += m ? "," : "";
        if (ReferableName(material.textureName)) {
            materialList += "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":" + std::to_string(pictures) + "}}}";
            textures += std::string(pictures ? "," : "") + "{\"source\":" + std::to_string(pictures) + "}";
            images += std::string(pictures ? "," : "") + "{\"uri\":\"" + UriText(material.textureName) + "\"}";
            ++pictures;
        } else {
            materialList += "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[" + ColourFactors(material.baseColour) + ",1]}}";
        }
        const size_t count = firsts[m + 1] - firsts[m];
        // glTF does not allow an accessor with no elements, so an unused material gets neither
        // accessor nor primitive, and groups does not advance.
        if (count == 0) continue;
        const std::string accessor = std::to_string(2 + groups++);
        primitives += std::string(primitives.empty() ? "" : ",") +
                      "{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":1},\"indices\":" + accessor +
                      ",\"material\":" + std::to_string(m) + ",\"mode\":4}";
        // The offset is relative to the index view, not to the buffer: a group starting at face 10
        // with 16-bit indices begins at 3 * 2 * 10 = 60. 5123 is unsigned short and 5125 unsigned
        // int.
        accessors += ",{\"bufferView\":2,\"byteOffset\":" + std::to_string(3 * IndexBytes(vertices) * firsts[m]) +
                     ",\"componentType\":" + std::string(ShortIndices(vertices) ? "5123" : "5125") +
                     ",\"count\":" + std::to_string(3 * count) + ",\"type\":\"SCALAR\"}";
    }
    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Quorvane\"},";
    json += "\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],";
    json += "\"meshes\":[{\"primitives\":[" + primitives + "]}],";
    json += "\"materials\":[" + materialList + "],";
    // glTF forbids empty arrays, so both are left out when no material has a picture.
    if (pictures) json += "\"textures\":[" + textures + "],\"images\":[" + images + "],";
    json += "\"buffers\":[{\"byteLength\":" + std::to_string(bufferLength);
    // Without a URI the buffer refers to the binary chunk of a GLB file.
    if (!uri.empty()) json += ",\"uri\":\"" + uri + "\"";
    json += "}],\"bufferViews\":[";
    // 34962 marks vertex data and 34963 index data. The three views follow one another without
    // gaps.
    json += "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(positionBytes) + ",\"target\":34962},";
    json += "{\"buffer\":0,\"byteOffset\":" + std::to_string(positionBytes) + ",\"byteLength\":" +
            std::to_string(uvBytes) + ",\"target\":34962},";
    json += "{\"buffer\":0,\"byteOffset\":" + std::to_string(positionBytes + uvBytes) +
            ",\"byteLength\":" + std::to_string(3 * IndexBytes(vertices) * faces.size()) + ",\"target\":34963}],";
    // glTF requires min and max for positions. Number reads back as the same float, so the bounds
    // agree exactly with the stored coordinates.
    json += "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(vertices.size()) +
            ",\"type\":\"VEC3\",\"min\":[" + Number(lo.x) + "," + Number(lo.y) + "," + Number(lo.z) + "],\"max\":[" +
            Number(hi.x) + "," + Number(hi.y) + "," + Number(hi.z) + "]},";
    // The index accessors each begin with their own comma, so they attach directly to this entry.
    json += "{\"bufferView\":1,\"componentType\":5126,\"count\":" + std::to_string(vertices.size()) +
            ",\"type\":\"VEC2\"}" + accessors + "]}";
    return json;
}

// The document; uri empty for the binary container's own chunk.
std::string GltfJson(std::span<const Vec3> vertices, std::span<const Face> faces, size_t bufferLength,
                     const std::string& uri, const ExchangeLook& look, const std::vector<size_t>& firsts) {
    // Same test as in GltfBuffer, so the texture coordinates are described exactly when they are
    // in the buffer.
    if (HasLook(look, vertices.size(), faces.size())) return GltfLookJson(vertices, faces, bufferLength, uri, look, firsts);
    Vec3 lo{0, 0, 0}, hi{0, 0, 0};
    if (!vertices.empty()) lo = hi = vertices[0];
    for (const Vec3& v : vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    const size_t positionBytes = 12 * vertices.size();
    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Quorvane\"},";
    json += "\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],";
    // Without a look a single primitive draws all faces, and accessor 1 is the indices, not
    // texture coordinates.
    json += "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1,\"mode\":4}]}],";
    json += "\"buffers\":[{\"byteLength\":" + std::to_string(bufferLength);
    if (!uri.empty()) json += ",\"uri\":\"" + uri + "\"";
    json += "}],\"bufferViews\":[";
    json += "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(positionBytes) + ",\"target\":34962},";
    json += "{\"buffer\":0,\"byteOffset\":" + std::to_string(positionBytes) +
            ",\"byteLength\":" + std::to_string(3 * IndexBytes(vertices) * faces.size()) + ",\"target\":34963}],";
    json += "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(vertices.size()) +
            ",\"type\":\"VEC3\",\"min\":[" + Number(lo.x) + "," + Number(lo.y) + "," + Number(lo.z) + "],\"max\":[" +
            Number(hi.x) + "," + Number(hi.y) + "," + Number(hi.z) + "]},";
    json += "{\"bufferView\":1,\"componentType\":" + std::string(ShortIndices(vertices) ? "5123" : "5125") +
            ",\"count\":" + std::to_string(3 * faces.size()) +
            ",\"type\":\"SCALAR\"}]}";
    return json;
}

}  // namespace

// Returns the extension with its dot, or an empty string if there is none. Only A to Z are
// lowered, independent of the locale: "a/Model.OBJ" gives ".obj".
std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// The name alone decides; the content of an existing file is not looked at. A new format needs an
// entry here, in ExchangeExtensions and in EncodeExchange or WriteExchangeFile.
ExchangeFormat ExchangeFormatOf(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext == ".obj") return ExchangeFormat::Obj;
    if (ext == ".stl") return ExchangeFormat::Stl;
    if (ext == ".ply") return ExchangeFormat::Ply;
    if (ext == ".gltf") return ExchangeFormat::Gltf;
    if (ext == ".glb") return ExchangeFormat::Glb;
    if (ext == ".3ds") return ExchangeFormat::ThreeDS;
    if (ext == ".asc") return ExchangeFormat::Asc;
    return ExchangeFormat::None;
}

// Shown to the user when a path is refused, so it has to list the same extensions as
// ExchangeFormatOf.
const char* ExchangeExtensions() { return ".obj, .stl, .ply, .gltf, .glb, .3ds, .asc"; }

ExchangeLook ExchangeLookOf(const Mesh& mesh) {
    // An empty look has no materials, so HasLook fails and the encoders write plain geometry.
    if (!HasModelLook(mesh) || !(mesh.look.shown || mesh.look.ownByDefault)) return {};
    // The face materials are a view into the mesh, cut to its face count, so the mesh must outlive
    // the result and stay unchanged while it is used.
    return {mesh.look.uvs, std::span<const uint16_t>(mesh.look.faceMaterials.data(), mesh.FaceCount),
            mesh.look.materials};
}

Bytes EncodeObj(std::span<const Vec3> vertices, std::span<const Face> faces, const ExchangeLook& look,
                const std::string& mtlName) {
    Bytes out;
    Append(out, "# written by Quorvane\n");
    const bool textured = HasLook(look, vertices.size(), faces.size());
    // The library line comes before the first usemtl, so the names are known when faces use them.
    if (textured && !mtlName.empty()) Append(out, "mtllib " + mtlName + "\n");
    for (const Vec3& v : vertices)
        Append(out, "v " + PlainNumber(v.x) + " " + PlainNumber(v.y) + " " + PlainNumber(v.z) + "\n");
    if (!textured) {
        // OBJ counts vertices from one, so face 0, 1, 2 is written as "f 1 2 3".
        for (const Face& f : faces)
            Append(out, "f " + std::to_string(f.a + 1) + " " + std::to_string(f.b + 1) + " " + std::to_string(f.c + 1) + "\n");
        return out;
    }
    for (const auto& uv : look.uvs) Append(out, "vt " + PlainNumber(uv[0]) + " " + PlainNumber(uv[1]) + "\n");
    // No 16-bit material number equals -1, so the first face writes its usemtl line.
    int current = -1;
    for (size_t i = 0; i < faces.size(); ++i) {
        // Faces keep their original order here, unlike in glTF, so a material can be named again
        // each time it returns.
        if (look.faceMaterials[i] != current) {
            current = look.faceMaterials[i];
            Append(out, "usemtl material" + std::to_string(current) + "\n");
        }
        const Face& f = faces[i];
        std::string line = "f";
        // There is one texture coordinate per vertex, so both numbers are the same: "f 1/1 2/2
        // 3/3".
        for (uint32_t index : {f.a, f.b, f.c}) line += " " + std::to_string(index + 1) + "/" + std::to_string(index + 1);
        Append(out, line + "\n");
    }
    return out;
}

Bytes EncodeMtl(const ExchangeLook& look) {
    Bytes out;
    Append(out, "# written by Quorvane\n");
    for (size_t m = 0; m < look.materials.size(); ++m) {
        const MaterialLook& material = look.materials[m];
        auto c = [&](int shift) { return PlainNumber(static_cast<float>((material.baseColour >> shift) & 0xFF) / 255.0f); };
        // The name is built from the position in the list and must match the usemtl lines of
        // EncodeObj.
        Append(out, "newmtl material" + std::to_string(m) + "\nKd " + c(16) + " " + c(8) + " " + c(0) + "\n");
        // Line ends would end the statement early.
        if (ReferableName(material.textureName) && material.textureName.find_first_of("\r\n") == std::string::npos)
            Append(out, "map_Kd " + material.textureName + "\n");
    }
    return out;
}

// STL shares no vertices: each face takes 50 bytes, twelve floats and a 16-bit field, behind 84
// bytes of header and count. The face indices must lie within vertices, as they are used
// unchecked.
Bytes EncodeStl(std::span<const Vec3> vertices, std::span<const Face> faces) {
    // A binary header must not begin with "solid", or readers take it for text.
    static const char title[] = "Quorvane binary STL";
    // The header is exactly 80 bytes; what the title does not fill stays zero.
    Bytes out(80, 0);
    std::memcpy(out.data(), title, sizeof title - 1);
    Put32(out, static_cast<uint32_t>(faces.size()));
    for (const Face& f : faces) {
        const Vec3 corners[3] = {vertices[f.a], vertices[f.b], vertices[f.c]};
        const Vec3 n = UnitNormal(corners[0], corners[1], corners[2]);
        for (float c : {n.x, n.y, n.z}) PutFloat(out, c);
        for (const Vec3& v : corners)
            for (float c : {v.x, v.y, v.z}) PutFloat(out, c);
        // The attribute byte count that closes each triangle, zero as no extra data follows.
        Put16(out, 0);
    }
    return out;
}

Bytes EncodePly(std::span<const Vec3> vertices, std::span<const Face> faces, const ExchangeLook& look) {
    const bool textured = HasLook(look, vertices.size(), faces.size());
    // Line ends would end the comment early.
    std::string picture;
    // The file names one picture at most: the first usable one in material order. Without a look
    // the loop has nothing to visit.
    for (const MaterialLook& m : textured ? look.materials : std::span<const MaterialLook>{})
        if (picture.empty() && ReferableName(m.textureName) && m.textureName.find_first_of("\r\n") == std::string::npos)
            picture = "comment TextureFile " + m.textureName + "\n";
    Bytes out;
    // The property order is the contract for the bytes below: x, y, z, then s and t with a look,
    // so a vertex takes 12 or 20 bytes. A property added here must also be written in the loop.
    Append(out, "ply\nformat binary_little_endian 1.0\ncomment written by Quorvane\n" + picture + "element vertex " +
                    std::to_string(vertices.size()) + "\nproperty float x\nproperty float y\nproperty float z\n" +
                    (textured ? "property float s\nproperty float t\n" : "") + "element face " +
                    std::to_string(faces.size()) + "\nproperty list uchar uint vertex_indices\nend_header\n");
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vec3& v = vertices[i];
        for (float c : {v.x, v.y, v.z}) PutFloat(out, c);
        if (textured)
            for (float c : look.uvs[i]) PutFloat(out, c);
    }
    for (const Face& f : faces) {
        // The corner count is a single byte and each index four, matching "uchar uint" in the
        // header, so a face takes 13 bytes.
        out.push_back(3);
        Put32(out, f.a);
        Put32(out, f.b);
        Put32(out, f.c);
    }
    return out;
}

Bytes EncodeGltf(std::span<const Vec3> vertices, std::span<const Face> faces, const ExchangeLook& look) {
    std::vector<size_t> firsts;
    const std::vector<uint32_t> order = FacesByMaterial(look, faces.size(), firsts);
    const Bytes buffer = GltfBuffer(vertices, faces, look, order);
    Bytes out;
    // The buffer travels inside the JSON as a data URI, so no separate .bin file is needed. Base64
    // characters need no escaping in a JSON string.
    Append(out, GltfJson(vertices, faces, buffer.size(), "data:application/octet-stream;base64," + Base64(buffer), look,
                         firsts));
    out.push_back('\n');
    return out;
}

Bytes EncodeGlb(std::span<const Vec3> vertices, std::span<const Face> faces, const ExchangeLook& look) {
    std::vector<size_t> firsts;
    const std::vector<uint32_t> order = FacesByMaterial(look, faces.size(), firsts);
    Bytes buffer = GltfBuffer(vertices, faces, look, order);
    // The JSON is built before padding, so it states the true data length; GLB lets the binary
    // chunk be up to three bytes longer.
    std::string json = GltfJson(vertices, faces, buffer.size(), "", look, firsts);
    // Both chunks are padded to four bytes: the text with blanks, the data
    // with zeros.
    while (json.size() % 4) json += ' ';
    while (buffer.size() % 4) buffer.push_back(0);
    Bytes out;
    Put32(out, 0x46546C67);  // "glTF"
    Put32(out, 2);
    // 12 bytes of file header and 8 in front of each chunk. With 400 bytes of JSON and 44 of data
    // the total is 472. All three lengths count the padding, so they can only be written after it.
    Put32(out, static_cast<uint32_t>(12 + 8 + json.size() + 8 + buffer.size()));
    Put32(out, static_cast<uint32_t>(json.size()));
    Put32(out, 0x4E4F534A);  // "JSON"
    Append(out, json);
    Put32(out, static_cast<uint32_t>(buffer.size()));
    Put32(out, 0x004E4942);  // "BIN\0"
    out.insert(out.end(), buffer.begin(), buffer.end());
    return out;
}

Bytes EncodeExchange(ExchangeFormat format, std::span<const Vec3> vertices, std::span<const Face> faces,
                     const ExchangeLook& look, const std::string& mtlName) {
    switch (format) {
        case ExchangeFormat::Obj: return EncodeObj(vertices, faces, look, mtlName);
        case ExchangeFormat::Stl: return EncodeStl(vertices, faces);
        case ExchangeFormat::Ply: return EncodePly(vertices, faces, look);
        case ExchangeFormat::Gltf: return EncodeGltf(vertices, faces, look);
        case ExchangeFormat::Glb: return EncodeGlb(vertices, faces, look);
        // These two formats are written straight to a path by WriteExchangeFile, so they have no
        // bytes to return here and give an empty result.
        case ExchangeFormat::ThreeDS:
        case ExchangeFormat::Asc:
        case ExchangeFormat::None: break;
    }
    return {};
}

bool WriteExchangeFile(const std::string& path, std::span<const Vec3> vertices, std::span<const Face> faces,
                       std::string& reason, const ExchangeLook& look) {
    const ExchangeFormat format = ExchangeFormatOf(path);
    if (format == ExchangeFormat::None) {
        reason = std::string("not a format we write (") + ExchangeExtensions() + ")";
        return false;
    }
    // Checked before any file is touched, so a refused mesh leaves an existing file as it was.
    for (const Vec3& v : vertices) {
        // Neither text nor JSON has a way to say it.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            reason = "a coordinate that is not a finite number";
            return false;
        }
    }
    if (format == ExchangeFormat::ThreeDS || format == ExchangeFormat::Asc) {
        const bool written = format == ExchangeFormat::ThreeDS ? Write3ds(path, vertices, faces, &reason)
                                                               : WriteAsc(path, vertices, faces, &reason);
        // A caller that shows the reason then has a text even when the writer gave none.
        if (!written && reason.empty()) reason = "cannot be written";
        return written;
    }
    const bool materialFile = format == ExchangeFormat::Obj && HasLook(look, vertices.size(), faces.size());
    // "model.obj" gets "model.mtl" beside it. The OBJ names it without its folder, so the pair can
    // be moved together.
    const std::filesystem::path mtlPath = std::filesystem::path(path).replace_extension(".mtl");
    Bytes bytes, mtl;
    // Both files are complete in memory before the first write, so running out of memory here
    // changes nothing on disk.
    try {
        bytes = EncodeExchange(format, vertices, faces, look, materialFile ? mtlPath.filename().string() : "");
        if (materialFile) mtl = EncodeMtl(look);
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    }
    // The material file goes first: if it fails, the OBJ is not replaced by one that refers to
    // materials that were not written.
    if (materialFile && !platform::ReplaceFile(mtlPath.string(), mtl.data(), mtl.size(), &reason)) {
        // The failing file is not the one the caller named, so its name is put in front of the
        // reason.
        reason = mtlPath.filename().string() + ": " + (reason.empty() ? "cannot be written" : reason);
        return false;
    }
    if (!platform::ReplaceFile(path, bytes.data(), bytes.size(), &reason)) {
        if (reason.empty()) reason = "cannot be written";
        return false;
    }
    return true;
}
