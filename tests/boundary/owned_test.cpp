/*
 * Checks that a value held by Owned is destroyed exactly once by its last holder: at scope end, on
 * reset, after a move, or while an exception unwinds. Strings made by foreign_string leave their
 * text in the shared foreign_destroyed list when they are destroyed, so the tests read that list
 * to learn what went and in which order. The fixture empties the list before each test, because it
 * outlives them.
 */
#include "boundary/owned.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/foreign_strings.hpp"

namespace tessaly::boundary {
namespace {

using testing::foreign_destroyed;
using testing::foreign_string;

class OwnedTest : public ::testing::Test {
  protected:
    void SetUp() override { foreign_destroyed().clear(); }
};

TEST_F(OwnedTest, DestroysThroughTheValuesOwnTableOnceWhenItGoes) {
    {
        Owned<AbiString> s(foreign_string("host text"));
        EXPECT_EQ(text_of(s.get()), "host text");
        EXPECT_TRUE(foreign_destroyed().empty());
    }
    EXPECT_EQ(foreign_destroyed(), std::vector<std::string>{"host text"});
}

TEST_F(OwnedTest, ReleasedValueIsHandedOnNotDestroyed) {
    AbiString handed;
    {
        Owned<AbiString> s(foreign_string("kept"));
        // release leaves s empty, so the end of the block destroys nothing and the duty to destroy
        // passes to handed.
        handed = s.release();
        EXPECT_FALSE(s.has_value());
    }
    EXPECT_TRUE(foreign_destroyed().empty());
    destroy(handed);
    EXPECT_EQ(foreign_destroyed(), std::vector<std::string>{"kept"});
}

TEST_F(OwnedTest, ResetDestroysAtOnceAndOnlyOnce) {
    Owned<AbiString> s(foreign_string("early"));
    s.reset();
    s.reset();
    EXPECT_EQ(foreign_destroyed(), std::vector<std::string>{"early"});
}

TEST_F(OwnedTest, MovingHandsTheDutyOver) {
    {
        Owned<AbiString> first(foreign_string("moved"));
        Owned<AbiString> second(std::move(first));
        EXPECT_FALSE(first.has_value());
        Owned<AbiString> third(foreign_string("replaced"));
        // Assignment first destroys what third held, so "replaced" is recorded here and "moved"
        // only when the block ends.
        third = std::move(second);
        EXPECT_EQ(foreign_destroyed(), std::vector<std::string>{"replaced"});
    }
    EXPECT_EQ(foreign_destroyed(), (std::vector<std::string>{"replaced", "moved"}));
}

TEST_F(OwnedTest, UnwindingDestroysWhatIsStillHeld) {
    try {
        Owned<Match> row(make_match(foreign_string("title"), some(foreign_string("description")),
                                    none<AbiString>(), none<uint64_t>()));
        throw std::runtime_error("a failure on the way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(foreign_destroyed(), (std::vector<std::string>{"title", "description"}));
}

}  // namespace
}  // namespace tessaly::boundary
