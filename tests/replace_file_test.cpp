#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/png_io.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<uint32_t> Pixels(64 * 48, 0x00336699);

}  // namespace

// A target that is not a regular file is refused before anything is
// written, at once even for a pipe nobody reads.
TEST(ReplaceFile, OnlyARegularFileOrNothingIsReplaced) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    fs::create_directory(dir.path / "folder.png");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir / "pipe.png", "not a regular file"},
        {"/dev/full", "not a regular file"},
        {dir / "folder.png", "a directory is in the way"},
        {dir / "missing/a.png", "no file can be made in its folder (No such file or directory)"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_FALSE(platform::WritePng(c.path, Pixels.data(), 64, 48, &reason)) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }
    EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"folder.png", "pipe.png"}));
}

// A write that runs out of room (here the file-size limit, as a full disk
// would) leaves the earlier picture whole, names the system's reason and
// leaves no temporary file.
TEST(ReplaceFile, AFailedWriteKeepsTheEarlierPicture) {
    TempDir dir;
    const std::string path = dir / "shot.png";
    ASSERT_TRUE(platform::WritePng(path, Pixels.data(), 64, 48));
    const auto before = fs::file_size(path);
    std::vector<uint32_t> noise(512 * 512);
    uint32_t state = 1;
    for (uint32_t& p : noise) p = state = state * 1664525u + 1013904223u;
    rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small{4096, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string reason;
    const bool written = platform::WritePng(path, noise.data(), 512, 512, &reason);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, "cannot be written (File too large)");
    EXPECT_EQ(fs::file_size(path), before);
    std::vector<uint32_t> read;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(path, read, w, h));
    EXPECT_EQ(read.size(), Pixels.size());
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"shot.png"});
}

// Temporary files of saves whose process is gone are removed by the next
// save into their folder; those of a live process and other files stay.
TEST(ReplaceFile, TheNextSaveRemovesWhatKilledSavesLeft) {
    TempDir dir;
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = "." + std::string("object.3ds.") + std::to_string(gone) + "-0.tmp";
    const std::string deadShot = ".shot.png." + std::to_string(gone) + "-3.tmp";
    const std::string live = ".object.3ds." + std::to_string(::getppid()) + "-0.tmp";
    const std::string other = ".notes." + std::to_string(gone) + ".tmp";
    for (const std::string& name : {dead, deadShot, live, other}) WriteFile(dir / name, "partial");
    ASSERT_TRUE(platform::ReplaceFile(dir / "new.asc", "x", 1));
    std::vector<std::string> expected = {live, other, "new.asc"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.path), expected);
}
