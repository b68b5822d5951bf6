// The road of the stored settings to the search: a match worker hands its
// body the row fields of the Config in the state slot, the defaults while
// there is none, and waits for a running init job once per init job.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "boundary/owned.hpp"
#include "boundary/values.hpp"
#include "frame/frame.hpp"
#include "frame/globals.hpp"

namespace tessaly::frame {
namespace {

using namespace boundary;
using namespace std::chrono_literals;

// One row titled with the row settings the body was given.
std::string describe(const settings::RowSettings& r) {
    return std::to_string(static_cast<int>(r.order)) + std::to_string(r.best_match_first) +
           std::to_string(static_cast<int>(r.focused_window)) +
           std::to_string(static_cast<int>(r.special_workspaces)) +
           std::to_string(r.show_workspace) + std::to_string(r.words_any_order);
}
const std::string DEFAULTS = "000000";

AbiVec<Match> settings_search(AbiString input, const CancelSignal*, settings::RowSettings rows) {
    Owned<AbiString> typed(input);
    AbiVec<Match> found = empty_rows();
    push(found, make_match(make_string(describe(rows)), none<AbiString>(), none<AbiString>(),
                           none<uint64_t>()));
    return found;
}

// The title of the one row of a search started now, or "" when it did not
// answer within ten seconds.
std::string searched_title() {
    const uint64_t id = get_matches(make_string(""), &settings_search);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    PollResult r = poll_matches(id);
    while (r.tag == POLL_PENDING && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        r = poll_matches(id);
    }
    if (r.tag != POLL_READY) {
        return "";
    }
    Owned<AbiVec<Match>> rows(r.rows);
    return rows.get().length == 1 ? std::string(text_of(rows.get().buffer[0].title)) : "";
}

class RowSettingsRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / "tessaly-frame-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(dir_.data()), nullptr);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string dir_;
};

TEST_F(RowSettingsRoad, BeforeAnyInitTheSearchGetsTheDefaults) {
    EXPECT_EQ(searched_title(), DEFAULTS);
}

// A launcher calls init and at once get_matches: the first search already
// has the settings, since its worker lets the running init job end first.
TEST_F(RowSettingsRoad, ASearchRightAfterInitGetsTheStoredRowFields) {
    std::ofstream(dir_ + "/tessaly.ron")
        << "(prefix: \"\", order: Recent, focused_window: Hidden, show_workspace: true)";
    init(make_string(dir_));
    EXPECT_EQ(searched_title(), "102010");
    // A later init replaces them for the searches after it.
    std::ofstream(dir_ + "/tessaly.ron") << "(prefix: \"\", words_any_order: true)";
    init(make_string(dir_));
    EXPECT_EQ(searched_title(), "000001");
}

// An init job holds the slot's write lock while it reads the file, which may
// be slow; a search started meanwhile takes the defaults at once.
TEST_F(RowSettingsRoad, WhileAnInitJobHoldsTheSlotTheSearchTakesTheDefaultsWithoutWaiting) {
    std::ofstream(dir_ + "/tessaly.ron") << "(prefix: \"\", order: Recent)";
    init(make_string(dir_));
    ASSERT_EQ(searched_title(), "100000");
    auto held = ZORVEX_INTERNAL_DATA.value.lock();
    EXPECT_EQ(searched_title(), DEFAULTS);
}

// A settings read that hangs (a stalled home file system): the init job is
// held here before its read, as such a read holds it. The first search gives
// it 200 ms and takes the defaults; the four after it do not wait again. Once
// the read ends, the searches have its settings.
TEST_F(RowSettingsRoad, AnInitJobThatHangsHoldsUpTheFirstSearchOnly) {
    using Clock = std::chrono::steady_clock;
    std::ofstream(dir_ + "/tessaly.ron") << "(prefix: \"\", order: Recent)";
    Clock::duration took[5];
    {
        auto held = ZORVEX_INTERNAL_DATA.value.lock();
        init(make_string(dir_));
        for (Clock::duration& t : took) {
            const auto began = Clock::now();
            EXPECT_EQ(searched_title(), DEFAULTS);
            t = Clock::now() - began;
        }
    }
    EXPECT_GE(took[0], 200ms);
    EXPECT_LT(took[1] + took[2] + took[3] + took[4], 200ms);

    const auto until = Clock::now() + 10s;
    std::string title = searched_title();
    while (title != "100000" && Clock::now() < until) {
        std::this_thread::sleep_for(1ms);
        title = searched_title();
    }
    EXPECT_EQ(title, "100000");
}

}  // namespace
}  // namespace tessaly::frame
