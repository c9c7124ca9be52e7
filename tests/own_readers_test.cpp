#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/library.h"
#include "formats/obj_reader.h"
#include "formats/object.h"
#include "formats/stl_reader.h"
#include "formats/text_numbers.h"
#include "tests/support/temp_dir.h"

#if __has_include(<assimp/fast_atof.h>)
#include <assimp/fast_atof.h>
#define HAVE_LIBRARY_NUMBERS 1
#endif

namespace {

// A binary STL of the given corners (three a facet), count as given.
std::string BinaryStl(const std::vector<float>& corners, const std::string& header = "binary",
                      int64_t count = -1) {
    std::string out = header;
    out.resize(80, ' ');
    const uint32_t n = count < 0 ? static_cast<uint32_t>(corners.size() / 9) : static_cast<uint32_t>(count);
    out.append(reinterpret_cast<const char*>(&n), 4);
    for (size_t f = 0; f + 9 <= corners.size(); f += 9) {
        const float normal[3] = {0, 0, 1};
        out.append(reinterpret_cast<const char*>(normal), 12);
        out.append(reinterpret_cast<const char*>(&corners[f]), 36);
        out.append(2, '\0');
    }
    return out;
}

std::string Facet(const char* a, const char* b, const char* c, const char* nl = "\n") {
    return std::string(" facet normal 0 0 1") + nl + "  outer loop" + nl + "   vertex " + a + nl + "   vertex " + b +
           nl + "   vertex " + c + nl + "  endloop" + nl + " endfacet" + nl;
}

// Two triangles of a square sharing an edge, and a third beside them.
std::string TextStl(const char* nl = "\n", const std::string& name = " square") {
    return "solid" + name + nl + Facet("0 0 0", "1 0 0", "1 1 0", nl) + Facet("0 0 0", "1 1 0", "0 1 0", nl) +
           Facet("-0 0 1e-3", "1.5e+2 -2.25 0.1", "0.30000001 16777217 1E-7", nl) + "endsolid" + name + nl;
}

std::vector<float> Sphere(int rows, int columns) {
    std::vector<float> out;
    auto at = [&](int i, int j) {
        const double t = M_PI * i / rows, p = 2 * M_PI * j / columns;
        return std::vector<float>{static_cast<float>(std::sin(t) * std::cos(p)), static_cast<float>(std::cos(t)),
                                  static_cast<float>(std::sin(t) * std::sin(p))};
    };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            for (const auto& corner : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                out.insert(out.end(), corner.begin(), corner.end());
    return out;
}

// Bit for bit, so that -0 and 0 or two NaNs are told apart; empty arrays
// may have no storage at all, which memcmp must not be given.
template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void ExpectSameSet(const TriangleSet& ours, const TriangleSet& library, const std::string& what) {
    ASSERT_EQ(ours.vertices.size(), library.vertices.size()) << what;
    ASSERT_EQ(ours.triangles.size(), library.triangles.size()) << what;
    EXPECT_TRUE(SameBits(ours.vertices, library.vertices))
        << what << ": the coordinates' bits differ";
    EXPECT_TRUE(ours.triangles == library.triangles) << what;
    ASSERT_EQ(ours.uvs.size(), library.uvs.size()) << what;
    EXPECT_TRUE(SameBits(ours.uvs, library.uvs))
        << what << ": the texture coordinates' bits differ";
    EXPECT_TRUE(ours.materials == library.materials) << what;
    ASSERT_EQ(ours.looks.size(), library.looks.size()) << what;
    for (size_t m = 0; m < ours.looks.size(); ++m) {
        EXPECT_EQ(ours.looks[m].baseColour, library.looks[m].baseColour) << what;
        EXPECT_EQ(ours.looks[m].textureName, library.looks[m].textureName) << what;
        EXPECT_EQ(ours.looks[m].texels == nullptr, library.looks[m].texels == nullptr) << what;
    }
}

// A 3 x 3 grid of positions (1-based, row by row) a little off the plane.
const char* const Grid =
    "v 0 0 0\nv 1 0 0.125\nv 2 0 0\nv 0 1 -0\nv 1.0 1.0 0.25\nv 2 1 1e-3\nv 0 2 0\nv 1 2 -1.5E-1\nv 2 2 0\n";
const char* const GridUvs = "vt 0 0\nvt 0.5 -0\nvt 1 0\nvt 0 0.5\nvt 0.5 0.5\nvt 1 0.5 0\n";

struct FileCase {
    const char* name;
    std::string bytes;
};

// Each file must be taken by our reader, and where the library is built in,
// give bit for bit what its import of the same file gives.
template <size_t N>
void ExpectLikeTheLibrary(const TempDir& dir, const FileCase (&cases)[N],
                          OwnReading (*read)(const uint8_t*, size_t, TriangleSet&, std::string&)) {
    for (const FileCase& c : cases) {
        const std::string path = WriteFile(dir / c.name, c.bytes);
        TriangleSet ours;
        std::string reason;
        ASSERT_EQ(read(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), ours, reason),
                  OwnReading::Read)
            << c.name << ": " << reason;
        if (!LibraryAvailable()) continue;
        TriangleSet library;
        ASSERT_TRUE(ImportWithLibrary(path, library, reason)) << c.name << ": " << reason;
        ExpectSameSet(ours, library, c.name);
    }
}

}  // namespace

