#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace handoff {

// What the bot's copies of this process (fork) and the process that made them share: the pipe
// they answer through, how a copy starts and how it ends. Linux only.

// Writes all of `text` to `fd`, going on after signals; stops quietly when the reader is gone.
void WriteAll(int fd, const std::string& text);
// Reads `fd` to its end.
std::string ReadAll(int fd);
// Waits for the copy `pid` to end, going on after signals.
void Reap(pid_t pid);

// First thing in a new copy: it never outlives the process that made it, and it keeps quiet
// (no log on the terminal or in the log file, which belong to the parent).
void BecomeQuietCopy();
// Last thing in a copy: runs `work` and writes its answer to `fd` ("error <what>" when it
// threw), closes `fd` and leaves at once, without running exit handlers.
[[noreturn]] void AnswerAndLeave(int fd, const std::function<std::string()>& work);

} // namespace handoff
