// The heap high-water mark of a stretch of code, through the address sanitizer's allocation
// hooks: every malloc and operator new counts, zlib's included. Without the sanitizer (the
// Windows tree) Available() is false and nothing is measured.
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator interface (its header ships with clang, not with g++).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                               void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#define GLIMWELL_ALLOCATION_METER 1
#endif

namespace glimwell::testing {

class AllocationMeter {
public:
    static bool Available() {
#ifdef GLIMWELL_ALLOCATION_METER
        return true;
#else
        return false;
#endif
    }

    // Starts measuring from the bytes allocated now.
    AllocationMeter() {
#ifdef GLIMWELL_ALLOCATION_METER
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnAlloc, OnFree) != 0;
        (void)installed;
        Current() = 0;
        Peak() = 0;
#endif
    }

    // The most bytes held at once, above those held when the meter started.
    std::size_t PeakBytes() const { return static_cast<std::size_t>(Peak().load() > 0 ? Peak().load() : 0); }

private:
    static std::atomic<long long>& Current() {
        static std::atomic<long long> value{0};
        return value;
    }
    static std::atomic<long long>& Peak() {
        static std::atomic<long long> value{0};
        return value;
    }
#ifdef GLIMWELL_ALLOCATION_METER
    static void OnAlloc(const volatile void*, std::size_t size) {
        const long long now = Current() += static_cast<long long>(size);
        long long peak = Peak().load();
        while (now > peak && !Peak().compare_exchange_weak(peak, now)) {
        }
    }
    static void OnFree(const volatile void* pointer) {
        Current() -= static_cast<long long>(__sanitizer_get_allocated_size(pointer));
    }
#endif
};

}  // namespace glimwell::testing
