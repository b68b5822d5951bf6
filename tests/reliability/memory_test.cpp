// What the host keeps after the typing is over. Each keystroke searches on a
// fresh thread, and memory such threads free can stay with the C library for
// good; after any amount of typing the host must be back within 32 MiB of
// the resident memory it had before the first keystroke.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "compositor-sim/simulator.hpp"
#include "host.hpp"
#include "support/plugin_host.hpp"
#include "support/sanitizers.hpp"

namespace {

using namespace std::chrono_literals;
using tessaly::host::Host;
using tessaly::host::PollState;
using tessaly::host::testing_support::loaded;
using tessaly::host::testing_support::poll_until_settled;
using tessaly::host::testing_support::thread_count;

constexpr std::size_t MIB = 1024 * 1024;
constexpr std::size_t RESIDENT_GROWTH_BOUND = 32 * MIB;

const char* const TEXTS[] = {"f", "fi", "fir", "fire", "firef", "k", "ki", "kit"};

// Sanitizers keep freed memory aside on purpose and add their own.
bool sanitized() {
    return tessaly::test::ADDRESS_SANITIZER || tessaly::test::THREAD_SANITIZER;
}

std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Serves `behaviour`, loads the plugin and notes where the host stands
// before the first keystroke; finish() waits for every search to end and
// compares.
class Memory : public ::testing::Test {
  protected:
    void serve(tessaly::sim::Behaviour behaviour) {
        if (sanitized()) {
            GTEST_SKIP() << "resident memory means nothing under a sanitizer";
        }
        sim_.set_behaviour(std::move(behaviour));
        ASSERT_TRUE(sim_.start().ok());
        setenv("HYPRLAND_INSTANCE_SIGNATURE", sim_.signature().c_str(), 1);
        host_ = &loaded(TESSALY_PLUGIN_PATH);
        threads_before_ = thread_count();
        before_ = resident_bytes();
        peak_ = before_;
    }

    void note_peak() { peak_ = std::max(peak_, resident_bytes()); }

    // Superseded searches end on their own; waits until every one has.
    void finish(const char* run, std::size_t bound = RESIDENT_GROWTH_BOUND) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (thread_count() > threads_before_ && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_LE(thread_count(), threads_before_) << "searches still running";
        const std::size_t after = resident_bytes();
        std::printf("%s: resident %zu MiB before, %zu MiB at the most seen, %zu MiB after\n", run,
                    before_ / MIB, peak_ / MIB, after / MIB);
        RecordProperty("resident_before_mib", std::to_string(before_ / MIB));
        RecordProperty("resident_after_mib", std::to_string(after / MIB));
        EXPECT_LT(after, before_ + bound)
            << "resident memory grew by " << (after - before_) / MIB << " MiB";
    }

    tessaly::sim::Simulator sim_;
    const Host* host_ = nullptr;
    std::size_t threads_before_ = 0;
    std::size_t before_ = 0;
    std::size_t peak_ = 0;
};

// Every reply cut at the 64 MiB bound: 100,000 keystrokes, each superseding
// the search before it, and the last left to reach the bound.
TEST_F(Memory, FloodingCompositorLeavesResidentMemoryWhereItStarted) {
    tessaly::sim::Behaviour flood;
    flood.clients_json = tessaly::sim::generate_clients_json(30, 3);
    flood.fault = tessaly::sim::Fault::Flood;
    ASSERT_NO_FATAL_FAILURE(serve(flood));
    if (IsSkipped()) {
        return;
    }
    constexpr std::uint64_t KEYSTROKES = 100000;
    std::uint64_t id = 0;
    for (std::uint64_t i = 0; i < KEYSTROKES; ++i) {
        const std::uint64_t previous = id;
        id = host_->get_matches(TEXTS[i % std::size(TEXTS)]);
        if (i > 0) {
            ASSERT_EQ(host_->poll(previous).state, PollState::Cancelled);
        }
        if (i % 1000 == 0) {
            note_peak();
        }
        // As fast as a launcher can be driven, but not faster than
        // superseded searches can end: a pile of threads would only measure
        // the pile.
        while (thread_count() > threads_before_ + 64) {
            std::this_thread::sleep_for(100us);
        }
    }
    auto last = poll_until_settled(*host_, id, 30s);
    ASSERT_EQ(last.state, PollState::Ready);
    EXPECT_TRUE(last.rows.empty());
    finish("100000 keystrokes against a flood");
}

// A session of 10,000 windows typed at 33 keys a second.
TEST_F(Memory, TypingAgainstTenThousandWindowsLeavesResidentMemoryWhereItStarted) {
    tessaly::sim::Behaviour session;
    session.clients_json = tessaly::sim::generate_clients_json(10000, 3);
    ASSERT_NO_FATAL_FAILURE(serve(session));
    if (IsSkipped()) {
        return;
    }
    constexpr int KEYSTROKES = 200;
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t id = 0;
    for (int i = 0; i < KEYSTROKES; ++i) {
        id = host_->get_matches(TEXTS[i % std::size(TEXTS)]);
        std::this_thread::sleep_until(start + (i + 1) * 30ms);
        note_peak();
    }
    auto last = poll_until_settled(*host_, id, 30s);
    ASSERT_EQ(last.state, PollState::Ready);
    EXPECT_FALSE(last.rows.empty());
    finish("200 keystrokes against 10000 windows");
}

// One reply of 24 MB (a value nobody reads, nested 12 million arrays deep)
// among ordinary ones: whatever reading it took goes back to the system,
// and the ordinary searches after it do not keep it alive. An idle host
// keeps at most 8 MiB more than before its first search.
TEST_F(Memory, AnOversizedReplyLeavesNothingBehindOnceTheTypingIsOver) {
    constexpr std::size_t LEVELS = 12 * 1000 * 1000;
    std::string window = tessaly::sim::generate_clients_json(1, 3);
    window.pop_back();  // its closing ']'
    window.pop_back();  // its window's closing '}'
    window += ", \"deep\": " + std::string(LEVELS, '[') + std::string(LEVELS, ']') + "}]";
    // The ordinary compositor runs from the start, so that nothing either
    // simulator holds changes between the two readings of the host's memory.
    tessaly::sim::Simulator ordinary;
    tessaly::sim::Behaviour small;
    small.clients_json = tessaly::sim::generate_clients_json(30, 3);
    ordinary.set_behaviour(std::move(small));
    ASSERT_TRUE(ordinary.start().ok());
    tessaly::sim::Behaviour oversized;
    oversized.clients_json = std::move(window);
    ASSERT_NO_FATAL_FAILURE(serve(oversized));
    if (IsSkipped()) {
        return;
    }
    auto first = poll_until_settled(*host_, host_->get_matches(""), 30s);
    ASSERT_EQ(first.state, PollState::Ready);
    EXPECT_EQ(first.rows.size(), 1u);
    note_peak();
    setenv("HYPRLAND_INSTANCE_SIGNATURE", ordinary.signature().c_str(), 1);
    for (const char* text : TEXTS) {
        auto later = poll_until_settled(*host_, host_->get_matches(text), 30s);
        ASSERT_EQ(later.state, PollState::Ready);
    }
    finish("a reply of 24 MB, then 8 searches of 30 windows", 8 * MIB);
}

}  // namespace
