// Every object kind in every shading mode, and every saved format of it,
// against hashes recorded from the program as it was before its meshes
// widened to 32-bit counts: pictures, counts and saved bytes of meshes that
// fit 16 bits must not change at all.
//
// To record the table from another build, run
//   QUORVANE_RECORD_HASHES=/path/to/quorvane build/quorvane_tests --gtest_filter='PictureHashes.*'
// and paste what it prints (the shared models must be present).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/png_io.h"
#include "tests/support/process.h"
#include "tests/support/shared_models.h"
#include "tests/support/temp_dir.h"

namespace {

// Each Kind becomes one test that boils the program's behaviour down to 64-bit hashes. The program
// runs once to take a picture in each mode, once per export format and once for --info, and the
// results are collected in a Recorded. That is then compared with the row of Table bearing the
// same name. With QUORVANE_RECORD_HASHES set, the binary it names is run instead, and the row is
// printed rather than compared.
constexpr int Modes = 18;
// The position here is the index into Recorded::saves, so reordering the formats would compare
// hashes of different files. The text also serves as the extension of the exported file.
const char* const Formats[] = {"3ds", "asc", "obj", "stl", "ply", "gltf"};
constexpr int FormatCount = 6;

// The events apply to the pictures and the exports but not to --info, so kinds that share a file
// run the same --info command.
struct Kind {
    const char* name;
    const char* file;    // a sample's name, or a shared model's with a leading '@'
    const char* events;  // run first, one event a line
};

// The name finds the row in Table and ends up in the test's name, so it must be unique and made of
// characters gtest accepts there. Non-empty events must end in a newline, because more events are
// appended directly.
const Kind Kinds[] = {
    {"torus", "torus_knot.3ds", ""},
    {"pyramid", "pyramid.asc", ""},
    {"fels", "@fels.3ds", ""},
    {"test1", "@test1.3ds", ""},
    {"cube", "@RotatingCube.3DS", ""},
    {"alpha", "@cubes_with_alpha.3DS", ""},
    {"difftex", "@cube_with_diffuse_texture.3DS", ""},
    {"heart", "torus_knot.3ds", "key F2\n"},
    {"tetr", "torus_knot.3ds", "key F2\nkey F2\n"},
    {"rs", "torus_knot.3ds", "key F2\nkey F2\nkey F2\n"},
    {"pipe", "torus_knot.3ds", "key F2\nkey F2\nkey F2\nkey F2\n"},
    {"rsp", "torus_knot.3ds", "key F2\nkey F2\nkey F2\nkey F2\nkey F2\n"},
    {"pot", "torus_knot.3ds", "key B\n"},
    {"cup", "torus_knot.3ds", "key B\nkey B\n"},
    {"spoon", "torus_knot.3ds", "key B\nkey B\nkey B\n"},
    {"potnet", "torus_knot.3ds", "key B\nkey E\n"},
    {"displ", "torus_knot.3ds", "key D\n"},
    {"tri", "torus_knot.3ds", "key T\n"},
    {"trisph", "torus_knot.3ds", "key F4\nkey F4\nkey F4\nframes 2\nkey T\nframes 1\nkey T\n"},
    {"rsedit", "torus_knot.3ds", "key F2\nkey F2\nkey F2\nkey V\n"},
    {"faceedit", "torus_knot.3ds", "key V\nkey V\n"},
    {"tarea", "torus_knot.3ds", "key W\nkey F7\nkey F5\n"},
    {"xorsph", "torus_knot.3ds", "key F7\nkey F5\nkey F5\nkey F5\nkey F6\n"},
    {"blur", "torus_knot.3ds", "key F1\nframes 3\nkey Tab\nkey U\n"},
    {"zoom", "torus_knot.3ds", "key F3\nkey F3\nwheel 2\nkey F12\nkey F12\nframes 2\n"},
};

// The rows of the included table initialise this by position, so the field order must match the
// text the test prints when recording.
struct Recorded {
    const char* name;
    uint64_t pictures[Modes];
    uint64_t saves[FormatCount];
    uint64_t info;
};

// Recorded from the program at 4d820c5.
const Recorded Table[] = {
#include "tests/picture_hashes.inc"
};

// FNV-1a: xor in a byte, then multiply, wrapping modulo 2^64. Passing an earlier result as h
// continues that hash, as if the data had been joined; zero bytes of data return h unchanged.
uint64_t Fnv(const void* data, size_t size, uint64_t h = 0xcbf29ce484222325ull) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// A file that can't be opened gives 0, while an empty one gives Fnv's starting value, so the two
// stay distinct.
uint64_t FileHash(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Fnv(bytes.data(), bytes.size());
}

// Decoded pixels and the size, so that only the picture counts.
uint64_t PictureHash(const std::string& path) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!ReadPng(path, pixels, width, height)) return 0;
    // The size goes in first, so that the same pixels arranged as 2 by 3 and as 3 by 2 hash
    // differently.
    uint64_t h = Fnv(&width, sizeof width);
    h = Fnv(&height, sizeof height, h);
    return Fnv(pixels.data(), pixels.size() * sizeof(uint32_t), h);
}

