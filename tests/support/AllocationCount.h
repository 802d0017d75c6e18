#pragma once

// Counts the heap allocations this thread makes while a count is running, in builds with the
// address sanitizer (its runtime calls a hook on every allocation). Elsewhere nothing can be
// counted: kCanCountAllocations is false and Stop() answers 0, so a test asserts on the count
// only where it means something.

#include <cstddef>

// GCC says so with __SANITIZE_ADDRESS__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define HANDOFF_HAS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HANDOFF_HAS_ADDRESS_SANITIZER 1
#endif
#endif

#if HANDOFF_HAS_ADDRESS_SANITIZER
// Part of the address sanitizer's runtime; its header does not ship with every compiler.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace testing_support {

#if HANDOFF_HAS_ADDRESS_SANITIZER
inline constexpr bool kCanCountAllocations = true;
#else
inline constexpr bool kCanCountAllocations = false;
#endif

class AllocationCount {
public:
    // Starts counting on this thread; false when the hook could not be installed.
    bool Start() {
#if HANDOFF_HAS_ADDRESS_SANITIZER
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(Count, Ignore) != 0;
        if (!installed) return false;
        allocations = 0;
        counting = true;
#endif
        return true;
    }
    // Stops counting and answers how many allocations were made since Start().
    int Stop() {
        counting = false;
        return allocations;
    }

private:
    static inline thread_local bool counting = false;
    static inline thread_local int allocations = 0;
    static void Count(const volatile void*, std::size_t) {
        if (counting) ++allocations;
    }
    static void Ignore(const volatile void*) {}
};

} // namespace testing_support
