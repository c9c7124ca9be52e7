#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// The test's environment with the extra entries: NAME=VALUE sets, a bare
// NAME removes.
std::vector<char*> Environment(const std::vector<std::string>& extra, std::vector<std::string>& storage) {
    auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    storage.clear();
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& x : extra)
            if (name(entry) == name(x)) replaced = true;
        if (!replaced) storage.push_back(entry);
    }
    for (const std::string& x : extra)
        if (x.find('=') != std::string::npos) storage.push_back(x);
    std::vector<char*> env;
    for (std::string& s : storage) env.push_back(s.data());
    env.push_back(nullptr);
    return env;
}

int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra, const char* out,
          const char* err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out) posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err) posix_spawn_file_actions_addopen(&actions, 2, err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> storage;
    std::vector<char*> env = Environment(extra, storage);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/quorvane_test_" + std::to_string(getpid()) + "_" + name;
}

int StartProcess(const std::vector<std::string>& args, const std::vector<std::string>& extra) {
    return Spawn(args, extra, "/dev/null", nullptr);
}

int WaitProcess(int pid, double timeoutSeconds) {
    if (pid < 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void KillProcess(int pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    WaitProcess(pid, 5);
}

ProcessResult RunProcess(const std::vector<std::string>& args, double timeoutSeconds,
                         const std::vector<std::string>& extra) {
    static int counter = 0;
    std::string out = TempPath("out" + std::to_string(counter)), err = TempPath("err" + std::to_string(counter));
    ++counter;
    ProcessResult result;
    int pid = Spawn(args, extra, out.c_str(), err.c_str());
    result.status = WaitProcess(pid, timeoutSeconds);
    result.output = Slurp(out);
    result.errors = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return result;
}
