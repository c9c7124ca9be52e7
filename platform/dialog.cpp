// The desktop's own open-file dialog, through zenity or kdialog. Started
// with an argument vector, never through a shell, so nothing in a filter or
// path can become a command.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend.h"

extern char** environ;

namespace platform {
namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(start, end - start) + "/" + program;
        if (!candidate.empty() && access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Both dialogs match patterns by case; "*.3ds" must also find "FELS.3DS".
std::string CaseBlind(const char* pattern) {
    std::string out;
    for (const char* c = pattern; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (std::isalpha(u))
            out += std::string("[") + static_cast<char>(std::tolower(u)) + static_cast<char>(std::toupper(u)) + "]";
        else
            out += *c;
    }
    return out;
}

// Runs the program and returns its standard output; false when it did not
// end with status 0 (cancel), could not be waited for, or the program was
// asked to end meanwhile.
bool Capture(const std::vector<std::string>& args, std::string& output, bool (*waiting)()) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return false;
    }
    bool cancelled = false;
    char buffer[4096];
    for (;;) {
        if (TerminationRequested()) {
            kill(pid, SIGTERM);
            cancelled = true;
            break;
        }
        // A signal may reach another thread, so the flag is looked at
        // every tenth of a second rather than trusted to interrupt the read.
        // Short waits while a window must keep answering, so that it
        // redraws and the desktop does not take it for hung.
        pollfd ready{pipeFds[0], POLLIN, 0};
        int r = poll(&ready, 1, waiting ? 20 : 100);
        if (waiting && !waiting()) {
            kill(pid, SIGTERM);
            cancelled = true;
            break;
        }
        if (r == 0 || (r < 0 && errno == EINTR)) continue;
        ssize_t n = r < 0 ? -1 : read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        cancelled = n < 0;
        break;
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) != pid) {
        // ECHILD (a parent that ignores SIGCHLD) or worse: nothing to wait for.
        if (errno != EINTR) return false;
    }
    return !cancelled && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::string> DesktopChooseFile(const std::vector<FileFilter>& filters, bool& noDialog,
                                             bool (*waiting)()) {
    std::vector<std::string> args;
    if (OnPath("zenity")) {
        // In the current folder rather than among recent files; the slash
        // makes zenity open the folder instead of naming a file in it.
        char* here = getcwd(nullptr, 0);
        args = {"zenity", "--file-selection"};
        if (here) args.push_back(std::string("--filename=") + here + (std::string(here) == "/" ? "" : "/"));
        std::free(here);
        for (const FileFilter& f : filters) args.push_back(std::string("--file-filter=") + f.description + " | " + CaseBlind(f.pattern));
    } else if (OnPath("kdialog")) {
        std::string list;
        for (const FileFilter& f : filters) list += (list.empty() ? "" : "\n") + CaseBlind(f.pattern) + "|" + f.description;
        args = {"kdialog", "--getopenfilename", ".", list};
    } else {
        noDialog = true;
        return std::nullopt;
    }
    std::string output;
    if (!Capture(args, output, waiting)) return std::nullopt;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (output.empty()) return std::nullopt;
    return output;
}

}  // namespace platform
