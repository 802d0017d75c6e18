#include "app/ShortRunHeap.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace short_run_heap_tests {

using handoff::AddressRange;
using handoff::WholeHugePages;

constexpr std::uintptr_t MiB = 1 << 20;
constexpr std::size_t Huge = 2 * MiB;

TEST(ShortRunHeapTests, OnlyWholeAlignedHugePagesOfTheRangeAreTaken) {
    struct Case {
        const char* why;
        std::uintptr_t begin, end;
        std::uintptr_t first, last; // equal: none
    } cases[] = {
        {"exactly two huge pages", 4 * MiB, 8 * MiB, 4 * MiB, 8 * MiB},
        {"ragged ends are left out", 3 * MiB + 5, 9 * MiB - 1, 4 * MiB, 8 * MiB},
        {"less than a huge page", 4 * MiB + 1, 6 * MiB, 0, 0},
        {"inside one huge page", 5 * MiB, 5 * MiB + 4096, 0, 0},
        {"empty", 6 * MiB, 6 * MiB, 0, 0},
        {"end before begin", 8 * MiB, 4 * MiB, 0, 0},
        {"at the top of the address space", UINTPTR_MAX - MiB, UINTPTR_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const AddressRange range = WholeHugePages(c.begin, c.end, Huge);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
        EXPECT_EQ(range.Size(), c.last - c.first);
    }
}

// The flags of the mapping that holds `address`, from /proc/self/smaps ("" when none does).
std::string MappingFlags(std::uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = address >= from && address < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return "";
}

bool HugePagesCanBeAskedFor() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    return !text.empty() && text.find("[never]") == std::string::npos;
}

// In a child process, so that this test program's own allocator keeps its settings: after the
// set-up the reserve is there (megabytes of small blocks do not move the program break) and its
// whole 2 MiB stretches are marked for huge pages ("hg").
TEST(ShortRunHeapTests, TheHeapIsReservedInOnePieceAndMarkedForHugePages) {
    if (!handoff::UsesGlibcHeap()) GTEST_SKIP() << "this build's allocator is not glibc's heap (a sanitizer build)";
    if (!HugePagesCanBeAskedFor()) GTEST_SKIP() << "transparent huge pages are off on this machine";
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!handoff::PrepareHeapForShortRun(6 * MiB)) _exit(10);
        const auto breakBefore = reinterpret_cast<std::uintptr_t>(sbrk(0));
        std::vector<void*> blocks;
        for (int i = 0; i < 4096; ++i) blocks.push_back(std::malloc(1000));
        const auto breakAfter = reinterpret_cast<std::uintptr_t>(sbrk(0));
        if (breakAfter != breakBefore) _exit(11);
        // A block in the middle of the megabytes just taken lies in a stretch marked for huge pages.
        const auto middle = reinterpret_cast<std::uintptr_t>(blocks[blocks.size() / 2]);
        const AddressRange huge = WholeHugePages(breakBefore - 6 * MiB, breakBefore, Huge);
        if (huge.Size() == 0) _exit(12);
        if (MappingFlags(huge.first).find(" hg") == std::string::npos) _exit(13);
        if (middle < breakBefore - 7 * MiB || middle >= breakBefore) _exit(14);
        for (void* block : blocks) std::free(block);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 10: not set up; 11: the break moved; 12: no whole huge page in the reserve; 13: not marked;
    // 14: the blocks did not come from the reserve.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace short_run_heap_tests