// Every form our reader takes gives, bit for bit, what the library's import
// gives; the forms it leaves to the library are not read by it at all.
TEST(OwnStlReader, GivesWhatTheLibraryGives) {
    TempDir dir;
    std::vector<float> shared = Sphere(6, 8);
    shared.insert(shared.end(), {-0.0f, 0.0f, 1e-40f, 0.0f, -0.0f, 1.0f, 1.0f, 1.0f, -0.0f});
    const FileCase cases[] = {
        {"sphere.stl", BinaryStl(shared)},
        {"solid_header.stl", BinaryStl(shared, "solid but binary")},
        {"one.stl", BinaryStl({0, 0, 0, 1, 0, 0, 0, 1, 0})},
        {"text.stl", TextStl()},
        {"crlf.stl", TextStl("\r\n")},
        {"unnamed.stl", TextStl("\n", "")},
        {"two_solids.stl", TextStl() + "\n  \n" + TextStl("\n", " again")},
    };
    ExpectLikeTheLibrary(dir, cases, ReadStl);
}

// Files our reader does not follow exactly go to the library untouched; a
// whole file with a coordinate that is no number is refused as the library
// refuses it.
TEST(OwnStlReader, LeavesLooseFormsToTheLibraryAndRefusesNonFiniteCorners) {
    const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::string binary = BinaryStl(square), text = TextStl();
    auto replaced = [&](std::string from, const std::string& to) {
        std::string s = text;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        OwnReading expected;
    } cases[] = {
        {"count above the facets", BinaryStl(square, "b", 3), OwnReading::LeftToLibrary},
        {"count below the facets", BinaryStl(square, "b", 1), OwnReading::LeftToLibrary},
        // 85899346 facets of 50 bytes wrap 32 bits to a file of 88 bytes.
        {"count wrapping the size", BinaryStl({}, "b", 85899346) + "\0\0\0\0", OwnReading::LeftToLibrary},
        {"no facets", BinaryStl({}, "b", 0), OwnReading::LeftToLibrary},
        {"cut short", binary.substr(0, binary.size() - 7), OwnReading::LeftToLibrary},
        {"byte-order mark", "\xEF\xBB\xBF" + text, OwnReading::LeftToLibrary},
        {"too short", "solid\n", OwnReading::LeftToLibrary},
        {"text cut short", text.substr(0, text.size() / 2), OwnReading::LeftToLibrary},
        {"no endsolid", text.substr(0, text.rfind("endsolid")), OwnReading::LeftToLibrary},
        {"blank line before solid", "\n" + text, OwnReading::LeftToLibrary},
        {"a second word after solid", replaced("solid square", "solid a facet"), OwnReading::LeftToLibrary},
        {"four corners", replaced("  endloop", "   vertex 1 1 1\n  endloop"), OwnReading::LeftToLibrary},
        {"no normal", replaced("facet normal 0 0 1", "facet"), OwnReading::LeftToLibrary},
        {"comma decimal", replaced("1.5e+2", "1,5e+2"), OwnReading::LeftToLibrary},
        {"leading dot", replaced("0.1", ".1"), OwnReading::LeftToLibrary},
        {"nan text", replaced("-2.25", "nan"), OwnReading::LeftToLibrary},
        {"twenty whole digits", replaced("-2.25", "12345678901234567890"), OwnReading::LeftToLibrary},
        {"garbage after endsolid", text + "garbage\n", OwnReading::LeftToLibrary},
        {"empty solid", "solid a\nendsolid a\n", OwnReading::LeftToLibrary},
        {"form feed", replaced("endloop", "endloop\f"), OwnReading::LeftToLibrary},
        {"binary NaN", BinaryStl({0, 0, 0, 1, 0, 0, NAN, 1, 0}), OwnReading::Refused},
        {"binary infinity", BinaryStl({0, 0, 0, INFINITY, 0, 0, 0, 1, 0}), OwnReading::Refused},
        {"text overflowing to infinity", replaced("1.5e+2", "1.5e+40"), OwnReading::Refused},
    };
    for (const Case& c : cases) {
        TriangleSet set;
        std::string reason;
        EXPECT_EQ(ReadStl(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), set, reason), c.expected)
            << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        if (c.expected == OwnReading::Refused) {
            EXPECT_EQ(reason, "a coordinate that is not a finite number") << c.what;
        }
    }
}

