// Containers on mapped blocks: a block given back may be handed to the next
// container that asks, so every size after every other must come back whole
// and writable, from any thread.

#include <gtest/gtest.h>
#include <sys/resource.h>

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

}  // namespace
