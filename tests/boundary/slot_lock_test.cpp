/*
 * Exercises the one-byte lock behind SLOT_LOCK_TABLE: taking it without waiting, with a timeout,
 * and while other threads hold it. The byte is 0 when free, nonzero when held, and 2 once a waiter
 * sleeps on it, so the tests read it directly to see the lock's state. Each test owns its byte and
 * ends by checking or restoring the free state.
 */
#include "boundary/slot_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tessaly::boundary {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const SlotLockTable& table() {
    return SLOT_LOCK_TABLE;
}

TEST(SlotLock, TryLockTakesOnlyAFreeLock) {
    uint8_t state = 0;
    EXPECT_TRUE(table().try_lock(&state));
    EXPECT_NE(state, 0);
    EXPECT_FALSE(table().try_lock(&state));
    table().unlock(&state);
    EXPECT_EQ(state, 0);
    EXPECT_TRUE(table().try_lock(&state));
    table().unlock(&state);
    EXPECT_EQ(table().head.accessible_fields, 15u);
}

TEST(SlotLock, TryLockForGivesUpAfterItsTimeout) {
    uint8_t state = 0;
    table().lock(&state);
    Clock::time_point start = Clock::now();
    // The second field counts nanoseconds, so 50'000'000 is the 50 ms measured below.
    EXPECT_FALSE(table().try_lock_for(&state, Timeout{0, 50'000'000}));
    EXPECT_GE(Clock::now() - start, milliseconds(50));
    EXPECT_FALSE(table().try_lock_for(&state, Timeout{0, 0}));
    table().unlock(&state);
    EXPECT_EQ(state, 0) << "a waiter that gave up leaves nothing behind once unlocked";
}

TEST(SlotLock, TryLockForTakesAFreeLockWhateverTheTimeout) {
    // These timeouts sit at the edge of the carry from nanoseconds into seconds. UINT32_MAX
    // nanoseconds are 4 whole seconds and a rest, so added to UINT64_MAX - 4 they reach exactly
    // UINT64_MAX, which still fits.
    for (Timeout t : {Timeout{0, 0}, Timeout{0, 1'999'999'999}, Timeout{UINT64_MAX, 999'999'999},
                      Timeout{UINT64_MAX - 4, UINT32_MAX}}) {
        uint8_t state = 0;
        EXPECT_TRUE(table().try_lock_for(&state, t));
        table().unlock(&state);
    }
}

// Both waiting forms sleep until the holder lets go, then take the lock.
TEST(SlotLock, SleepingWaitersWakeOnUnlock) {
    for (bool timed : {false, true}) {
        uint8_t state = 0;
        table().lock(&state);
        std::atomic<bool> taken{false};
        std::thread waiter([&] {
            if (timed) {
                EXPECT_TRUE(table().try_lock_for(&state, Timeout{60, 0}));
            } else {
                table().lock(&state);
            }
            taken = true;
            table().unlock(&state);
        });
        // The byte reads 2 once the waiter has announced that it sleeps.
        while (std::atomic_ref<uint8_t>(state).load() != 2) {
            std::this_thread::yield();
        }
        // The main thread still holds the lock here, so the waiter cannot have set taken, however
        // the threads are scheduled.
        EXPECT_FALSE(taken);
        table().unlock(&state);
        waiter.join();
        EXPECT_TRUE(taken);
        EXPECT_EQ(state, 0);
    }
}

TEST(SlotLock, ExcludesUnderContention) {
    uint8_t state = 0;
    uint64_t counter = 0;  // plain: only the lock orders the increments
    constexpr int THREADS = 8, ROUNDS = 20'000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < ROUNDS; ++i) {
                if (t % 2 == 0) {
                    table().lock(&state);
                } else {
                    // A timed waiter that gives up after 1 ms simply tries again, so waiters that
                    // leave the queue are mixed with those that sleep on in lock.
                    while (!table().try_lock_for(&state, Timeout{0, 1'000'000})) {
                    }
                }
                ++counter;
                table().unlock(&state);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // With 8 threads of 20'000 rounds this is 160'000; two threads inside the lock at once could
    // lose increments and fall short.
    EXPECT_EQ(counter, uint64_t{THREADS} * ROUNDS);
    EXPECT_EQ(state, 0);
}

TEST(SlotLockDeath, CarryOverflowOfTheTimeoutEndsTheProcess) {
    // The threadsafe style runs the test again in a fresh process instead of only forking, which
    // matters because other tests here start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One thousand million nanoseconds carry one second into a seconds count already at its
    // maximum. The lock is free, yet the overflow must still end the process.
    EXPECT_EXIT(
        {
            uint8_t state = 0;
            table().try_lock_for(&state, Timeout{UINT64_MAX, 1'000'000'000});
        },
        ::testing::ExitedWithCode(1),
        "fatal failure: lock timeout overflows.*\nfile:.*slot_lock\\.cpp\nline:[0-9]+\n"
        "Attempted to panic across the ffi boundary\\.\n");
}

}  // namespace
}  // namespace tessaly::boundary
