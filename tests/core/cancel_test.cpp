// The cancel signal: its descriptor wakes a waiter once it is raised, and it
// belongs to the process that made it, so a forked child's copy can neither
// wake the parent's waiter nor hand out the parent's descriptor.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "core/cancel.hpp"

namespace tessaly {
namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(CancelSignal, TheDescriptorWakesOnceRaisedWhicheverComesFirst) {
    CancelSignal early;
    early.raise();
    const int after = early.wake_descriptor();
    ASSERT_GE(after, 0);
    EXPECT_TRUE(readable(after));

    CancelSignal late;
    const int before = late.wake_descriptor();
    ASSERT_GE(before, 0);
    EXPECT_FALSE(readable(before));
    EXPECT_FALSE(late.raised());
    std::thread([&late] { late.raise(); }).join();
    EXPECT_TRUE(late.raised());
    EXPECT_TRUE(readable(before));
}

TEST(CancelSignal, AForkedChildsCopyDoesNotReachTheParent) {
    CancelSignal signal;
    const int fd = signal.wake_descriptor();
    ASSERT_GE(fd, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The copy still works as a flag for the child's own use.
        signal.raise();
        const int status = !signal.raised() ? 10 : signal.wake_descriptor() != -1 ? 11 : 0;
        std::_Exit(status);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_FALSE(readable(fd)) << "the child's raise woke the parent's descriptor";
    EXPECT_FALSE(signal.raised());
    signal.raise();
    EXPECT_TRUE(readable(fd));
}

}  // namespace
}  // namespace tessaly
