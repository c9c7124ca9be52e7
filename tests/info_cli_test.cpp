#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

struct RunResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
};

// Runs the program with an argument vector, no shell in between.
RunResult RunProgram(const std::vector<std::string>& args) {
    RunResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);

    std::vector<std::string> argv = {QUORVANE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(got));
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    }
    close(pipeFds[0]);
    return result;
}

std::string Model(const char* name) { return std::string(QUORVANE_SHARED_DIR) + "/models/" + name; }

TEST(InfoCommandLine, PrintsTheTotalsOfEachModel) {
    struct Case {
        const char* file;
        const char* line;
    };
    const Case cases[] = {
        {"fels.3ds", "vertices 386 faces 768 edges 1152\n"},
        {"test1.3ds", "vertices 288 faces 108 edges 306\n"},
        {"RotatingCube.3DS", "vertices 26 faces 12 edges 33\n"},
        {"cubes_with_alpha.3DS", "vertices 130 faces 60 edges 165\n"},
        {"cube_with_diffuse_texture.3DS", "vertices 32 faces 12 edges 34\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RunResult r = RunProgram({"--info", Model(c.file)});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.line);
    }
}

TEST(InfoCommandLine, RefusedFileFailsWithStatusOne) {
    RunResult r = RunProgram({"--info", Model("empty.3ds")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

}  // namespace