// Every OBJ form our reader takes gives exactly what the library's import
// gives: positions, faces split the same way, texture coordinates, the
// plain look of a file with coordinates and no materials.
TEST(OwnObjReader, GivesWhatTheLibraryGives) {
    TempDir dir;
    const std::string grid = Grid, uvs = GridUvs;
    const FileCase cases[] = {
        {"triangles.obj", grid + "f 1 2 5\nf 1 5 4\nf 2 3 6\nf 2 6 5\n"},
        {"quads.obj", grid + "f 1 2 5 4\nf 2 3 6 5\nf 4 5 8 7\nf 5 6 9 8\n"},
        // Folding inwards at its third corner, then at its first.
        {"concave_quads.obj", grid + "v 0.6 0.6 0\nf 1 3 10 7\nf 10 7 1 3\n"},
        {"polygons.obj", grid + "f 1 2 3 6 9 8 7 4\nf 5 4 1 2 3\nf 1 2 3 6 5 8 7\n"},
        {"negative.obj", grid + "f -9 -8 -5 -6\nv 5 5 5\nf -1 -2 -3\n"},
        {"forward.obj", "f 1 2 3\n" + grid},
        {"repeated_corners.obj", grid + "f 1 2 2 5\nf 4 4 5\n"},
        {"uvs.obj", grid + uvs + "f 1/1 2/2 5/5 4/4\nf 2/2 3/3 6/6 5/5\nf 5/1 6/2 9/3\n"},
        {"uvs_normals.obj", grid + uvs + "vn 0 0 1\nf 1/1/1 2/2/1 5/5/1\nf 5//1 6//1 9//1\nf 4 5 8\n"},
        {"normals.obj", grid + "vn 0 0 1\nvn 0 1 0\nf 1//1 2//2 5//1\nf 5//-1 6//-2 9//-1\n"},
        {"groups_objects.obj", "o first\n" + grid + "g a\nf 1 2 5\ng b\nf 2 3 6\ng a\nf 4 5 8\no second\nf 5 6 9\n"},
        {"materials_without_uvs.obj", grid + "usemtl red\nf 1 2 5\nusemtl blue\nf 2 3 6\nusemtl red\nf 4 5 8\n"},
        {"everything_else.obj", "# made by hand\r\n" + grid + "s 1\r\n\r\n  \r\nf 1 2 5 4\r\ns off\r\nf\t2\t3\t6"},
        {"colours.obj", "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nf 1 2 3\n"},
    };
    ExpectLikeTheLibrary(dir, cases, ReadObj);
}

