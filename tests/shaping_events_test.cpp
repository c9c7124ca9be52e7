// Counts the user reaches through keys and clicks, read with the info event
// from runs of the real program.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/panel.h"
#include "tests/support/process.h"

namespace {

const int ScreenWidth = 1920;

// A left click at the centre of a button of the third column.
std::string ClickThirdColumn(int row) {
    const int x = ScreenWidth - PanelWidth + (258 + 340) / 2, y = 2 + 20 * row + 9;
    std::ostringstream s;
    s << "down " << x << " " << y << "\nup " << x << " " << y << "\n";
    return s.str();
}
const int LongPipeRow = 2, PathKindRow = 4, QualityRow = 5;

std::string RunKnot(const std::string& events) {
    const std::string path = TempPath("shaping.events");
    std::ofstream(path) << events << "quit\n";
    const std::string knot = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";
    ProcessResult r = RunProcess({QUORVANE_BINARY, "--headless", "--seed", "1", "--screen", "1920x1080", "--events",
                                  path, knot});
    std::remove(path.c_str());
    EXPECT_EQ(r.status, 0) << r.errors;
    return r.output;
}

// "Long pipe" goes off -> edit -> calc; the tube follows the path of the
// last editing frame. P path points give 4P vertices, 8(P - 2) triangles and
// 12P - 20 edges.
TEST(ShapingEvents, LongPipeTubeCounts) {
    const std::string pipe = ClickThirdColumn(LongPipeRow);
    std::string events = "frames 1\n" + pipe + "frames 2\n" + pipe + "info\n";
    // n = 2 (I twice from " 8  "), q = 4 (four clicks from "1   " back to it), Bezier.
    events += "key I\nkey I\n";
    for (int i = 0; i < 4; ++i) events += ClickThirdColumn(QualityRow);
    events += pipe + "frames 2\n" + pipe + "frames 1\n" + pipe + "frames 2\n" + pipe + "info\n";
    // The same as a B-spline: 3n - 2 = 4 segments, all of them in the tube.
    events += ClickThirdColumn(PathKindRow);
    events += pipe + "frames 1\n" + pipe + "frames 2\n" + pipe + "info\n";
    EXPECT_EQ(RunKnot(events),
              "vertices 336 faces 656 edges 988\n"  // the start values: 84 path points
              "vertices 16 faces 16 edges 28\n"     // 4 path points
              "vertices 64 faces 112 edges 172\n"); // 16 path points
}

// The torus knot (1,920 vertices, 5,760 edges, 3,840 triangles, closed)
// zoomed out until it lies wholly inside the texture area: each split
// gives V + E vertices and 4F triangles, past 16 bits too.
TEST(ShapingEvents, SubdivisionOfAClosedMeshInsideTheArea) {
    EXPECT_EQ(RunKnot("key F4\nkey F4\nkey F4\nframes 2\nkey T\nframes 1\ninfo\nkey T\nframes 1\ninfo\nkey T\nframes 1\ninfo\n"),
              "vertices 7680 faces 15360 edges 23040\n"
              "vertices 30720 faces 61440 edges 92160\n"
              "vertices 122880 faces 245760 edges 368640\n");
}

}  // namespace
