/*
 * Checks how result rows, or a failure, pass from a worker to a taker through one ResultCell. Two
 * holders share a cell: the CellHold on the taker's side and the worker, which lets go with
 * give_up. The worker stores first and gives up second, and the taker calls take_rows once
 * worker_finished is true. Titles made by foreign_string are logged in foreign_destroyed when
 * freed, which shows when rows die.
 */
#include "frame/result_cell.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "boundary/values.hpp"
#include "core/fatal.hpp"
#include "support/foreign_strings.hpp"

namespace tessaly::frame {
namespace {

using namespace boundary;
using testing::foreign_destroyed;
using testing::foreign_string;

// Only the title is a foreign string, so destroying a row adds one entry to the log.
AbiVec<Match> rows_titled(std::initializer_list<const char*> titles) {
    AbiVec<Match> rows = empty_rows();
    for (const char* t : titles) {
        push(rows,
             make_match(foreign_string(t), none<AbiString>(), none<AbiString>(), none<uint64_t>()));
    }
    return rows;
}

TEST(ResultCell, FinishedOnlyOnceTheWorkerGivesUp) {
    ResultCell* cell = ResultCell::create();
    CellHold job(cell);
    EXPECT_FALSE(cell->worker_finished());
    cell->store_rows(rows_titled({"a", "b"}));
    EXPECT_FALSE(cell->worker_finished()) << "stored but still held by the worker";
    cell->give_up();
    ASSERT_TRUE(cell->worker_finished());
    AbiVec<Match> rows = cell->take_rows();
    EXPECT_EQ(rows.length, 2u);
    // Cleared just before destroy, so the list holds only what the taker's destroy freed, in row
    // order.
    foreign_destroyed().clear();
    destroy(rows);
    EXPECT_EQ(foreign_destroyed(), (std::vector<std::string>{"a", "b"}));
}

// A superseded job's rows go with the cell, whichever holder lets go last.
TEST(ResultCell, TheLastHolderDestroysRowsLeftInside) {
    for (bool worker_last : {false, true}) {
        foreign_destroyed().clear();
        ResultCell* cell = ResultCell::create();
        CellHold job(cell);
        cell->store_rows(rows_titled({"unseen"}));
        // Whichever holder goes first, the log must stay empty; the second one's leaving frees the
        // rows, exactly once.
        if (worker_last) {
            job.reset();
            EXPECT_TRUE(foreign_destroyed().empty());
            cell->give_up();
        } else {
            cell->give_up();
            EXPECT_TRUE(foreign_destroyed().empty());
            job.reset();
        }
        EXPECT_EQ(foreign_destroyed(), std::vector<std::string>{"unseen"});
    }
}

TEST(ResultCell, AStoredFailureBecomesTheTakersFatalFailure) {
    ResultCell* cell = ResultCell::create();
    CellHold job(cell);
    cell->store_failure("the search broke");
    cell->give_up();
    try {
        (void)cell->take_rows();
        ADD_FAILURE() << "take_rows returned";
    } catch (const FatalFailure& f) {
        // Searched for as a substring, so the message may carry other text around the stored one.
        EXPECT_NE(std::string(f.what()).find("the search broke"), std::string::npos);
    }
}

// The worker's stores are visible once the count says it has let go.
TEST(ResultCell, RowsStoredOnAnotherThreadArriveWhole) {
    for (int round = 0; round < 200; ++round) {
        ResultCell* cell = ResultCell::create();
        CellHold job(cell);
        std::thread worker([cell] {
            AbiVec<Match> rows = empty_rows();
            for (uint64_t i = 0; i < 5; ++i) {
                push(rows,
                     make_match(make_string("r"), none<AbiString>(), none<AbiString>(), some(i)));
            }
            cell->store_rows(rows);
            cell->give_up();
        });
        // This wait alone must make the stored rows visible, since join comes only after they are
        // read.
        while (!cell->worker_finished()) {
            std::this_thread::yield();
        }
        AbiVec<Match> rows = cell->take_rows();
        ASSERT_EQ(rows.length, 5u);
        EXPECT_EQ(rows.buffer[4].id.payload, 4u);
        destroy(rows);
        worker.join();
    }
}

}  // namespace
}  // namespace tessaly::frame