// Material libraries and every form the library reads in a way of its own
// are left to it; a used position that overflows to infinity is refused as
// the library refuses it, an unused one is no part of the mesh.
TEST(OwnObjReader, LeavesOtherFormsToTheLibrary) {
    const std::string grid = Grid, uvs = GridUvs, face = "f 1 2 5\n";
    std::string groups = grid + face;
    for (int g = 0; g <= 65536; ++g) groups += "g part" + std::to_string(g) + "\n";
    struct Case {
        const char* what;
        std::string text;
        OwnReading expected;
    } cases[] = {
        {"material library", "mtllib cube.mtl\n" + grid + face, OwnReading::LeftToLibrary},
        {"materials with texture coordinates", grid + uvs + "usemtl red\nf 1/1 2/2 5/5\n", OwnReading::LeftToLibrary},
        {"an object named again", "o a\n" + grid + face + "o b\n" + face + "o a\n" + face, OwnReading::LeftToLibrary},
        {"leading zero", grid + "f 01 2 5\n", OwnReading::LeftToLibrary},
        {"plus sign", grid + "f +1 2 5\n", OwnReading::LeftToLibrary},
        {"index 0", grid + "f 0 1 2\n", OwnReading::LeftToLibrary},
        {"past the last position", grid + "f 1 2 10\n", OwnReading::LeftToLibrary},
        {"negative past the first", grid + "f -1 -2 -10\n", OwnReading::LeftToLibrary},
        {"past the last coordinate", grid + uvs + "f 1/1 2/2 5/7\n", OwnReading::LeftToLibrary},
        {"coordinate before any", grid + "vn 0 0 1\nf 1/1 2/1 5/1\n" + uvs, OwnReading::LeftToLibrary},
        {"corners of mixed forms", grid + uvs + "f 1/1 2 5\n", OwnReading::LeftToLibrary},
        {"two corners", grid + "f 1 2\n" + face, OwnReading::LeftToLibrary},
        {"lines", grid + face + "l 1 2 3\n", OwnReading::LeftToLibrary},
        {"four numbers", "v 0 0 0 1\n" + grid + face, OwnReading::LeftToLibrary},
        {"nan", "v nan 0 0\n" + grid + face, OwnReading::LeftToLibrary},
        {"leading dot", "v .5 0 0\n" + grid + face, OwnReading::LeftToLibrary},
        {"line going on", grid + "f 1 2 \\\n 5\n", OwnReading::LeftToLibrary},
        {"statement after blanks", grid + " f 1 2 5\n", OwnReading::LeftToLibrary},
        {"comment after a face", grid + "f 1 2 5 # here\n", OwnReading::LeftToLibrary},
        {"free-form curve", grid + face + "cstype bezier\nend\n", OwnReading::LeftToLibrary},
        {"no faces", grid, OwnReading::LeftToLibrary},
        {"more group names than we keep", groups, OwnReading::LeftToLibrary},
        {"byte-order mark", "\xEF\xBB\xBF" + grid + face, OwnReading::LeftToLibrary},
        {"texture coordinate overflowing", grid + "vt 1e39 0\nf 1/1 2/1 5/1\n", OwnReading::LeftToLibrary},
        {"used position overflowing", grid + "v 1e39 0 0\nf 1 2 10\n", OwnReading::Refused},
        {"unused position overflowing", "v 1e39 0 0\n" + grid + "f 2 3 6\n", OwnReading::Read},
    };
    for (const Case& c : cases) {
        TriangleSet set;
        std::string reason;
        EXPECT_EQ(ReadObj(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), set, reason), c.expected)
            << c.what;
        if (c.expected != OwnReading::Read) {
            EXPECT_FALSE(reason.empty()) << c.what;
        }
    }
}

// A file's first part gives it to the library only when the whole file
// goes there: cut anywhere, a file the reader takes, refuses, or leaves only
// once it has seen all of it is never given away early.
TEST(OwnObjReader, AFirstPartLeavesAFileToTheLibraryOnlyWhenTheWholeGoesThere) {
    const std::string grid = Grid, face = "f 1 2 5\n";
    const struct {
        const char* what;
        std::string text;
        bool early;  // some first part says so
    } cases[] = {
        {"material library first", "mtllib cube.mtl\n" + grid + face, true},
        {"material library last", grid + face + "mtllib cube.mtl\n", true},
        {"lines", grid + face + "l 1 2 3\n", true},
        {"backslash in a comment", grid + "# a\\b\n" + face, true},
        {"byte-order mark", "\xEF\xBB\xBF" + grid + face, true},
        {"taken", grid + face, false},
        {"taken, no end of line", grid + "f 1 2 5", false},
        {"no faces", grid, false},
        {"past the last position", grid + "f 1 2 10\n", false},
        {"used position overflowing", grid + "v 1e39 0 0\nf 1 2 10\n", false},
        {"too short", "f 1 2 3\n", false},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const uint8_t*>(c.text.data());
        TriangleSet set;
        std::string reason;
        const bool whole = ReadObj(data, c.text.size(), set, reason) == OwnReading::LeftToLibrary;
        bool early = false;
        for (size_t cut = 0; cut <= c.text.size(); ++cut) {
            if (!ObjLeftToLibrary(data, cut)) continue;
            early = true;
            EXPECT_TRUE(whole) << c.what << ", cut at " << cut;
        }
        EXPECT_EQ(early, c.early) << c.what;
    }
}

