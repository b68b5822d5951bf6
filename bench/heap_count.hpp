#pragma once
// Heap accounting for the memory benchmarks: what a thread takes from the
// process heap and gives back, and the most it holds at once.

#include <cstddef>
#include <cstdint>

// Sanitizers bring their own allocator, so there the accounting is left out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSALY_COUNT_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TESSALY_COUNT_HEAP 0
#endif
#endif
#ifndef TESSALY_COUNT_HEAP
#define TESSALY_COUNT_HEAP 1
#endif

namespace tessaly::bench {

// Counts this thread's heap from zero until stop_counting(), which answers
// the most it held at once in between.
void start_counting() noexcept;
std::int64_t stop_counting() noexcept;

// While on, every thread started (by anyone in the process) counts its own
// heap from its first step to its last.
void count_new_threads(bool on) noexcept;

// Waits until `threads` counted threads have ended since the last call, and
// answers the highest peak among them.
std::int64_t new_threads_peak(std::size_t threads) noexcept;

}  // namespace tessaly::bench
