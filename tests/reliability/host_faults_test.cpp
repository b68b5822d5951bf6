// Rows of the fault matrix whose fault comes from the host's side rather than
// the compositor's: a settings file that lies about its size, and a host that
// uses the plugin in a forked child. Each row runs in a process of its own.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "support/compositor.hpp"
#include "support/guard_writes.hpp"
#include "host.hpp"
#include "support/plugin_host.hpp"

namespace {

using namespace std::chrono_literals;
using tessaly::compositor::testing::StderrCapture;
using tessaly::host::Host;
using tessaly::host::PollState;
using tessaly::host::testing_support::ConfigDir;
using tessaly::host::testing_support::guard_writes;
using tessaly::host::testing_support::loaded;
using tessaly::host::testing_support::poll_until_settled;
using tessaly::host::testing_support::settled_account;
using tessaly::host::testing_support::thread_count;

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A sparse "tessaly.ron" reporting 64 GB: every init job reads at most about
// a mebibyte of it, gives the default settings without a word, and leaves the
// settings slot sound for the init jobs after it.
TEST(HostFaults, SparseSixtyFourGigabyteSettingsFileGivesTheDefaultAndLaterInitsWork) {
    ConfigDir sparse("tessaly-sparse");
    const std::string file = sparse.path() + "/tessaly.ron";
    std::ofstream(file) << "(prefix: \"win\")";
    ASSERT_EQ(truncate(file.c_str(), off_t{64} << 30), 0) << std::strerror(errno);
    ConfigDir sound("tessaly-sound");
    std::ofstream(sound.path() + "/tessaly.ron") << "(prefix: \"win\")";
    unsetenv("HYPRLAND_INSTANCE_SIGNATURE");

    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    const long rss_before = peak_rss_kib();
    const auto start = std::chrono::steady_clock::now();
    StderrCapture capture;
    host.init(sparse.path());
    host.init(sparse.path());
    host.init(sound.path());
    // Each init job gives its directory text back once it has read the file,
    // and the jobs read one after another: all three are back once all three
    // reads are done.
    EXPECT_EQ(settled_account(0).live(), 0u);
    const auto took = std::chrono::steady_clock::now() - start;
    // A fatal failure of a read (or a marked lock for the jobs after it)
    // would have described itself here.
    EXPECT_EQ(capture.text(), "");
    EXPECT_LT(took, 5s);
    const long growth_kib = peak_rss_kib() - rss_before;
    EXPECT_LT(growth_kib, 64 * 1024) << "peak RSS grew by " << growth_kib << " KiB";
    std::printf("sparse settings file: three init jobs in %lld ms, peak RSS growth %ld KiB\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                growth_kib);
}

// Runs in the death test's process: a search whose worker has finished but
// was never joined, then a fork. In the child, the thread library hands the
// next worker the finished one's thread record, so dropping the old job (a
// copy from the parent) detaches the new worker, and joining that worker when
// its job is polled fails. The failure must end the child through
// poll_matches' guard with status 1, not by a signal from a destructor.
[[noreturn]] void fork_after_an_unjoined_search(const Host& host) {
    const size_t before = thread_count();
    (void)host.get_matches("");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (thread_count() > before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    const pid_t child = fork();
    if (child == 0) {
        (void)poll_until_settled(host, host.get_matches(""));
        std::_Exit(4);  // the join did not fail, or its failure did not end the child
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        std::_Exit(5);
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

#if defined(__SANITIZE_THREAD__)
constexpr bool THREAD_SANITIZER = true;
#elif defined(__has_feature)
constexpr bool THREAD_SANITIZER = __has_feature(thread_sanitizer);
#else
constexpr bool THREAD_SANITIZER = false;
#endif

TEST(HostFaults, FailedJoinInAForkedChildEndsThroughTheGuard) {
    if (THREAD_SANITIZER) {
        GTEST_SKIP() << "ThreadSanitizer keeps its own record of threads and stops the child "
                        "itself when a handle from the parent names the child's new worker";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
    EXPECT_EXIT(fork_after_an_unjoined_search(loaded(TESSALY_PLUGIN_PATH)),
                ::testing::ExitedWithCode(1), guard_writes("zorvex_internal_poll_matches"));
}

}  // namespace