// Of a file only the library reads the program itself reads nothing, and
// of an OBJ whose first lines give it to the library no more than them;
// the size kept is the file's, and our readers decide as on the whole file.
TEST(OwnObjReader, OnlyWhatOurReadersNeedIsRead) {
    TempDir dir;
    std::string rows;
    while (rows.size() < (100 << 10)) rows += "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n";
    const struct {
        const char* name;
        std::string text;
        size_t read;
    } cases[] = {
        {"model.ply", "ply\nformat ascii 1.0\n" + rows, 0},
        {"first.obj", "mtllib a.mtl\n" + rows, 64 << 10},
        {"late.obj", rows + "mtllib a.mtl\n", rows.size() + 13},
        {"taken.obj", rows, rows.size()},
        {"model.stl", "solid a\n" + rows, rows.size() + 8},
    };
    for (const auto& c : cases) {
        const std::string path = WriteFile(dir / c.name, c.text);
        std::vector<uint8_t> bytes;
        uint64_t size = 0;
        std::string reason;
        ASSERT_EQ(ReadObjectBytes(path, bytes, size, reason), LoadStatus::Ok) << c.name << ": " << reason;
        EXPECT_EQ(size, c.text.size()) << c.name;
        ASSERT_EQ(bytes.size(), c.read) << c.name;
        EXPECT_EQ(std::memcmp(bytes.data(), c.text.data(), c.read), 0) << c.name;
        TriangleSet part, whole;
        const std::vector<uint8_t> all(c.text.begin(), c.text.end());
        EXPECT_EQ(ReadOwnMesh(path, bytes, part, reason), ReadOwnMesh(path, all, whole, reason)) << c.name;
        EXPECT_EQ(part.triangles, whole.triangles) << c.name;
    }
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    std::string reason;
    EXPECT_EQ(ReadObjectBytes(WriteFile(dir / "empty.ply", ""), bytes, size, reason), LoadStatus::Refused);
    EXPECT_EQ(reason, "empty");
}

// What the user sees of a refusal is the library's own text.
TEST(OwnStlReader, ARefusalReadsAsTheLibrarysWould) {
    if (!LibraryAvailable()) GTEST_SKIP() << "built without the mesh library";
    TempDir dir;
    const std::string path = WriteFile(dir / "nan.stl", BinaryStl({0, 0, 0, 1, 0, 0, NAN, 1, 0}));
    ObjectFile file;
    std::string ours, library;
    EXPECT_EQ(ReadObjectFile(path, file, ours), LoadStatus::Refused);
    TriangleSet set;
    EXPECT_FALSE(ImportWithLibrary(path, set, library));
    EXPECT_EQ(ours, library);
}

#ifdef HAVE_LIBRARY_NUMBERS
namespace {
struct NotANumber {
    template <typename... T>
    explicit NotANumber(T&&...) {}
};
}  // namespace

// Numbers round exactly as the library's text readers round them, which is
// not always to the nearest float.
TEST(TextNumbers, RoundAsTheLibraryDoes) {
    std::mt19937 random(11);
    std::vector<std::string> texts = {"0", "-0", "+1", "0.1", "0.30000001", "16777217", "16777217.5", "1e-45",
                                      "3.4028235e38", "1.5e+40", "123456789012345678.25", "9.999999999999999999",
                                      "0.000000000000000000001", "1E-7", "-2.5e-3", "7.0000000000000001e0"};
    char text[96];
    for (int i = 0; i < 20000; ++i) {
        const int whole = static_cast<int>(random() % 12), fraction = static_cast<int>(random() % 20);
        std::string s = random() % 2 ? "-" : "";
        for (int k = 0; k <= whole; ++k) s += static_cast<char>('0' + random() % 10);
        if (fraction) {
            s += '.';
            for (int k = 0; k < fraction; ++k) s += static_cast<char>('0' + random() % 10);
        }
        if (random() % 3 == 0) s += "e" + std::to_string(static_cast<int>(random() % 80) - 40);
        texts.push_back(s);
        std::snprintf(text, sizeof text, "%.*g", static_cast<int>(random() % 12 + 1),
                      std::ldexp(static_cast<double>(random()), static_cast<int>(random() % 60) - 40));
        texts.push_back(text);
    }
    for (const std::string& s : texts) {
        const char* at = s.data();
        float ours = 0;
        ASSERT_TRUE(text_numbers::ReadDecimal(at, s.data() + s.size(), ours)) << s;
        EXPECT_EQ(at, s.data() + s.size()) << s;
        float library = 0;
        Assimp::fast_atoreal_move<float, NotANumber>(s.c_str(), library);
        uint32_t a, b;
        std::memcpy(&a, &ours, 4);
        std::memcpy(&b, &library, 4);
        EXPECT_EQ(a, b) << s << ": " << ours << " against " << library;
    }
}
#endif
