/*
 * Tests the strings, options and rows that cross the plugin boundary as plain structs, each freed
 * by an explicit call to destroy. Every vector carries a pointer to the function table that must
 * free it, so a value from the host goes back through the host's table; the foreign strings record
 * their text when that happens. The tests also fix what empty values look like and how a vector of
 * rows grows.
 */
#include "boundary/values.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/vectors.hpp"
#include "support/foreign_strings.hpp"

namespace tessaly::boundary {
namespace {

using testing::foreign_destroyed;
using testing::foreign_string;

TEST(Strings, EmptyTextAllocatesNothing) {
    for (AbiString s : {make_string(""), concat({}), concat({"", ""}), empty_string()}) {
        EXPECT_EQ(s.inner.length, 0u);
        EXPECT_EQ(s.inner.capacity, 0u);
        // An empty string holds the placeholder address 1 instead of null, so the buffer pointer
        // must not be taken as a sign that memory was allocated.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s.inner.buffer), 1u);
        EXPECT_EQ(s.inner.vtable, &BYTE_TABLE);
        EXPECT_EQ(text_of(s), "");
        destroy(s);  // frees nothing; a stray free of address 1 would crash
    }
}

TEST(Strings, TextIsCopiedIntoAnExactAllocation) {
    std::string source = "kitty: ~/src";
    AbiString s = make_string(source);
    // Overwriting the source shows that the string has its own copy; one that pointed into source
    // would now read as a run of x.
    source.assign(source.size(), 'x');
    EXPECT_EQ(text_of(s), "kitty: ~/src");
    EXPECT_EQ(s.inner.capacity, s.inner.length);
    destroy(s);
    EXPECT_EQ(text_of(s), "") << "a destroyed string is left empty";
}

TEST(Strings, ConcatJoinsThePartsInOneExactAllocation) {
    AbiString s = concat({"firefox", ": ", "", "Mozilla Firefox"});
    EXPECT_EQ(text_of(s), "firefox: Mozilla Firefox");
    EXPECT_EQ(s.inner.capacity, s.inner.length);
    destroy(s);
}

TEST(Strings, DestroyGoesThroughTheStringsOwnTable) {
    foreign_destroyed().clear();
    AbiString s = foreign_string("from the host");
    destroy(s);
    destroy(s);  // left empty with the plugin's table: the second is harmless
    EXPECT_EQ(foreign_destroyed(), std::vector<std::string>{"from the host"});
}

TEST(Options, TagsAndDestruction) {
    foreign_destroyed().clear();
    AbiOption<AbiString> absent = none<AbiString>();
    AbiOption<AbiString> present = some(foreign_string("text"));
    AbiOption<uint64_t> id = some(uint64_t{42});
    EXPECT_EQ(absent.tag, OPTION_ABSENT);
    EXPECT_EQ(present.tag, OPTION_PRESENT);
    EXPECT_EQ(id.tag, OPTION_PRESENT);
    EXPECT_EQ(id.payload, 42u);
    EXPECT_EQ(none<uint64_t>().tag, OPTION_ABSENT);
    destroy(absent);
    destroy(present);
    // destroy turns the option back to absent, so the payload is not taken for a live string
    // afterwards.
    EXPECT_EQ(present.tag, OPTION_ABSENT);
    EXPECT_EQ(foreign_destroyed(), std::vector<std::string>{"text"});
}

TEST(Rows, DestroyingAMatchDestroysOnlyWhatIsPresent) {
    struct Case {
        bool description, icon;
        std::vector<std::string> destroyed;
    };
    for (const Case& c :
         {Case{false, false, {"title"}}, Case{true, false, {"title", "desc"}},
          Case{false, true, {"title", "icon"}}, Case{true, true, {"title", "desc", "icon"}}}) {
        // The list is shared, so it is emptied for each case; otherwise the texts of the previous
        // row would be counted again.
        foreign_destroyed().clear();
        Match row = make_match(foreign_string("title"),
                               c.description ? some(foreign_string("desc")) : none<AbiString>(),
                               c.icon ? some(foreign_string("icon")) : none<AbiString>(),
                               some(uint64_t{7}));
        EXPECT_FALSE(row.use_pango);
        destroy(row);
        // The comparison also fixes the order: title, then description, then icon, with absent
        // ones skipped.
        EXPECT_EQ(foreign_destroyed(), c.destroyed);
    }
}

TEST(Rows, EmptyRowsOwnNoAllocation) {
    AbiVec<Match> rows = empty_rows();
    // As with strings, a vector without an allocation holds a placeholder address, here 8.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rows.buffer), 8u);
    EXPECT_EQ(rows.length, 0u);
    EXPECT_EQ(rows.capacity, 0u);
    EXPECT_EQ(rows.vtable, &MATCH_TABLE);
    destroy(rows);
}

TEST(Rows, PushGrowsByTheAtLeastRule) {
    AbiVec<Match> rows = empty_rows();
    std::vector<uint64_t> capacities;
    for (uint64_t i = 0; i < 9; ++i) {
        push(rows, make_match(make_string("row " + std::to_string(i)), none<AbiString>(),
                              none<AbiString>(), some(i)));
        capacities.push_back(rows.capacity);
    }
    // The first push goes straight to the minimum of 4. The fifth finds the vector full and
    // doubles it to 8, and the ninth doubles it to 16.
    EXPECT_EQ(capacities, (std::vector<uint64_t>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
    // The buffer has grown twice since the first row was stored, so this shows that titles and ids
    // survive the move to a larger one.
    for (uint64_t i = 0; i < rows.length; ++i) {
        EXPECT_EQ(text_of(rows.buffer[i].title), "row " + std::to_string(i));
        EXPECT_EQ(rows.buffer[i].id.payload, i);
    }
    destroy(rows);
    EXPECT_EQ(rows.length, 0u);
}

}  // namespace
}  // namespace tessaly::boundary
