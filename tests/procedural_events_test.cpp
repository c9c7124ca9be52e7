// The built objects' totals as the program prints them for the info event,
// reached by the keys a user presses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

struct Totals {
    int vertices = -1, faces = -1, edges = -1;
};

std::vector<Totals> RunEvents(const std::string& script) {
    const std::string knot = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";
    const std::string events = TempPath("procedural.events");
    std::ofstream(events) << script << "quit\n";
    ProcessResult r = RunProcess({QUORVANE_BINARY, "--headless", "--seed", "3", "--screen", "880x600", "--events",
                                  events, knot});
    std::remove(events.c_str());
    EXPECT_EQ(r.status, 0) << r.errors;
    std::vector<Totals> lines;
    std::istringstream out(r.output);
    for (std::string line; std::getline(out, line);) {
        Totals t;
        EXPECT_EQ(std::sscanf(line.c_str(), "vertices %d faces %d edges %d", &t.vertices, &t.faces, &t.edges), 3)
            << line;
        lines.push_back(t);
    }
    return lines;
}

TEST(ProceduralEvents, EveryBuiltObjectHasItsCounts) {
    // F2 walks "cur object" from "file"; B walks "bezier sr." from "main";
    // A walks "set ap tol" from "2   " (0.0009) to "3   ", then "1   " (0.009).
    const std::vector<Totals> got = RunEvents(
        "info\n"
        "key F2\ninfo\n"                                    // hrt
        "key F2\ninfo\n"                                    // tetr
        "key F2\ninfo\nkey F9\ninfo\n"                      // r.s., then its other segment
        "key F2\ninfo\n"                                    // pipe
        "key F2\ninfo\n"                                    // r.sp
        "key B\ninfo\nkey B\ninfo\nkey B\ninfo\n"           // pot, cup, spoo at 0.0009
        "key B\ninfo\n"                                     // main: r.sp again
        "key A\nkey B\ninfo\nkey A\nkey B\nkey B\nkey B\nkey B\ninfo\n"  // pot at 0.00009, at 0.009
        "key F2\nkey B\nkey B\nkey B\ninfo\n");             // file, then main: the file again
    struct Want {
        const char* what;
        int vertices, faces, edges;  // -1: not fixed
    };
    const Want want[] = {
        {"file", 1920, 3840, 5760},  {"hrt", 76, 108, -1},    {"tetr", 4, 4, 6},
        {"r.s.", 1152, 2208, 3360},  {"r.s. segment 1", 1152, 2208, 3360},
        {"pipe", 1104, 2064, 3144},  {"r.sp", 1152, 2160, 3288},
        {"pot", -1, 4096, -1},       {"cup", -1, 3328, -1},   {"spoo", -1, 2048, -1},
        {"main", 1152, 2160, 3288},  {"pot fine", -1, 4096, -1}, {"pot coarse", -1, 4096, -1},
        {"file again", 1920, 3840, 5760},
    };
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].what);
        if (want[i].vertices >= 0) {
            EXPECT_EQ(got[i].vertices, want[i].vertices);
        }
        EXPECT_EQ(got[i].faces, want[i].faces);
        if (want[i].edges >= 0) {
            EXPECT_EQ(got[i].edges, want[i].edges);
        }
    }
    // The welds: every patch set loses its doubled border vertices, the
    // coarse tolerance most.
    EXPECT_LT(got[7].vertices, 2592);
    EXPECT_LT(got[8].vertices, 2106);
    EXPECT_LT(got[9].vertices, 1296);
    EXPECT_GT(got[11].vertices, got[7].vertices);
    EXPECT_LT(got[12].vertices, got[7].vertices);
}

TEST(ProceduralEvents, RemovingUnusedVertices) {
    // The pipe's first tube has a last ring without triangles; the heart
    // uses all its vertices.
    const std::vector<Totals> got = RunEvents("key F2\nkey H\ninfo\nkey F2\nkey F2\nkey F2\nkey H\ninfo\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].vertices, 76);
    EXPECT_EQ(got[1].vertices, 1104 - 24);
    EXPECT_EQ(got[1].faces, 2064);
}

}  // namespace
