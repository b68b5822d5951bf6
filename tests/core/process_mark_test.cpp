// A child process made without the C library's fork (a raw system call, as
// some runtimes make them) runs no fork handler, yet must still tell itself
// from its parent: values made in the parent are not its own.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/process_mark.hpp"

namespace tessaly {
namespace {

TEST(ProcessMark, AChildOfARawForkIsNotItsParent) {
    const ProcessMark parent = ProcessMark::here();
    const long child = ::syscall(SYS_fork);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(ProcessMark::here() == parent ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(static_cast<pid_t>(child), &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child took its parent's mark for its own";
    EXPECT_EQ(ProcessMark::here(), parent);
}

}  // namespace
}  // namespace tessaly
