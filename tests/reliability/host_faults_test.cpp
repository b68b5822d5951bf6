// Rows of the fault matrix whose fault comes from the host's side rather than
// the compositor's: a settings file that lies about its size, and a host that
// forks while its search runs and uses the plugin in the child.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>
#include <fstream>
#include <string>
#include <thread>

#include "support/compositor.hpp"
#include "host.hpp"
#include "support/plugin_host.hpp"
#include "support/sanitizers.hpp"
#include "support/windows.hpp"

namespace {

using namespace std::chrono_literals;
using tessaly::compositor::testing::StderrCapture;
using tessaly::host::Host;
using tessaly::host::Poll;
using tessaly::host::PollState;
using tessaly::search::testing_windows::clients_json;
using tessaly::search::testing_windows::listing;
using tessaly::search::testing_windows::serve;
using tessaly::search::testing_windows::Window;
using tessaly::host::testing_support::ConfigDir;
using tessaly::host::testing_support::loaded;
using tessaly::host::testing_support::poll_until_settled;
using tessaly::host::testing_support::settled_account;
using tessaly::host::testing_support::state_name;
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

// A host that forks while a search of its own is in the job slot: launchers
// fork to start programs, and a child may go on using the plugin. In the
// child the inherited job answers Cancelled (its worker is a thread of the
// parent only), a new search lists its rows and a selection focuses its
// window; the child exits 0. The parent's search answers with its rows, as if
// nothing had forked: nothing the child does reaches it.
struct ForkCase {
    const char* name;
    // The compositor's delay before each reply: with it, the parent's search
    // is still waiting for its reply when the host forks; without it, the
    // search has finished but was never polled (its thread not joined).
    std::chrono::milliseconds latency;
};

void PrintTo(const ForkCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<Window> FORK_WINDOWS = {
    {"kitty", "~/src", 401}, {"firefox", "news", 402}, {"kitty", "htop", 403}};

// The child's steps; the exit status names the first that went wrong.
[[noreturn]] void child_uses_the_plugin(const Host& host, std::uint64_t inherited) {
    if (host.poll(inherited).state != PollState::Cancelled) {
        std::_Exit(10);
    }
    const Poll searched = poll_until_settled(host, host.get_matches("kitty"));
    if (searched.state != PollState::Ready || searched.rows.size() != 2) {
        std::fprintf(stderr, "child's search: %s, %zu rows\n", state_name(searched.state),
                     searched.rows.size());
        std::_Exit(11);
    }
    if (host.poll(inherited).state != PollState::Cancelled) {
        std::_Exit(12);
    }
    const auto selected = host.select(searched.rows[1]);
    if (!selected || selected.value().outcome != tessaly::host::Outcome::Close) {
        std::fprintf(stderr, "child's selection: %s\n",
                     selected ? "not Close" : selected.error().c_str());
        std::_Exit(13);
    }
    std::_Exit(0);
}

using tessaly::test::THREAD_SANITIZER;

class ForkedHost : public testing::TestWithParam<ForkCase> {};

TEST_P(ForkedHost, ChildSearchesAndSelectsAndTheParentsSearchAnswers) {
    if (THREAD_SANITIZER) {
        GTEST_SKIP() << "ThreadSanitizer ends a child of a process with threads when the child "
                        "starts one, as the child's search does";
    }
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    tessaly::sim::Simulator simulator;
    tessaly::sim::Behaviour behaviour = listing(clients_json(FORK_WINDOWS));
    behaviour.latency = GetParam().latency;
    ASSERT_NO_FATAL_FAILURE(serve(simulator, std::move(behaviour)));

    StderrCapture capture;
    const size_t before = thread_count();
    const std::uint64_t id = host.get_matches("");
    if (GetParam().latency == 0ms) {
        // The worker has stored its rows and ended; nobody has joined it.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (thread_count() > before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    } else {
        // The worker is waiting for the compositor's reply.
        std::this_thread::sleep_for(GetParam().latency / 4);
    }
    const pid_t child = fork();
    if (child == 0) {
        child_uses_the_plugin(host, id);
    }
    ASSERT_GT(child, 0) << std::strerror(errno);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));

    const Poll answered = poll_until_settled(host, id);
    EXPECT_EQ(state_name(answered.state), std::string("Ready"));
    EXPECT_EQ(answered.rows.size(), FORK_WINDOWS.size());
    // An abandoned exchange, or anything else the parent's search wrote, would
    // show here; the child's words are its own.
    EXPECT_EQ(capture.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Searches, ForkedHost,
                         testing::Values(ForkCase{"finished_unjoined", 0ms},
                                         ForkCase{"waiting_for_its_reply", 800ms}),
                         [](const testing::TestParamInfo<ForkCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
