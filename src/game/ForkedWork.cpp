/*
 * Runs jobs in forked copies of the process and brings each text answer back through a pipe. A
 * handle owns the child's pid and the pipe's read end until Wait collects the answer and gives
 * both up; destruction and move assignment also wait, so a running copy is not abandoned.
 * RunForked keeps a limited number of handles going and returns the answers in job order.
 */
#include "game/ForkedWork.h"

#include "game/LevelBot.h"
#include "game/ProcessCopy.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

namespace handoff {

ForkedWork ForkedWork::Start(const std::function<std::string()>& work) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("the bot could not make a pipe");
    // Text still buffered at the fork would be duplicated in the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        throw std::runtime_error("the bot could not copy its process");
    }
    if (child == 0) {
        BecomeQuietCopy();
        close(ends[0]);
        AnswerAndLeave(ends[1], [&] {
            // The inherited store connection belongs to the parent: never use or close it here.
            // A scratch store of its own, so that copies side by side never share a file.
            ScratchStore own;
            return work();
        });
    }
    // The pipe reports its end only when no write end is open, so the parent must drop its own.
    close(ends[1]);
    ForkedWork started;
    started.pid = child;
    started.answer = ends[0];
    return started;
}

ForkedWork::ForkedWork(ForkedWork&& other) noexcept
    : pid(std::exchange(other.pid, -1)), answer(std::exchange(other.answer, -1)) {}

ForkedWork& ForkedWork::operator=(ForkedWork&& other) noexcept {
    if (this != &other) {
        // Blocks until the copy held so far is done and discards its answer.
        Wait();
        pid = std::exchange(other.pid, -1);
        answer = std::exchange(other.answer, -1);
    }
    return *this;
}

ForkedWork::~ForkedWork() {
    Wait();
}

std::string ForkedWork::Wait() {
    if (pid < 0) return "error the copy was already waited for\n";
    // Read before reaping: a child with an answer larger than the pipe's buffer cannot exit until
    // someone reads it.
    std::string reply = ReadAll(answer);
    close(answer);
    Reap(pid);
    pid = -1;
    answer = -1;
    if (reply.empty()) return "error a copy of the bot ended without an answer\n";
    return reply;
}

// Needs at least one entry, as poll has no timeout here. If poll fails, index 0 is returned and
// the caller's Wait blocks on that copy instead.
size_t ForkedWork::WaitForAny(const std::vector<ForkedWork*>& works) {
    std::vector<pollfd> fds;
    for (const ForkedWork* work : works)
        fds.push_back({work->answer, POLLIN, 0});
    while (true) {
        const int ready = poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return 0;
        // A copy writes its answer at its end: readable (or closed) means done or nearly so.
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents != 0) return i;
    }
}

std::vector<std::string> RunForked(const std::vector<std::function<std::string()>>& jobs, int parallel) {
    std::vector<std::string> answers(jobs.size());
    std::vector<std::pair<size_t, ForkedWork>> running;
    // At least one, so that finishOne is not called with nothing running.
    const size_t limit = static_cast<size_t>(std::max(1, parallel));
    auto finishOne = [&] {
        std::vector<ForkedWork*> works;
        for (auto& job : running)
            works.push_back(&job.second);
        const size_t done = ForkedWork::WaitForAny(works);
        answers[running[done].first] = running[done].second.Wait();
        // The finished handle is already empty, so the moves that close the gap do not block.
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(done));
    };
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (running.size() >= limit) finishOne();
        running.emplace_back(i, ForkedWork::Start(jobs[i]));
    }
    while (!running.empty())
        finishOne();
    return answers;
}

namespace {
int parallelismOverride = 0;
}

void SetBotParallelism(int jobs) {
    parallelismOverride = jobs;
}

int BotParallelism() {
    if (parallelismOverride > 0) return parallelismOverride;
    if (const char* text = std::getenv("HANDOFF_BOT_JOBS")) {
        const int jobs = std::atoi(text);
        if (jobs > 0) return jobs;
    }
    // The core count may be reported as 0, which becomes 1; 16 cores give 4.
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 4u));
}

} // namespace handoff
