#pragma once
// Runs a program to its end with its standard output captured: what the benchmarks that time
// whole processes of the game (or of their baseline programs) share. Header only: each
// bench/*.cpp is a program of its own.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    int status = -1; // the exit status; -1 when it did not start or did not exit normally
    std::string output;
    // Steady-clock nanoseconds just before the fork and once the exit was reaped.
    long long startNs = 0, endNs = 0;
    // Peak resident memory, in KiB.
    long maxResidentKiB = 0;

    double Milliseconds() const { return static_cast<double>(endNs - startNs) / 1e6; }
};

inline long long SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// `argv[0]` is a path, not looked up. With `quietErrors` its standard error goes to /dev/null
// (the game's log), else to ours.
inline ChildRun RunChild(const std::vector<std::string>& argv, bool quietErrors) {
    ChildRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    run.startNs = SteadyNanoseconds();
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], 1);
        if (quietErrors) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return run;
    }
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.endNs = SteadyNanoseconds();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.maxResidentKiB = usage.ru_maxrss; // kilobytes on Linux
    return run;
}

} // namespace bench