std::string Hex(uint64_t v) {
    // The text takes 2 + 16 + 3 = 21 characters and a terminator, which fits in 24.
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(v));
    return text;
}

class PictureHashes : public testing::TestWithParam<Kind> {};

TEST_P(PictureHashes, MatchTheRecordedProgram) {
    const Kind& kind = GetParam();
    const bool shared = kind.file[0] == '@';
    // The skip comes before any process is started; below, kind.file + 1 drops the '@'.
    if (shared) SKIP_WITHOUT_SHARED_MODELS();
    const std::string file =
        shared ? SharedModel(kind.file + 1) : std::string(QUORVANE_SOURCE_DIR) + "/samples/" + kind.file;
    const char* record = std::getenv("QUORVANE_RECORD_HASHES");
    const std::string binary = record ? record : QUORVANE_BINARY;

    TempDir dir;
    Recorded got{kind.name, {}, {}, 0};
    // Every mode in turn, "dr. model" advancing from 0, each after two frames.
    std::string script = kind.events;
    // Shot m is taken after m presses of Space from --mode 0, so the file number matches the index
    // in pictures. The press after the last shot has no effect on the results, as quit follows.
    for (int m = 0; m < Modes; ++m) script += "frames 2\nshot " + dir / ("m" + std::to_string(m) + ".png") + "\nkey Space\n";
    script += "quit\n";
    const std::string events = WriteFile(dir / "shots.events", script);
    const ProcessResult shots =
        RunProcess({binary, "--headless", "--seed", "1", "--screen", "640x520", "--mode", "0", "--events", events, file});
    // Stops here if the run failed, rather than reporting a mismatch for each of the 18 pictures.
    ASSERT_EQ(shots.status, 0) << shots.errors;
    for (int m = 0; m < Modes; ++m) got.pictures[m] = PictureHash(dir / ("m" + std::to_string(m) + ".png"));

    const std::string before = WriteFile(dir / "export.events", std::string(kind.events) + "frames 2\n");
    for (int k = 0; k < FormatCount; ++k) {
        const std::string out = dir / (std::string("object.") + Formats[k]);
        const ProcessResult r =
            RunProcess({binary, "--headless", "--seed", "1", "--events", before, "--export", out, file});
        // The exit status is mixed into the file's hash, so an export that fails is not an error
        // in itself: a missing file counts as 0, and the combination must match the recorded one.
        got.saves[k] = Fnv(&r.status, sizeof r.status, FileHash(out));
    }
    const ProcessResult info = RunProcess({binary, "--headless", "--seed", "1", "--info", file});
    got.info = Fnv(info.output.data(), info.output.size(), Fnv(&info.status, sizeof info.status));

    if (record) {
        std::string line = std::string("    {\"") + kind.name + "\",\n     {";
        // Three hashes to a line: a break follows m = 2, 5, 8 and so on, and the last one closes
        // the brace and opens the next array.
        for (int m = 0; m < Modes; ++m) line += Hex(got.pictures[m]) + (m + 1 < Modes ? (m % 3 == 2 ? ",\n      " : ", ") : "},\n     {");
        for (int k = 0; k < FormatCount; ++k) line += Hex(got.saves[k]) + (k + 1 < FormatCount ? (k % 3 == 2 ? ",\n      " : ", ") : "},\n     ");
        line += Hex(got.info) + "},\n";
        std::printf("%s", line.c_str());
        // Nothing is compared when recording, so the test passes once the picture run has exited
        // with 0.
        return;
    }

    const Recorded* want = nullptr;
    // The search doesn't stop at a match, so of two rows with the same name the later one would be
    // used.
    for (const Recorded& r : Table)
        if (std::string(r.name) == kind.name) want = &r;
    ASSERT_NE(want, nullptr) << "no hashes recorded for " << kind.name;
    // Compared as text so that a failure prints the hashes in the table's own notation.
    for (int m = 0; m < Modes; ++m) EXPECT_EQ(Hex(got.pictures[m]), Hex(want->pictures[m])) << "mode " << m;
    for (int k = 0; k < FormatCount; ++k) EXPECT_EQ(Hex(got.saves[k]), Hex(want->saves[k])) << "--export ." << Formats[k];
    EXPECT_EQ(Hex(got.info), Hex(want->info)) << "--info";
}

INSTANTIATE_TEST_SUITE_P(EveryKind, PictureHashes, testing::ValuesIn(Kinds),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
