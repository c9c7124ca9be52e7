/*
 * Runs one list of good, broken, endless and oversized model files through a library server, once
 * per server mode, and compares each answer with a direct import of the same path under the same
 * limits. Outcome, reason, notes, triangles and vertices must all agree. One server is started
 * before the list and stopped after it, so it carries any damage from one file on to the next.
 * Without the mesh library the test is skipped.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "formats/library.h"
#include "formats/library_serve.h"
#include "tests/support/temp_dir.h"

// The soak runs trust the server to be the real fenced import: each kind
// of ending, in either mode, must be judged exactly as a real import judges
// the same file, and the server must outlive them all. A good file after
// each failure shows that a persistent worker ended by it was replaced.
TEST(LibraryServer, JudgesEveryFileAsARealImportDoes) {
    if (!LibraryAvailable()) GTEST_SKIP() << "built without the mesh library";
    TempDir dir;
    // good.obj names this pipe as its material library. Nothing ever writes to it, so an import
    // that opened it in the ordinary blocking way would hang and miss its Done.
    ASSERT_EQ(::mkfifo((dir / "pipe.mtl").c_str(), 0600), 0);
    std::string cut = "ply\nformat ascii 1.0\ncomment end_header\nelement vertex 8\nproperty float x\nproperty fl";
    // Pads the 85 bytes of header with zeros up to 276, so the header breaks off in the middle of
    // a property line.
    cut.resize(276, '\0');
    const std::string good = "mtllib pipe.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
    const struct {
        const char* name;
        std::string bytes;
        ImportProgress progress;
    } cases[] = {
        {"good.obj", good, ImportProgress::Done},
        {"cut.ply", cut, ImportProgress::Refused},  // crashes
        {"good.obj", good, ImportProgress::Done},
        {"spins.ply", "ply\nformat ascii 1.0\ncomment end_header\n", ImportProgress::Refused},  // times out
        {"good.obj", good, ImportProgress::Done},
        {"huge.off", "OFF\n4000000000 4000000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", ImportProgress::Refused},
        {"good.obj", good, ImportProgress::Done},
        {"bare.ply", "ply\nformat ascii 1.0\n", ImportProgress::Refused},
        {"empty.stl", "", ImportProgress::Refused},
        {"good.obj", good, ImportProgress::Done},
    };
    const ImportLimits limits{512, 1};
    for (const bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "persistent" : "fork");
        LibraryServer server;
        std::string reason;
        ASSERT_TRUE(StartLibraryServer(limits, persistent, server, reason)) << reason;
        for (const auto& c : cases) {
            const std::string path = WriteFile(dir / c.name, c.bytes);
            ServedImport served;
            std::string failure;
            // True here means that the server gave an answer, even for a refused file; the verdict
            // is in served.progress.
            ASSERT_TRUE(ServeLibraryImport(server, path, served, failure)) << c.name << ": " << failure;
            EXPECT_LT(served.seconds, limits.seconds + 0.5) << c.name;
            TriangleSet set;
            std::string said;
            std::vector<std::string> notes;
            const bool read = ImportWithLibrary(path, set, said, limits, &notes);
            EXPECT_EQ(served.progress, c.progress) << c.name << ": " << served.reason;
            EXPECT_EQ(served.progress == ImportProgress::Done, read) << c.name;
            EXPECT_EQ(served.reason, said) << c.name;
            EXPECT_EQ(served.notes, notes) << c.name;
            EXPECT_EQ(served.set.triangles, set.triangles) << c.name;
            // Stops the test on a mismatch, since the loop below indexes both lists by the direct
            // import's size.
            ASSERT_EQ(served.set.vertices.size(), set.vertices.size()) << c.name;
            for (size_t i = 0; i < set.vertices.size(); ++i) {
                EXPECT_EQ(served.set.vertices[i].x, set.vertices[i].x) << c.name;
                EXPECT_EQ(served.set.vertices[i].y, set.vertices[i].y) << c.name;
                EXPECT_EQ(served.set.vertices[i].z, set.vertices[i].z) << c.name;
            }
        }
        StopLibraryServer(server);
    }
}
