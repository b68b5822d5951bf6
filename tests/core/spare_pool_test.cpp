// The pool of spares across a fork: a child copies the pool while another
// thread of the parent may be taking or giving a spare, and must still find
// its copy usable, never locked by a thread it does not have.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/spare_pool.hpp"
#include "support/sanitizers.hpp"

namespace tessaly {
namespace {

using namespace std::chrono_literals;

// Waits up to `bound` for the child; a child still running then is killed.
int child_status(pid_t child, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(1ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using tessaly::test::THREAD_SANITIZER;

TEST(SparePool, AChildForkedWhileAnotherThreadUsesThePoolCanUseItsCopy) {
    if (THREAD_SANITIZER) {
        GTEST_SKIP() << "ThreadSanitizer does not follow a fork of a process with threads";
    }
    SparePool<int> pool(4);
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            pool.give(pool.take(), [](const int&, auto) { return true; });
        }
    });
    int fork_number = 0;
    int status = 0;
    for (; fork_number < 200 && status == 0; ++fork_number) {
        const pid_t child = ::fork();
        if (child == 0) {
            pool.give(pool.take(), [](const int&, auto) { return true; });
            std::_Exit(pool.count() <= 4 ? 0 : 3);
        }
        ASSERT_GT(child, 0);
        status = child_status(child, 2s);
    }
    stop = true;
    busy.join();
    EXPECT_EQ(status, 0) << "child " << fork_number
                         << " found the pool's lock held for ever (-1) or its pool overfull (3)";
}

}  // namespace
}  // namespace tessaly
