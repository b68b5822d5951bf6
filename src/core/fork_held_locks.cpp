#include "core/fork_held_locks.hpp"

#include <pthread.h>

#include <array>
#include <cstddef>

namespace tessaly {

namespace {

// Fixed room, so registering never allocates; a lock past it is simply not
// held across forks.
constexpr std::size_t MOST_LOCKS = 16;

struct Registry {
    std::mutex guard;
    std::array<std::mutex*, MOST_LOCKS> locks{};
    std::size_t count = 0;
};

// Never destroyed: a fork may come while the process's statics are torn down.
Registry& registry() {
    static auto* const instance = new Registry;
    return *instance;
}

void before_fork() noexcept {
    Registry& r = registry();
    r.guard.lock();
    for (std::size_t i = 0; i < r.count; ++i) {
        r.locks[i]->lock();
    }
}

void after_fork() noexcept {
    Registry& r = registry();
    for (std::size_t i = r.count; i-- > 0;) {
        r.locks[i]->unlock();
    }
    r.guard.unlock();
}

}  // namespace

void hold_across_fork(std::mutex& lock) noexcept {
    static const int registered = ::pthread_atfork(&before_fork, &after_fork, &after_fork);
    (void)registered;
    Registry& r = registry();
    const std::lock_guard held(r.guard);
    if (r.count < MOST_LOCKS) {
        r.locks[r.count++] = &lock;
    }
}

void stop_holding_across_fork(std::mutex& lock) noexcept {
    Registry& r = registry();
    const std::lock_guard held(r.guard);
    for (std::size_t i = 0; i < r.count; ++i) {
        if (r.locks[i] == &lock) {
            r.locks[i] = r.locks[--r.count];
            return;
        }
    }
}

}  // namespace tessaly
