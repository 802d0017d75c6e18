/*
 * Provides the pipe and process steps around a forked copy: the copy goes quiet, runs its work,
 * answers through the pipe and exits, while its parent reads the answer and reaps it.
 */
#include "game/ProcessCopy.h"

#include "platform/Log.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>

namespace handoff {

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // One write may take only part of the text, so the next starts after the bytes already
        // written.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // On a pipe, the end comes only when every open write end is closed.
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

void Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void BecomeQuietCopy() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    engine::Log::SetStderrEnabled(false);
    engine::Log::SetFile({});
}

void AnswerAndLeave(int fd, const std::function<std::string()>& work) {
    std::string reply;
    try {
        // No exception may escape, or the copy would carry on in its parent's code.
        reply = work();
    } catch (const std::exception& e) {
        reply = std::string("error ") + e.what() + "\n";
    } catch (...) {
        reply = "error an unknown failure\n";
    }
    WriteAll(fd, reply);
    close(fd);
    // Skips flushing stdio buffers inherited from the parent, which could otherwise be written
    // twice.
    _exit(0);
}

} // namespace handoff
