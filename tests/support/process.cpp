/*
 * Starts programs by fork and exec, waits for them against a deadline and collects what they
 * print. Spawn returns a pid only once exec has succeeded, and WaitProcess reaps that pid.
 * RunProcess joins the two around temporary output files, while ChildProcess holds the pid of a
 * background program until Wait or End gives it up.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
    // Without an equals sign find gives npos, so a bare NAME is returned whole.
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
    // Pointers are taken only once storage is complete, since a growing vector would move its
    // strings. The caller keeps storage alive until exec.
    for (std::string& s : storage) env.push_back(s.data());
    env.push_back(nullptr);
    return env;
}

void Redirect(int fd, const char* path, int flags) {
    const int opened = open(path, flags, 0644);
    // A failed open leaves fd as it was. If open already returned fd itself, closing it would undo
    // the redirection.
    if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
    }
}

// Every child is ended when the test process goes, even killed by a
// timeout, so no server or program of a failed run is left behind.
int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra, const char* out,
          const char* err) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> storage;
    std::vector<char*> env = Environment(extra, storage);
    // The child reports a failed exec through a pipe closed by a good one.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, and then no signal would come; a
        // changed parent pid reveals that.
        if (getppid() != parent) _exit(127);
        Redirect(0, "/dev/null", O_RDONLY);
        if (out) Redirect(1, out, O_WRONLY | O_CREAT | O_TRUNC);
        if (err) Redirect(2, err, O_WRONLY | O_CREAT | O_TRUNC);
        execvpe(argv[0], argv.data(), env.data());
        // Saved at once, because the write may change errno.
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    // The parent must drop its own write end, or the read below would never see end of file after
    // a good exec.
    close(report[1]);
    int error = 0;
    // Blocks until exec closes the pipe, giving 0 bytes, or the child sends its errno.
    const bool execFailed = pid > 0 && read(report[0], &error, sizeof error) > 0;
    close(report[0]);
    // Reaps the failed child so that no zombie stays.
    if (execFailed) waitpid(pid, nullptr, 0);
    return pid > 0 && !execFailed ? pid : -1;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The pid in the name keeps test processes running side by side apart.
std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/quorvane_test_" + std::to_string(getpid()) + "_" + name;
}

int WaitProcess(int pid, double timeoutSeconds) {
    // Pids of zero or below address groups of processes in waitpid and kill, so a failed start
    // must stop here.
    if (pid <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            // SIGKILL cannot be caught, so the blocking waitpid after it is there to reap the
            // child.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Standard output is discarded; standard error still goes where the test's own goes.
ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& extra)
    : pid_(Spawn(args, extra, "/dev/null", nullptr)) {}

ChildProcess::~ChildProcess() { End(); }

int ChildProcess::Wait(double timeoutSeconds) {
    const int status = WaitProcess(pid_, timeoutSeconds);
    pid_ = -1;  // reaped either way
    return status;
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

// Allows five seconds after SIGTERM before Wait kills. Wait resets the pid, so a second call, or
// the destructor after it, does nothing.
void ChildProcess::End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    Wait(5);
}

ProcessResult RunProcess(const std::vector<std::string>& args, double timeoutSeconds,
                         const std::vector<std::string>& extra) {
    // Numbers the output files so that successive runs in this process do not share names.
    static int counter = 0;
    std::string out = TempPath("out" + std::to_string(counter)), err = TempPath("err" + std::to_string(counter));
    ++counter;
    ProcessResult result;
    int pid = Spawn(args, extra, out.c_str(), err.c_str());
    result.status = WaitProcess(pid, timeoutSeconds);
    // Files, unlike pipes, never fill up and stall the child, so they can be read after it ends.
    // Output written before a timeout is still returned.
    result.output = Slurp(out);
    result.errors = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return result;
}
