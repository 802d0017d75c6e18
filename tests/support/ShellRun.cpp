/*
 * Runs command lines through the shell and collects how they ended and what they wrote. RunShell
 * adds a redirect of stderr to a scratch file and leaves the rest to RunPiped; OneLineHolds
 * searches text such as the collected output.
 */
#include "support/ShellRun.h"

#include "support/TempDirectory.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

namespace handoff::testing {

ShellRun RunPiped(const std::string& command) {
    ShellRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    size_t n;
    // Draining the pipe before pclose keeps a child with much output from blocking on a full pipe.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    // The shell reports a child killed by signal N as exit status 128 + N.
    run.exitedNormally = WIFEXITED(status) && WEXITSTATUS(status) < 128;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ShellRun RunShell(const std::string& command) {
    TempDirectory scratch;
    const std::filesystem::path errFile = scratch.Path() / "stderr.txt";
    // The parentheses put a whole compound command under the redirect; without them `a; b` would
    // send just b's stderr to the file.
    ShellRun run = RunPiped("(" + command + ") 2>'" + errFile.string() + "'");
    std::ifstream in(errFile);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

bool OneLineHolds(const std::string& text, const std::vector<std::string>& fragments) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        bool all = true;
        for (const std::string& fragment : fragments)
            all = all && line.find(fragment) != std::string_view::npos;
        if (all) return true;
        start = end + 1;
    }
    return false;
}

} // namespace handoff::testing
