#pragma once

#include <string>
#include <vector>

namespace handoff::testing {

// What a command line run through the shell left: how it ended and what it wrote.
struct ShellRun {
    bool exitedNormally = false; // false: killed by a signal (a crash)
    int exitCode = -1;
    std::string out; // stdout: the game's result line or table
    std::string err; // stderr: the game's log
};

// Runs a shell command line (a compound one too) and waits for it to end; stdout comes through
// a pipe, stderr is caught in a file.
ShellRun RunShell(const std::string& command);

// Runs a shell command line as it stands and reads its stdout through a pipe until it ends;
// its own redirections decide what else reaches `out` ("2>&1" for the log too). `err` stays empty.
ShellRun RunPiped(const std::string& command);

// Whether one line of `text` holds every fragment: a message that names the file and the
// field together, not in two separate lines.
bool OneLineHolds(const std::string& text, const std::vector<std::string>& fragments);

} // namespace handoff::testing
