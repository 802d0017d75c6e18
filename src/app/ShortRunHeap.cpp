#include "app/ShortRunHeap.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__EMSCRIPTEN__)
#define HANDOFF_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
#define HANDOFF_OWN_ALLOCATOR 1
#endif
#endif

#if !defined(HANDOFF_OWN_ALLOCATOR) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace handoff {

AddressRange WholeHugePages(std::uintptr_t begin, std::uintptr_t end, std::size_t hugePage) {
    const std::uintptr_t mask = hugePage - 1;
    if (end < begin || begin > UINTPTR_MAX - mask) return {};
    const std::uintptr_t first = (begin + mask) & ~mask;
    const std::uintptr_t last = end & ~mask;
    if (last <= first) return {};
    return {first, last};
}

bool UsesGlibcHeap() {
#if !defined(HANDOFF_OWN_ALLOCATOR) && defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

bool PrepareHeapForShortRun(std::size_t reserveBytes) {
#if !defined(HANDOFF_OWN_ALLOCATOR) && defined(__GLIBC__)
    // Threads (the scene loader's worker, the outbox writer) allocate from the main arena: what
    // the worker reads ahead is kept and used by the main thread, and a second arena would be
    // grown page by page on top.
    mallopt(M_ARENA_MAX, 1);
    // A file buffer or a physics pool of a few hundred kilobytes would otherwise get pages of
    // its own from the system, faulted in on first touch and returned when it is freed.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // The next growth of the heap takes the whole reserve; a block larger than what is left at
    // its top makes that growth happen now, and freeing it leaves the reserve free.
    mallopt(M_TOP_PAD, static_cast<int>(reserveBytes));
    void* block = std::malloc(256 << 10);
    if (!block) return false;
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::free(block);
    // Later growths go back to the usual step.
    mallopt(M_TOP_PAD, 128 << 10);
    // The block came from the heap (below the program break) only when the break moved past it.
    if (end <= begin) return false;
    const AddressRange huge = WholeHugePages(begin, end, std::size_t(2) << 20);
    if (huge.Size() == 0) return false;
    return madvise(reinterpret_cast<void*>(huge.first), huge.Size(), MADV_HUGEPAGE) == 0;
#else
    (void)reserveBytes;
    return false;
#endif
}

} // namespace handoff
