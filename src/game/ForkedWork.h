#pragma once

#include <functional>
#include <string>
#include <vector>

namespace handoff {

// Work run in a copy of this process (fork), which goes on from the caller's exact state and
// answers with a text. The copy keeps quiet (no log), saves into a scratch store of its own
// (so copies running side by side never share a store connection) and leaves without running
// exit handlers. Linux only.
class ForkedWork {
public:
    // Starts `work` in a copy; throws std::runtime_error when no copy can be made.
    static ForkedWork Start(const std::function<std::string()>& work);

    ForkedWork() = default;
    ForkedWork(ForkedWork&& other) noexcept;
    ForkedWork& operator=(ForkedWork&& other) noexcept;
    ForkedWork(const ForkedWork&) = delete;
    ForkedWork& operator=(const ForkedWork&) = delete;
    // Waits for a copy still running.
    ~ForkedWork();

    // Waits for the copy and returns its answer; "error ..." when it failed or gave none.
    std::string Wait();
    // Waits until one of `works` (running, not yet waited for) has answered; its index.
    static size_t WaitForAny(const std::vector<ForkedWork*>& works);

private:
    int pid = -1;
    int answer = -1;
};

// Runs every job in copies of this process, at most `parallel` at a time, and returns their
// answers in the order of the jobs.
std::vector<std::string> RunForked(const std::vector<std::function<std::string()>>& jobs, int parallel);

// How many copies the bot runs side by side: as set, else HANDOFF_BOT_JOBS, else the
// processors (at most 4).
int BotParallelism();
void SetBotParallelism(int jobs);

} // namespace handoff
