// The frame linked on its own, with a search body handed in by the test: the
// match-job protocol and the init job's release of the host's directory text,
// without a plugin around them.

#include "frame/frame.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "boundary/owned.hpp"
#include "boundary/values.hpp"

namespace tessaly::frame {
namespace {

using namespace boundary;
using namespace std::chrono_literals;

// Strings of a stand-in host: their own table, counting destructions of the
// texts "first", "second" and "" from any thread.
std::atomic<int> FIRST_DESTROYED{0};
std::atomic<int> SECOND_DESTROYED{0};
std::atomic<int> EMPTY_DESTROYED{0};

void host_destroy(AbiVec<uint8_t>* vec) {
    std::string_view text(reinterpret_cast<const char*>(vec->buffer), vec->length);
    if (text == "first") {
        ++FIRST_DESTROYED;
    } else if (text == "second") {
        ++SECOND_DESTROYED;
    } else if (text.empty()) {
        ++EMPTY_DESTROYED;
    }
    std::free(vec->buffer);
}

const VecFunctionTable<uint8_t> HOST_TABLE = {{15, nullptr}, nullptr, host_destroy, nullptr, nullptr};

AbiString host_string(std::string_view text) {
    auto* buffer = static_cast<uint8_t*>(std::malloc(text.size() + 1));
    std::memcpy(buffer, text.data(), text.size());
    return AbiString{{buffer, text.size(), text.size() + 1, &HOST_TABLE}};
}

// One row titled with the typed text.
AbiVec<Match> echo_search(AbiString input, const CancelSignal*, settings::RowSettings) {
    Owned<AbiString> typed(input);
    AbiVec<Match> rows = empty_rows();
    push(rows, make_match(make_string(text_of(typed.get())), none<AbiString>(), none<AbiString>(),
                          none<uint64_t>()));
    return rows;
}

PollResult poll_until_done(uint64_t id) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    PollResult r = poll_matches(id);
    while (r.tag == POLL_PENDING && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        r = poll_matches(id);
    }
    return r;
}

TEST(FrameAlone, RunsTheSearchItIsHandedAndHandsTheRowsOverOnce) {
    uint64_t id = get_matches(make_string("typed text"), &echo_search);
    PollResult r = poll_until_done(id);
    ASSERT_EQ(r.tag, POLL_READY);
    Owned<AbiVec<Match>> rows(r.rows);
    ASSERT_EQ(rows.get().length, 1u);
    EXPECT_EQ(text_of(rows.get().buffer[0].title), "typed text");
    EXPECT_EQ(poll_matches(id).tag, POLL_CANCELLED);
}

// A search that waits for its cancel signal (at most ten seconds) and counts
// the searches that saw it raised.
std::atomic<int> SAW_CANCEL{0};

AbiVec<Match> search_until_cancelled(AbiString input, const CancelSignal* cancel,
                                     settings::RowSettings) {
    Owned<AbiString> typed(input);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!cancel->raised() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    SAW_CANCEL += cancel->raised();
    return empty_rows();
}

TEST(FrameAlone, SupersededSearchIsToldAtOnceAndTheNewestIsNot) {
    const uint64_t old_id = get_matches(make_string("old"), &search_until_cancelled);
    std::this_thread::sleep_for(50ms);
    const auto superseded = std::chrono::steady_clock::now();
    const uint64_t new_id = get_matches(make_string("new"), &search_until_cancelled);
    while (SAW_CANCEL == 0 && std::chrono::steady_clock::now() - superseded < 10s) {
        std::this_thread::sleep_for(1ms);
    }
    // Told at once: well within the tenth of a second a worker may take to
    // give up, and far from any time bound (a loaded machine may be slow to
    // run the woken thread).
    EXPECT_LT(std::chrono::steady_clock::now() - superseded, 1s);
    EXPECT_EQ(poll_matches(old_id).tag, POLL_CANCELLED);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(SAW_CANCEL, 1) << "the newest search was told to give up too";
    EXPECT_EQ(poll_matches(new_id).tag, POLL_PENDING);
    // A newer job lets the last one go as well.
    const uint64_t last = get_matches(make_string("last"), &echo_search);
    const PollResult r = poll_until_done(last);
    ASSERT_EQ(r.tag, POLL_READY);
    Owned<AbiVec<Match>> rows(r.rows);
    const auto told = std::chrono::steady_clock::now();
    while (SAW_CANCEL < 2 && std::chrono::steady_clock::now() - told < 10s) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(SAW_CANCEL, 2);
}

// Each init job gives its directory text back through the host's table once,
// the empty text (the path is then "/tessaly.ron") like any other.
TEST(FrameAlone, InitJobsReleaseTheHostsDirectoryTextOnce) {
    init(host_string("first"));
    init(host_string(""));
    init(host_string("second"));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((FIRST_DESTROYED == 0 || EMPTY_DESTROYED == 0 || SECOND_DESTROYED == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(FIRST_DESTROYED, 1);
    EXPECT_EQ(EMPTY_DESTROYED, 1);
    EXPECT_EQ(SECOND_DESTROYED, 1);
}

}  // namespace
}  // namespace tessaly::frame
