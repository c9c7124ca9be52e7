/*
 * Runs the built program as a child process and checks its exit status, standard output and
 * standard error. The tests build an argument list, hand it to one helper and compare what comes
 * back, using sample objects or small files written to temporary paths. Headless runs take their
 * input from an events file whose lines are carried out in order, so the output can be compared as
 * one string. Where no fixed totals are written down, a plain --info run of the same object comes
 * first and serves as the expected value.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "raster/modes.h"
#include "tests/support/process.h"
#include "tests/support/shared_models.h"

namespace {

// The binary's path becomes the first element of the argument vector, so callers pass just what
// follows the program name.
ProcessResult RunProgram(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {QUORVANE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

TEST(InfoCommandLine, PrintsTheTotalsOfEachModel) {
    SKIP_WITHOUT_SHARED_MODELS();
    struct Case {
        const char* file;
        const char* line;
    };
    // The totals can be checked by hand. In fels.3ds 768 triangles have 2304 sides, and 1152 edges
    // mean two faces to an edge. In RotatingCube.3DS 12 triangles have 36 sides but 33 edges, so
    // few sides are shared.
    const Case cases[] = {
        {"fels.3ds", "vertices 386 faces 768 edges 1152\n"},
        {"test1.3ds", "vertices 288 faces 108 edges 306\n"},
        {"RotatingCube.3DS", "vertices 26 faces 12 edges 33\n"},
        {"cubes_with_alpha.3DS", "vertices 130 faces 60 edges 165\n"},
        {"cube_with_diffuse_texture.3DS", "vertices 32 faces 12 edges 34\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ProcessResult r = RunProgram({"--info", SharedModel(c.file)});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, c.line);
    }
}

TEST(InfoCommandLine, RefusedFileFailsWithStatusOne) {
    const std::string empty = TempPath("empty.3ds");
    // The unnamed stream creates the file and closes it at the end of the statement, before the
    // program runs. With parentheses the line would declare a variable called empty instead.
    std::ofstream{empty};
    ProcessResult r = RunProgram({"--info", empty});
    std::remove(empty.c_str());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "");
}

TEST(InfoCommandLine, ReadsAscObjects) {
    const std::string pyramid = std::string(QUORVANE_SOURCE_DIR) + "/samples/pyramid.asc";
    ProcessResult r = RunProgram({"--info", pyramid});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "vertices 5 faces 6 edges 9\n");
    // Chosen in the file dialog.
    const std::string events = TempPath("asc_info.events");
    std::ofstream(events) << "info\nquit\n";
    // The pyramid's path reaches the program solely as the dialog's answer, not as an object
    // argument, so matching totals show that the dialog route loads ASC too.
    r = RunProgram({"--headless", "--screen", "800x600", "--answer", pyramid, "--events", events});
    std::remove(events.c_str());
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "vertices 5 faces 6 edges 9\n");

    // Neither a 3DS file nor an ASC text: refused, at start-up as here.
    const std::string text = TempPath("not_an_object.asc");
    // The first line has the counts of a mesh header but no vertex data follows, so a header alone
    // must not be enough to be accepted.
    std::ofstream(text) << "Vertices: 3 Faces: 1\nno vertex lines\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--info", text},
                                                 std::vector<std::string>{"--headless", "--frames", "1", text}}) {
        r = RunProgram(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, "");
        EXPECT_NE(r.errors.find("Not an 3d object file or read error."), std::string::npos) << r.errors;
    }
    std::remove(text.c_str());
}

// A 3DS file padded by its writer opens, with a note on what was left out;
// one whose main chunk claims more than the file holds is still refused.
TEST(InfoCommandLine, PaddedThreeDsFileOpensWithANote) {
    const std::string knot = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";
    std::ifstream in(knot, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ProcessResult plain = RunProgram({"--info", knot});
    ASSERT_EQ(plain.status, 0);
    const std::string padded = TempPath("padded.3ds");
    // The main chunk's length field is untouched, so the four zero bytes lie after its end.
    std::ofstream(padded, std::ios::binary) << bytes << std::string(4, '\0');
    ProcessResult r = RunProgram({"--info", padded});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, plain.output);
    EXPECT_NE(r.errors.find("ignored 4 bytes after the main chunk"), std::string::npos) << r.errors;

    // Opening the stream again truncates the file, so the padding is gone and the last four bytes
    // of the object are cut. The length field still gives the full size: a 1000 byte object would
    // claim 1000 while the file holds 996.
    std::ofstream(padded, std::ios::binary) << bytes.substr(0, bytes.size() - 4);
    r = RunProgram({"--info", padded});
    std::remove(padded.c_str());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("the main chunk claims " + std::to_string(bytes.size()) + " bytes, the file holds " +
                            std::to_string(bytes.size() - 4)),
              std::string::npos)
        << r.errors;
}

// The info event prints the --info line wherever it stands in the events,
// in order with the rest of the output, in every run of the program.
TEST(InfoEvent, PrintsTheCurrentObjectsTotalsAtItsPlace) {
    const std::string knot = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";
    ProcessResult info = RunProgram({"--info", knot});
    ASSERT_EQ(info.status, 0);
    // A match searched backwards from position 0 can only be at the start. This also rules out
    // empty output, with which the doubled comparison below would prove nothing.
    ASSERT_EQ(info.output.rfind("vertices ", 0), 0u) << info.output;

    const std::string events = TempPath("info.events");
    std::ofstream(events) << "info\nframes 2\nkey F12\ninfo\nquit\n";
    ProcessResult r = RunProgram({"--headless", "--screen", "800x600", "--events", events, knot});
    std::remove(events.c_str());
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, info.output + info.output);
}

// The undo and redo events take a step back and forth in a real run, and
// standard error says which.
TEST(InfoEvent, UndoAndRedoEventsTakeTheHeartBackAndForth) {
    const std::string knot = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";
    ProcessResult info = RunProgram({"--info", knot});
    ASSERT_EQ(info.status, 0);
    const std::string events = TempPath("undo.events");
    // F2 makes the heart current, undo returns to the knot, redo to the heart, and the next undo
    // to the knot again. The last undo has no step left and must report that without failing the
    // run.
    std::ofstream(events) << "key F2\ninfo\nundo\ninfo\nredo\ninfo\nundo\nundo\nquit\n";
    ProcessResult r = RunProgram({"--headless", "--screen", "800x600", "--events", events, knot});
    std::remove(events.c_str());
    EXPECT_EQ(r.status, 0) << r.errors;
    const std::string heart = "vertices 76 faces 108 edges 185\n";
    EXPECT_EQ(r.output, heart + info.output + heart);
    EXPECT_NE(r.errors.find("quorvane: undo: cur object hrt\nquorvane: redo: cur object hrt\nquorvane: undo: cur "
                            "object hrt\nquorvane: nothing to undo\n"),
              std::string::npos)
        << r.errors;
}

TEST(ListModes, OneNumberedNameALineWithoutPadding) {
    ProcessResult r = RunProgram({"--list-modes"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines;
    // Only text ended by a line break is collected, so a last line without one would show up as a
    // wrong count.
    for (size_t start = 0, end; (end = r.output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(r.output.substr(start, end - start));
    // Stops the test on a wrong count, because the fixed indexes below would otherwise read past
    // the end.
    ASSERT_EQ(lines.size(), static_cast<size_t>(RenderModeCount)) << r.output;
    EXPECT_EQ(lines[0], "0 Shadow + spot light");
    EXPECT_EQ(lines[13], "13 Simple line without z coord. interp.");
    EXPECT_EQ(lines[15], "15 Real Phongs Shading");
    EXPECT_EQ(lines[17], "17 Glass like rendering");
    // The mode table pads its names with blanks to a fixed length, so a blank at the end means the
    // padding was printed.
    for (const std::string& line : lines) EXPECT_NE(line.back(), ' ') << line;
}

}  // namespace
