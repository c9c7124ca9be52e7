// The desktop file dialog, run against a stand-in zenity that records what
// it was asked and answers as told.
#include <gtest/gtest.h>

#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/backend.h"
#include "tests/support/process.h"

namespace {

enum Outcome { Chosen = 10, Cancelled = 11, NoDialog = 12 };

struct FakeZenity {
    std::string dir = TempPath("fakebin");
    std::string argsFile = TempPath("zenity-args");

    // `body` runs after the arguments are recorded.
    explicit FakeZenity(const std::string& body) {
        mkdir(dir.c_str(), 0755);
        std::string path = dir + "/zenity";
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << argsFile << "\n"
                            << body << "\n";
        chmod(path.c_str(), 0755);
    }
    ~FakeZenity() {
        std::remove((dir + "/zenity").c_str());
        std::remove(argsFile.c_str());
        rmdir(dir.c_str());
    }
    std::vector<std::string> Arguments() const {
        std::ifstream in(argsFile);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// Runs the dialog in a child process, so that a dialog that never returns
// or a changed signal disposition cannot take the test binary with it.
// `prepare` runs in the child first.
int DialogInChild(const FakeZenity& zenity, void (*prepare)(), double timeout) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("PATH", (zenity.dir + ":/usr/bin:/bin").c_str(), 1);
        if (prepare) prepare();
        bool noDialog = false;
        auto chosen = platform::DesktopChooseFile({{"3ds objects (*.3ds)", "*.3ds"}, {"All files (*.*)", "*.*"}}, noDialog);
        _exit(chosen ? (*chosen == "/tmp/picked.3DS" ? Chosen : 1) : noDialog ? NoDialog : Cancelled);
    }
    return WaitProcess(pid, timeout);
}

}  // namespace

TEST(FileDialog, AnswerIsTakenAndFiltersMatchWhateverTheCase) {
    FakeZenity zenity("echo /tmp/picked.3DS");
    EXPECT_EQ(DialogInChild(zenity, nullptr, 20), Chosen);
    std::string pattern;
    for (const std::string& a : zenity.Arguments())
        if (a.rfind("--file-filter=3ds objects", 0) == 0) pattern = a.substr(a.find(" | ") + 3);
    ASSERT_FALSE(pattern.empty());
    for (const char* name : {"fels.3ds", "RotatingCube.3DS", "mixed.3Ds"})
        EXPECT_EQ(fnmatch(pattern.c_str(), name, 0), 0) << pattern << " " << name;
    EXPECT_NE(fnmatch(pattern.c_str(), "fels.asc", 0), 0);
}

// A parent that ignores SIGCHLD makes the dialog's child unwaitable: that
// ends the wait as a cancel instead of spinning for ever.
TEST(FileDialog, UnwaitableChildIsACancel) {
    FakeZenity zenity("echo /tmp/picked.3DS");
    EXPECT_EQ(DialogInChild(zenity, [] { signal(SIGCHLD, SIG_IGN); }, 20), Cancelled);
}

// SIGTERM while the dialog is open ends the dialog as a cancel.
TEST(FileDialog, TerminationWhileOpenIsACancel) {
    FakeZenity zenity("exec sleep 30");
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(DialogInChild(zenity,
                            [] {
                                platform::CatchTerminationSignals();
                                std::thread([] {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                    kill(getpid(), SIGTERM);
                                }).detach();
                            },
                            20),
              Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(FileDialog, NoDialogProgramIsSaid) {
    FakeZenity zenity("");
    std::remove((zenity.dir + "/zenity").c_str());
    EXPECT_EQ(DialogInChild(zenity, [] { setenv("PATH", "/nonexistent", 1); }, 20), NoDialog);
}
