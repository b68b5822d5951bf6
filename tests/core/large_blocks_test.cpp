// Containers on mapped blocks: a block given back may be handed to the next
// container that asks, so every size after every other must come back whole
// and writable, from any thread.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/large_blocks.hpp"

namespace {

using Blocks = std::vector<std::uint64_t, tessaly::LargeBlocks<std::uint64_t>>;

// Fills every element with a mark of its own, then reads them all back.
bool holds_what_was_written(std::size_t elements, std::uint64_t seed) {
    Blocks v(elements);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = seed ^ i;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != (seed ^ i)) {
            return false;
        }
    }
    return true;
}

TEST(LargeBlocks, EverySizeAfterEveryOtherComesBackWholeAndWritable) {
    // Bytes: below the mapped size, 64 KiB, a few pages, 1 MiB, past 8 MiB,
    // then shrinking and growing again.
    const std::size_t kib = 1024 / sizeof(std::uint64_t);
    const std::size_t sizes[] = {
        kib,       64 * kib, 200 * kib,      1024 * kib,     9 * 1024 * kib,
        300 * kib, 70 * kib, 1024 * kib + 1, 8 * 1024 * kib, 64 * kib};
    std::uint64_t seed = 1;
    for (std::size_t elements : sizes) {
        EXPECT_TRUE(holds_what_was_written(elements, seed++)) << elements * sizeof(std::uint64_t);
    }
}

TEST(LargeBlocks, ThreadsTakingAndGivingBackBlocksAtOnceNeverShareOne) {
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    for (std::size_t t = 0; t < good.size(); ++t) {
        threads.emplace_back([t, &good] {
            bool all = true;
            for (std::size_t round = 0; round < 200; ++round) {
                const std::size_t elements = (64 + (t * 37 + round * 11) % 400) * 128;
                all = holds_what_was_written(elements, (t << 32) | round) && all;
            }
            good[t] = all ? 1 : 0;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < good.size(); ++t) {
        EXPECT_EQ(good[t], 1) << "thread " << t;
    }
}

long page_faults_of_this_thread() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// As one search after another: a list of windows, then a rows vector growing
// through several smaller blocks, each given back in turn. The next list's
// block must come back with its pages, not as fresh ones to fault in.
TEST(LargeBlocks, AListsBlockOutlastsTheSmallerOnesGivenBackAfterIt) {
    const std::size_t list = (2560u << 10) / sizeof(std::uint64_t);
    const std::size_t kib = 1024 / sizeof(std::uint64_t);
    for (int search = 0; search < 3; ++search) {
        const long before = page_faults_of_this_thread();
        EXPECT_TRUE(holds_what_was_written(list, 7));
        const long faults = page_faults_of_this_thread() - before;
        if (search > 0) {
            // 640 pages of 4 KiB; a few faults may come from elsewhere.
            EXPECT_LT(faults, 64) << "search " << search;
        }
        for (std::size_t rows : {64 * kib, 128 * kib, 256 * kib, 64 * kib, 512 * kib}) {
            EXPECT_TRUE(holds_what_was_written(rows, 9));
        }
    }
}

std::size_t free_memory() {
    return static_cast<std::size_t>(::sysconf(_SC_AVPHYS_PAGES)) *
           static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

constexpr std::size_t LONG_LIST_BYTES = std::size_t{25} << 20;

// The list of 100,000 windows takes some 25 MB, more than the 8 MiB kept for
// smaller blocks. While memory is plentiful, its block waits for the next
// search's list and comes back with its pages (6,400 of 4 KiB).
TEST(LargeBlocks, AListPastEightMebibytesComesBackWithItsPagesWhileMemoryIsPlentiful) {
    if (free_memory() < 16 * LONG_LIST_BYTES) {
        GTEST_SKIP() << "the long block is kept only while free memory is many times its length";
    }
    for (int search = 0; search < 3; ++search) {
        const long before = page_faults_of_this_thread();
        EXPECT_TRUE(holds_what_was_written(LONG_LIST_BYTES / sizeof(std::uint64_t), 5));
        const long faults = page_faults_of_this_thread() - before;
        if (search > 0) {
            EXPECT_LT(faults, 64) << "search " << search;
        }
    }
}

// Memory handed to the host (its rows) goes back to the system when the host
// gives it back, however long: the next block that long is mapped afresh.
TEST(LargeBlocks, ALongBlockGivenBackForGoodIsNotKept) {
    using tessaly::detail::map_block;
    using tessaly::detail::unmap_block;
    auto touch = [](void* block) {
        auto* bytes = static_cast<volatile char*>(block);
        for (std::size_t at = 0; at < LONG_LIST_BYTES; at += 4096) {
            bytes[at] = 1;
        }
    };
    void* rows = map_block(LONG_LIST_BYTES);
    touch(rows);
    unmap_block(rows, LONG_LIST_BYTES);
    const long before = page_faults_of_this_thread();
    void* next = map_block(LONG_LIST_BYTES);
    touch(next);
    const long faults = page_faults_of_this_thread() - before;
    unmap_block(next, LONG_LIST_BYTES);
    EXPECT_GT(faults, 6000);
}

}  // namespace
