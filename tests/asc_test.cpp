/*
 * Holds the ASC writer and reader to exact results: text byte for byte, coordinates bit for bit.
 * Writer tests compare the output of AscText and FormatCoordinate with literal strings. Reader
 * tests pass text through LoadText, which fills an ObjectFile, has its kind detected and loads it,
 * and then compare the mesh by ExpectVertices and ExpectFaces. Two tests join both directions by
 * reading back what was written. The last one feeds in text that must be refused and checks the
 * reason as well as the mesh that was there before.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/asc.h"
#include "formats/object.h"

namespace {

// Loads text through the program's own intake; on refusal the mesh given
// must come back untouched.
LoadStatus LoadText(const std::string& text, Mesh& mesh, std::string* reason = nullptr) {
    ObjectFile file;
    file.ObjectFileBuffer.assign(text.begin(), text.end());
    file.ObjectFileSize = static_cast<uint32_t>(text.size());
    // The kind is found from the bytes, not from a file name, so the buffer must be filled before
    // this call. Text not recognised as an object still goes on to LoadObject, whose status and
    // reason the refusal test examines.
    file.ObjectFileKind = DetectObjectKind(file.ObjectFileBuffer);
    return LoadObject(file, mesh, reason);
}

// For text that must load. The check is an EXPECT because a function that returns a value cannot
// use ASSERT; after a failure the caller still gets a mesh, and the count checks in ExpectVertices
// and ExpectFaces keep the comparison within its bounds.
Mesh Read(const std::string& text) {
    Mesh mesh;
    EXPECT_EQ(LoadText(text, mesh), LoadStatus::Ok);
    return mesh;
}

// The result includes the leading padding: 2.0 gives two blanks and "2.0", while a minus sign
// takes the place of one blank.
std::string Coordinate(float v) {
    std::string s;
    EXPECT_TRUE(FormatCoordinate(v, s));
    return s;
}

// Compares bits, since == would take 0.0 and -0.0 as equal and the sign of a zero has to survive
// both writing and reading.
bool SameFloat(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

void ExpectVertices(const Mesh& mesh, const std::vector<Vec3>& want) {
    // The count comes first and ends this helper when it differs, so the loop never indexes past
    // the mesh. The calling test goes on all the same.
    ASSERT_EQ(mesh.VertexCount, want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("vertex " + std::to_string(i));
        EXPECT_TRUE(SameFloat(mesh.VertexArray[i].x, want[i].x)) << mesh.VertexArray[i].x << " " << want[i].x;
        EXPECT_TRUE(SameFloat(mesh.VertexArray[i].y, want[i].y)) << mesh.VertexArray[i].y << " " << want[i].y;
        EXPECT_TRUE(SameFloat(mesh.VertexArray[i].z, want[i].z)) << mesh.VertexArray[i].z << " " << want[i].z;
    }
}

// Order matters twice: face j must be the j-th one wanted, and its corners must come in the same
// order, so (0, 2, 1) does not match (2, 1, 0) although both wind the same way.
void ExpectFaces(const Mesh& mesh, const std::vector<Face>& want) {
    ASSERT_EQ(mesh.FaceCount, want.size());
    for (size_t j = 0; j < want.size(); ++j) {
        SCOPED_TRACE("face " + std::to_string(j));
        EXPECT_EQ(mesh.FaceArray[j].a, want[j].a);
        EXPECT_EQ(mesh.FaceArray[j].b, want[j].b);
        EXPECT_EQ(mesh.FaceArray[j].c, want[j].c);
    }
}

// Expects bare line feeds: "a\n" becomes "a\r\n", but text that already has carriage returns would
// get a second one.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

TEST(AscWriter, SmallMeshGivesExactlyTheseBytes) {
    // Values with a short binary fraction, such as 1.5 and -2.25, end at their last digit other
    // than 0, while -0.1 has no exact float and fills six digits. The blanks around the numbers
    // differ from field to field and are part of what is compared.
    const std::vector<Vec3> positions = {{1.5f, -2.25f, 0.0f}, {-0.1f, 100.0f, 3.0f}};
    const std::vector<Face> faces = {{0, 1, 1}};
    std::string text;
    ASSERT_TRUE(AscText(positions, faces, text));
    EXPECT_EQ(text,
              "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
              "Named Object: \"Object01\"\r\n"
              "Tri-mesh, Vertices:  2 Faces:  1 \r\n"
              "Vertex list: \r\n"
              "Vertex  0:  X:  1.5 Y: -2.25 Z:  0.0\r\n"
              "Vertex  1:  X: -0.100000 Y:  100.0 Z:  3.0\r\n"
              "Face list: \r\n"
              "Face 0:    A: 0  B:  1 C: 1  AB:1 BC:1 CA:1  \r\n"
              "Material:\"r0g0b255a255\"\r\n");
}

TEST(AscWriter, CoordinatesAreTruncatedFromTheExactExpansion) {
    struct Case {
        float value;
        const char* text;
    };
    // Digits stop when nothing is left of the fraction, or after six: 0.125 needs three, 0.1 takes
    // all six. The float nearest 0.9999999 is about 0.99999988, which rounding to six digits would
    // turn into 1.000000. The large values show that the integer part is written in full: the
    // float nearest 1e20 is exactly 100000002004087734272.
    const Case cases[] = {
        {0.0f, "  0.0"},
        {-0.0f, " -0.0"},  // the sign bit decides, not the value
        {2.0f, "  2.0"},
        {0.125f, "  0.125"},
        {0.1f, "  0.100000"},          // 0.100000001490116...
        {0.9999999f, "  0.999999"},    // truncated, never rounded up
        {123.456f, "  123.456001"},    // 123.456001281738...
        {-1.0000001f, " -1.000000"},   // 1 + 2^-23: the remainder never reaches 0 in six digits
        {1e-7f, "  0.000000"},
        {FLT_TRUE_MIN, "  0.000000"},
        {2147483648.0f, "  2147483648.0"},  // 2^31, past any 32-bit integer
        {-4294967296.0f, " -4294967296.0"},
        {1e20f, "  100000002004087734272.0"},
        {FLT_MAX, "  340282346638528859811704183484516925440.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Coordinate(c.value), c.text);
    }
    // Infinities and NaN have no digits to write, so FormatCoordinate refuses them.
    std::string s;
    EXPECT_FALSE(FormatCoordinate(INFINITY, s));
    EXPECT_FALSE(FormatCoordinate(-INFINITY, s));
    EXPECT_FALSE(FormatCoordinate(NAN, s));
    std::string text;
    // The bad value is the Y of the second vertex, so one coordinate that cannot be written must
    // refuse the whole text even after a good vertex.
    const std::vector<Vec3> positions = {{0, 0, 0}, {0, NAN, 0}};
    EXPECT_FALSE(AscText(positions, std::vector<Face>{{0, 1, 0}}, text));
}

// The largest mesh the counts allow, at the extremes of the float range:
// every line in the layout, only printable text, and back unchanged.
TEST(AscWriter, LargestMeshAtExtremeValuesReadsBackExactly) {
    // With 65535 vertices the highest index is 65534, so the casts to uint16_t below lose nothing.
    const size_t count = 65535;
    std::vector<Vec3> positions(count);
    std::vector<Face> faces(count);
    // Each of these is a whole number or 0.5, so its decimal text is exact within six fraction
    // digits. That is why the mesh can be expected back bit for bit, which 0.1 would not allow.
    const float extremes[] = {FLT_MAX, -FLT_MAX, 2147483648.0f, -0.0f, 16777216.0f, -12345678.0f, 0.5f, 3.0f};
    for (size_t i = 0; i < count; ++i) {
        // The offsets give a vertex three different extremes, and each axis meets all eight in
        // turn. Vertex 0 gets FLT_MAX, -0.0 and -12345678.
        positions[i] = {extremes[i % 8], extremes[(i + 3) % 8], extremes[(i + 5) % 8]};
        // Corner a counts up and b counts down. Corner c steps by 7, which shares no factor with
        // 65535, so it also reaches every vertex once: face 9363 gives 65541 % 65535 = 6.
        faces[i] = {static_cast<uint16_t>(i), static_cast<uint16_t>(count - 1 - i), static_cast<uint16_t>((i * 7) % count)};
    }
    std::string text;
    ASSERT_TRUE(AscText(positions, faces, text));
    size_t lines = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        const unsigned char c = text[k];
        if (c == '\n') {
            ++lines;
            ASSERT_TRUE(k > 0 && text[k - 1] == '\r') << "bare line feed at " << k;
        } else if (c == '\r') {
            ASSERT_TRUE(k + 1 < text.size() && text[k + 1] == '\n') << "bare carriage return at " << k;
        } else {
            ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c) << " at " << k;
        }
    }
    // Four lines before the vertices, one per vertex, the "Face list" line, then a face line and a
    // material line per face: 196,610 in all.
    EXPECT_EQ(lines, 4 + count + 1 + 2 * count);
    EXPECT_EQ(text.back(), '\n');
    Mesh mesh = Read(text);
    ExpectVertices(mesh, positions);
    ExpectFaces(mesh, faces);
}

TEST(AscReader, ReadsItsOwnTextBack) {
    // Thirteen vertices so that the face (10, 11, 12) can stand.
    std::vector<Vec3> positions;
    // X and Z are exact in six digits; Y mostly is not. Vertex 0 also gets -0.0 for Y, from -0.1f
    // * 0.
    for (int i = 0; i < 13; ++i) positions.push_back({i * 0.25f - 1.0f, -0.1f * i, 1000.0f + i});
    // Covers indexes of two digits, and a face with three equal corners, which must be kept rather
    // than dropped.
    const std::vector<Face> faces = {{10, 11, 12}, {0, 5, 12}, {3, 3, 3}};
    std::string text;
    ASSERT_TRUE(AscText(positions, faces, text));
    Mesh mesh = Read(text);
    ExpectFaces(mesh, faces);
    // Coordinates come back as the six digits that were written.
    std::vector<Vec3> written;
    // The wanted values are parsed from the written text, not taken from positions, because
    // truncation can change the float: Y of vertex 7 is about -0.69999999, is written as -0.699999
    // and comes back as that. strtof skips the leading padding.
    for (const Vec3& p : positions)
        written.push_back({std::strtof(Coordinate(p.x).c_str(), nullptr), std::strtof(Coordinate(p.y).c_str(), nullptr),
                           std::strtof(Coordinate(p.z).c_str(), nullptr)});
    ExpectVertices(mesh, written);
}

TEST(AscReader, NumbersAsOtherProgramsWriteThem) {
    struct Case {
        const char* what;
        const char* x;
        float want;
    };
    // Two cases show where a number ends. "1.5e3" gives 1.5, the exponent being ignored, and the
    // eighth fraction digit of "0.00000019" is dropped, which leaves 0.0000001 instead of
    // 0.00000019.
    const Case cases[] = {
        {"no integer part", "-.5", -0.5f},
        {"plus sign passed over", "+2.0", 2.0f},
        {"no point", "3", 3.0f},
        {"exponent ends the number", "1.5e3", 1.5f},
        {"seven fraction digits at most", "0.00000019", 1e-7f},
        {"minus zero", "-0.0", -0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The number under test stands before Y and Z, so the fixed 7 and 8 also prove that the
        // reader finds the next letters after stopping early, as it does at the "e" of "1.5e3".
        const std::string text = std::string("Tri-mesh, Vertices: 1 Faces: 1\nVertex list:\nVertex 0: X: ") + c.x +
                                 " Y: 7 Z: 8\nFace list:\nFace 0: A:0 B:0 C:0\n";
        Mesh mesh = Read(text);
        ExpectVertices(mesh, {{c.want, 7.0f, 8.0f}});
    }
}

TEST(AscReader, ReadsTheClassicModellersExport) {
    // The edge flags AB, BC and CA repeat the corner letters with a colon and a number. Face 0
    // must still read as (0, 2, 1), and the smoothing lines between the faces must be passed over.
    const std::string classic =
        "Ambient light color: Red=0.039216 Green=0.039216 Blue=0.039216\n"
        "\n"
        "Named object: \"Pyramid01\"\n"
        "Tri-mesh, Vertices: 5     Faces: 6\n"
        "Vertex list:\n"
        "Vertex 0:  X:-10.000000     Y:-10.000000     Z:0.000000\n"
        "Vertex 1:  X:10.000000     Y:-10.000000     Z:0.000000\n"
        "Vertex 2:  X:10.000000     Y:10.000000     Z:0.000000\n"
        "Vertex 3:  X:-10.000000     Y:10.000000     Z:0.000000\n"
        "Vertex 4:  X:0.000000     Y:0.000000     Z:15.500000\n"
        "Face list:\n"
        "Face 0:    A:0 B:2 C:1 AB:1 BC:1 CA:0\n"
        "Smoothing:  1\n"
        "Face 1:    A:0 B:3 C:2 AB:1 BC:1 CA:0\n"
        "Smoothing:  1\n"
        "Face 2:    A:0 B:1 C:4 AB:1 BC:1 CA:1\n"
        "Smoothing:  2\n"
        "Face 3:    A:1 B:2 C:4 AB:1 BC:1 CA:1\n"
        "Smoothing:  3\n"
        "Face 4:    A:2 B:3 C:4 AB:1 BC:1 CA:1\n"
        "Smoothing:  4\n"
        "Face 5:    A:3 B:0 C:4 AB:1 BC:1 CA:1\n"
        "Smoothing:  5\n";
    // Here a "Mapped" line stands between the counts and the vertex list, U and V follow Z on each
    // vertex line, and only the first two faces have material and smoothing lines after them.
    const std::string mapped =
        "Ambient light color: Red=0.039216 Green=0.039216 Blue=0.039216\n"
        "Named object: \"Pyramid01\"\n"
        "Tri-mesh, Vertices: 5     Faces: 6\n"
        "Mapped\n"
        "Vertex list:\n"
        "Vertex 0:  X:-10.000000     Y:-10.000000     Z:0.000000     U:0.000000     V:0.000000\n"
        "Vertex 1:  X:10.000000     Y:-10.000000     Z:0.000000     U:1.000000     V:0.000000\n"
        "Vertex 2:  X:10.000000     Y:10.000000     Z:0.000000     U:1.000000     V:1.000000\n"
        "Vertex 3:  X:-10.000000     Y:10.000000     Z:0.000000     U:0.000000     V:1.000000\n"
        "Vertex 4:  X:0.000000     Y:0.000000     Z:15.500000     U:0.500000     V:0.500000\n"
        "Face list:\n"
        "Face 0:    A:0 B:2 C:1 AB:1 BC:1 CA:0\n"
        "Material:\"Default\"\n"
        "Smoothing:  1\n"
        "Face 1:    A:0 B:3 C:2 AB:1 BC:1 CA:0\n"
        "Material:\"Default\"\n"
        "Smoothing:  1\n"
        "Face 2:    A:0 B:1 C:4 AB:1 BC:1 CA:1\n"
        "Face 3:    A:1 B:2 C:4 AB:1 BC:1 CA:1\n"
        "Face 4:    A:2 B:3 C:4 AB:1 BC:1 CA:1\n"
        "Face 5:    A:3 B:0 C:4 AB:1 BC:1 CA:1\n";
    // Comments and blank lines stand before the counts, inside both lists and after the last face,
    // so the reader cannot rely on the next vertex or face being on the next line.
    const std::string annotated =
        "; A pyramid on a square base, by hand\n"
        "Named object: \"Pyramid01\"\n"
        "Tri-mesh, Vertices: 5     Faces: 6\n"
        "\n"
        "Vertex list:\n"
        "Vertex 0:  X:-10.000000     Y:-10.000000     Z:0.000000\n"
        "; the base, counter-clockwise\n"
        "Vertex 1:  X:10.000000     Y:-10.000000     Z:0.000000\n"
        "\n"
        "Vertex 2:  X:10.000000     Y:10.000000     Z:0.000000\n"
        "Vertex 3:  X:-10.000000     Y:10.000000     Z:0.000000\n"
        "; the apex\n"
        "Vertex 4:  X:0.000000     Y:0.000000     Z:15.500000\n"
        "\n"
        "Face list:\n"
        "Face 0:    A:0 B:2 C:1 AB:1 BC:1 CA:0\n"
        "Face 1:    A:0 B:3 C:2 AB:1 BC:1 CA:0\n"
        "; the sides\n"
        "Face 2:    A:0 B:1 C:4 AB:1 BC:1 CA:1\n"
        "Face 3:    A:1 B:2 C:4 AB:1 BC:1 CA:1\n"
        "\n"
        "Face 4:    A:2 B:3 C:4 AB:1 BC:1 CA:1\n"
        "Face 5:    A:3 B:0 C:4 AB:1 BC:1 CA:1\n"
        "; end\n";
    // A second object, which is not read.
    const std::string second =
        "Named object: \"Box01\"\nTri-mesh, Vertices: 3     Faces: 1\nVertex list:\n"
        "Vertex 0:  X:1.0 Y:2.0 Z:3.0\nVertex 1:  X:1.0 Y:2.0 Z:3.0\nVertex 2:  X:1.0 Y:2.0 Z:3.0\n"
        "Face list:\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n";
    // "Vertical" holds "Vert" before the real "Vertices".
    const std::string vertical = "Named object: \"Vertical pyramid\"\n";
    // All five texts describe the same pyramid, so one expected mesh serves them all.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"line feeds", classic},
        {"carriage returns and line feeds", WithCrLf(classic)},
        {"mapping coordinates and materials", WithCrLf(mapped)},
        {"blank lines and comments", annotated},
        {"two objects", classic + "\n" + second},
        {"Vert before Vertices", vertical + classic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh mesh = Read(c.text);
        ExpectVertices(mesh, {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}, {0, 0, 15.5f}});
        ExpectFaces(mesh, {{0, 2, 1}, {0, 3, 2}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
    }
}

TEST(AscReader, RefusesWhatCannotBeAMeshAndKeepsTheCurrentOne) {
    const std::string vertex = "Vertex 0: X:1 Y:2 Z:3\n";
    const std::string face = "Face 0: A:0 B:0 C:0\n";
    // Builds a text that is well formed apart from the parts passed in, so that a case can break
    // one thing at a time. Each part must bring its own line feeds, except counts, which gets one
    // here.
    auto object = [](const std::string& counts, const std::string& vertices, const std::string& faces) {
        return "Tri-mesh, " + counts + "\nVertex list:\n" + vertices + "Face list:\n" + faces;
    };
    // Shared by the first six cases: whichever keyword or count is missing, the text is not
    // recognised as an object and the reason is the same.
    const std::string noCounts = "not a 3DS or ASC object (no vertex and face counts)";
    // The limits are met from just outside: 16,777,216 is one above the largest count, and index 1
    // is one past the only vertex. The count of twelve digits must appear in full in the reason,
    // not cut to 32 bits. Byte 56 in the last case is counted from 0 and is the first digit after
    // "X:": 31 bytes of counts line, 13 of "Vertex list:", then 12 up to the number.
    const struct {
        const char* what;
        std::string text;
        std::string reason;
    } cases[] = {
        {"empty", "", noCounts},
        {"no keywords", "just some words 1 2 3\n", noCounts},
        {"Vert but never Vertices", "Vertical 3 Faces: 1\n", noCounts},
        {"no vertex count", "Vertices: Faces: \n", noCounts},
        {"no Face after the vertex count", "Vertices: 1\nVertex list:\n" + vertex, noCounts},
        {"no face count", "Vertices: 1 Faces:\n", noCounts},
        {"vertex count 0", object("Vertices: 0 Faces: 1", "", face),
         "an ASC object without vertices or faces (0 vertices, 1 faces)"},
        {"face count 0", object("Vertices: 1 Faces: 0", vertex, ""),
         "an ASC object without vertices or faces (1 vertices, 0 faces)"},
        {"vertex count 16,777,216", object("Vertices: 16777216 Faces: 1", vertex, face),
         "more than 16,777,215 vertices or faces (16777216 vertices, 1 faces)"},
        {"face count 16,777,217", object("Vertices: 1 Faces: 16777217", vertex, face),
         "more than 16,777,215 vertices or faces (1 vertices, 16777217 faces)"},
        {"count of twelve digits", object("Vertices: 100000000001 Faces: 1", vertex, face),
         "more than 16,777,215 vertices or faces (100000000001 vertices, 1 faces)"},
        {"fewer vertex lines than counted", object("Vertices: 2 Faces: 1", vertex, face), "no line for vertex 1"},
        {"no vertex list at all", "Vertices: 1 Faces: 1\n", "no vertex list"},
        {"vertex without Z", object("Vertices: 1 Faces: 1", "Vertex 0: X:1 Y:2\n", ""), "no Z for vertex 0"},
        {"letter without a number", object("Vertices: 1 Faces: 1", "Vertex 0: X:1 Y:2 Z:\n", ""),
         "no number after Z of vertex 0"},
        {"fewer face lines than counted", object("Vertices: 1 Faces: 2", vertex, face), "no line for face 1"},
        {"face without C", object("Vertices: 1 Faces: 1", vertex, "Face 0: A:0 B:0\n"), "no C for face 0"},
        {"index equal to the vertex count", object("Vertices: 1 Faces: 1", vertex, "Face 0: A:0 B:1 C:0\n"),
         "a face naming a vertex that does not exist (face 0 names vertex 1 of 1)"},
        // 65,536 would wrap round to 0, a vertex that exists.
        {"index of 65,536", object("Vertices: 1 Faces: 1", vertex, "Face 0: A:0 B:65536 C:0\n"),
         "a face naming a vertex that does not exist (face 0 names vertex 65536 of 1)"},
        {"integer part of 400 digits",
         object("Vertices: 1 Faces: 1", "Vertex 0: X:1" + std::string(400, '0') + " Y:2 Z:3\n", face),
         "damaged at byte 56: the X of vertex 0 is too large"},
    };
    // Its vertex (4, 5, 6) differs from the (1, 2, 3) used in the cases, so a refused text that
    // had already stored a vertex would show in the comparison below.
    Mesh shown = Read(object("Vertices: 1 Faces: 1", "Vertex 0: X:4 Y:5 Z:6\n", face));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh mesh = shown;
        std::string reason;
        EXPECT_EQ(LoadText(c.text, mesh, &reason), LoadStatus::Refused);
        // Looks for the expected words inside the reason, so text around them does not matter.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << "reason: " << reason;
        ExpectVertices(mesh, {{4, 5, 6}});
        ExpectFaces(mesh, {{0, 0, 0}});
    }
}
