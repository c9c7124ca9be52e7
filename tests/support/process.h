// Running the real program (and other tools) from tests, with an argument
// vector and a time limit.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int status = -1;  // exit status; -1 when killed or not started
    std::string output;  // standard output
    std::string errors;  // standard error
};

// extraEnvironment: NAME=VALUE sets a variable, a bare NAME removes it.
ProcessResult RunProcess(const std::vector<std::string>& args, double timeoutSeconds = 60,
                         const std::vector<std::string>& extraEnvironment = {});

// Starts a process in the background; returns its pid or -1.
int StartProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {});
// Waits up to the timeout; kills on expiry. Returns the exit status or -1.
int WaitProcess(int pid, double timeoutSeconds);
void KillProcess(int pid);

std::string TempPath(const std::string& name);
