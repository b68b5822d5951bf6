#include "boundary/slot_lock.hpp"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <optional>

#include "boundary/descriptions.hpp"
#include "boundary/guard.hpp"
#include "core/fatal.hpp"

namespace tessaly::boundary {
namespace {

constexpr uint8_t FREE = 0;
constexpr uint8_t HELD = 1;
constexpr uint8_t CONTENDED = 2;
constexpr int SPINS = 64;
constexpr uint64_t NANOS_PER_SECOND = 1'000'000'000;

// Sleepers park on a bucket shared by every lock byte that hashes to it; an
// unlock wakes the whole bucket and each sleeper re-checks its own byte, so a
// shared bucket costs spurious wake-ups, never a lost one. Constant-initialised
// and never destroyed: a waiter may still sleep here while the process exits.
struct Bucket {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
};
constinit Bucket BUCKETS[64];

Bucket& bucket_of(const uint8_t* state) {
    auto address = reinterpret_cast<uintptr_t>(state);
    return BUCKETS[(address ^ (address >> 6) ^ (address >> 12)) % std::size(BUCKETS)];
}

std::atomic_ref<uint8_t> byte(uint8_t* state) {
    return std::atomic_ref<uint8_t>(*state);
}

// Sleeps while the byte still reads CONTENDED, until woken or `deadline`
// (CLOCK_MONOTONIC) passes; returns false once the deadline has passed.
bool park(uint8_t* state, const std::optional<timespec>& deadline) {
    Bucket& b = bucket_of(state);
    bool in_time = true;
    pthread_mutex_lock(&b.mutex);
    if (byte(state).load(std::memory_order_relaxed) == CONTENDED) {
        if (deadline) {
            in_time =
                pthread_cond_clockwait(&b.wake, &b.mutex, CLOCK_MONOTONIC, &*deadline) != ETIMEDOUT;
        } else {
            pthread_cond_wait(&b.wake, &b.mutex);
        }
    }
    pthread_mutex_unlock(&b.mutex);
    return in_time;
}

void unpark_all(uint8_t* state) {
    Bucket& b = bucket_of(state);
    pthread_mutex_lock(&b.mutex);
    pthread_cond_broadcast(&b.wake);
    pthread_mutex_unlock(&b.mutex);
}

bool spin_for_free(uint8_t* state) {
    for (int i = 0; i < SPINS; ++i) {
        uint8_t seen = byte(state).load(std::memory_order_relaxed);
        if (seen == FREE) {
            uint8_t expected = FREE;
            if (byte(state).compare_exchange_weak(expected, HELD, std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
                return true;
            }
        } else if (seen == CONTENDED) {
            return false;  // others already sleep; join them
        }
        __builtin_ia32_pause();
    }
    return false;
}

// The deadline `timeout` from now, or none when it lies beyond what the clock
// can express (a wait that long is a wait without end).
std::optional<timespec> deadline_after(uint64_t seconds, uint64_t nanos) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t sum_nanos = static_cast<uint64_t>(now.tv_nsec) + nanos;
    uint64_t carry = sum_nanos / NANOS_PER_SECOND;
    constexpr uint64_t max_seconds = static_cast<uint64_t>(INT64_MAX);
    uint64_t now_seconds = static_cast<uint64_t>(now.tv_sec);
    if (seconds > max_seconds - now_seconds - carry) {
        return std::nullopt;
    }
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(now_seconds + seconds + carry);
    deadline.tv_nsec = static_cast<long>(sum_nanos % NANOS_PER_SECOND);
    return deadline;
}

bool past(const timespec& deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec ||
           (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// Each guard is made on the line of its table function's definition, so that
// is the line it reports; keep the two together.
// clang-format off
void table_lock(uint8_t* state) { const AbortGuard guard;
    guard.run([&] { lock_byte(state); });
}
bool table_try_lock(uint8_t* state) { const AbortGuard guard;
    return guard.run([&] { return try_lock_byte(state); });
}
void table_unlock(uint8_t* state) { const AbortGuard guard;
    guard.run([&] { unlock_byte(state); });
}
bool table_try_lock_for(uint8_t* state, Timeout timeout) { const AbortGuard guard;
    return guard.run([&] { return try_lock_byte_for(state, timeout); });
}
// clang-format on

}  // namespace

constinit const SlotLockTable SLOT_LOCK_TABLE = {{0b1111, &SLOT_LOCK_TABLE_LAYOUT},
                                                 &table_lock,
                                                 &table_try_lock,
                                                 &table_unlock,
                                                 &table_try_lock_for};

bool try_lock_byte(uint8_t* state) noexcept {
    uint8_t expected = FREE;
    return byte(state).compare_exchange_strong(expected, HELD, std::memory_order_acquire,
                                               std::memory_order_relaxed);
}

void lock_byte(uint8_t* state) {
    if (try_lock_byte(state) || spin_for_free(state)) {
        return;
    }
    // Marking the byte CONTENDED before sleeping obliges the holder's unlock to
    // wake the bucket; taking it this way leaves it CONTENDED, which at worst
    // costs one spurious wake-up.
    while (byte(state).exchange(CONTENDED, std::memory_order_acquire) != FREE) {
        park(state, std::nullopt);
    }
}

void unlock_byte(uint8_t* state) noexcept {
    if (byte(state).exchange(FREE, std::memory_order_release) == CONTENDED) {
        unpark_all(state);
    }
}

bool try_lock_byte_for(uint8_t* state, Timeout timeout) {
    uint64_t seconds = timeout.seconds;
    uint64_t carried = timeout.nanos / NANOS_PER_SECOND;
    if (seconds > UINT64_MAX - carried) {
        fatal("lock timeout overflows when its nanoseconds carry into its seconds");
    }
    seconds += carried;
    uint64_t nanos = timeout.nanos % NANOS_PER_SECOND;

    if (try_lock_byte(state)) {
        return true;
    }
    std::optional<timespec> deadline = deadline_after(seconds, nanos);
    if (spin_for_free(state)) {
        return true;
    }
    while (byte(state).exchange(CONTENDED, std::memory_order_acquire) != FREE) {
        if (deadline && past(*deadline)) {
            return false;
        }
        park(state, deadline);
    }
    return true;
}

}  // namespace tessaly::boundary
