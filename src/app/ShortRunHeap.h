#pragma once

#include <cstddef>
#include <cstdint>

namespace handoff {

// The part of [begin, end) made of whole huge pages of `hugePage` bytes (a power of two), as
// {first, last}; first == last when no whole huge page fits.
struct AddressRange {
    std::uintptr_t first = 0, last = 0;
    std::size_t Size() const { return last - first; }
};
AddressRange WholeHugePages(std::uintptr_t begin, std::uintptr_t end, std::size_t hugePage);

// What a run without a window (a headless replay, the bot, the level check) asks of the memory
// allocator before it starts, so that the few megabytes it builds in its first moments cost
// fewer page faults: one arena for every thread, freed memory kept for reuse instead of being
// handed back and faulted in again, blocks up to a few megabytes taken from the heap, and the
// heap reserved in one piece of `reserveBytes` whose whole 2 MiB stretches are marked for
// transparent huge pages (one fault then maps 2 MiB, where 4 KiB pages take 512). Only what is
// touched is resident, so a run holds at most one huge page more than it uses.
// Does nothing in builds whose allocator is not glibc's heap (sanitizers, the browser); returns
// whether the huge pages were asked for. Call it once, before the run allocates in earnest.
bool PrepareHeapForShortRun(std::size_t reserveBytes = std::size_t(6) << 20);

// Whether this build allocates from glibc's heap, the one PrepareHeapForShortRun tunes.
bool UsesGlibcHeap();

} // namespace handoff
