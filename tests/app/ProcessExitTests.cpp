#include "app/ProcessExit.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace process_exit_tests {

using handoff::ExitWithoutTeardown;

// What the child printed and how it ended.
struct ChildEnd {
    std::string out;
    int status = -1;
};

// Runs `body` in a child process whose standard output is a pipe (so that the C and C++ streams
// buffer it, as they do when a script reads a result line) and collects both.
template <class Body>
ChildEnd RunChild(Body body) {
    ChildEnd end;
    int ends[2];
    if (pipe(ends) != 0) return end;
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        dup2(ends[1], 1);
        close(ends[1]);
        body();
        _exit(99);
    }
    close(ends[1]);
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) end.out.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) end.status = WEXITSTATUS(status);
    return end;
}

// The process ends with the given status and what it printed but had not flushed yet, on both
// the C++ and the C stream; no exit handler runs.
TEST(ProcessExitTests, EndsWithTheStatusAfterFlushingTheOutputAndRunsNoExitHandler) {
    const ChildEnd end = RunChild([] {
        std::atexit([] { std::fputs(" exit-handler", stdout); });
        std::cout << "level=1 outcome=won";
        std::printf(" coins=3");
        ExitWithoutTeardown(7);
    });
    EXPECT_EQ(end.status, 7);
    EXPECT_EQ(end.out, "level=1 outcome=won coins=3");
}

} // namespace process_exit_tests
