// Running the real program (and other tools) from tests, with an argument
// vector and a time limit.
#pragma once

#include <string>
#include <vector>

// The program under test carries the sanitizers (make asan); their shadow
// memory fits neither under a memory limit nor in an emulated processor.
#ifdef QUORVANE_SANITIZED
constexpr bool ProgramSanitized = true;
#else
constexpr bool ProgramSanitized = false;
#endif

struct ProcessResult {
    int status = -1;  // exit status; -1 when killed or not started
    std::string output;  // standard output
    std::string errors;  // standard error
};

// extraEnvironment: NAME=VALUE sets a variable, a bare NAME removes it.
ProcessResult RunProcess(const std::vector<std::string>& args, double timeoutSeconds = 60,
                         const std::vector<std::string>& extraEnvironment = {});

// A process started in the background and ended, if it still runs, when
// the guard goes: a test that fails half-way leaves nothing running behind.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal);
    // Waits up to the timeout, killing on expiry; the exit status, or -1
    // when it was killed, died of a signal or never started.
    int Wait(double timeoutSeconds);
    // Asks it to end, then kills it if it does not.
    void End();

private:
    int pid_;
};

// Waits up to the timeout for a child forked by the caller, killing it on
// expiry; the exit status, or -1.
int WaitProcess(int pid, double timeoutSeconds);

std::string TempPath(const std::string& name);
