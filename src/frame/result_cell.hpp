#pragma once
// What a match worker leaves for the job that started it: the rows, or the
// fatal failure that ended the search. Held once by the worker and once by its
// MatchJob; the last holder to give up destroys it, and rows still inside are
// destroyed through their own table.
//
// The cell also carries the job's cancel signal: the job raises it when it is
// superseded, and the worker's search gives up waiting for the compositor.
//
// The holder count is the only synchronisation: the worker stores its result,
// then gives up its hold with a release operation as its very last act; the
// poll reads the count with an acquire operation, so a count of one means the
// result is in the cell and visible.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "boundary/owned.hpp"
#include "boundary/records.hpp"
#include "core/cancel.hpp"

namespace tessaly::frame {

class ResultCell {
  public:
    // A new, empty cell with two holders: the worker and the job.
    static ResultCell* create();

    ResultCell(const ResultCell&) = delete;
    ResultCell& operator=(const ResultCell&) = delete;

    // The worker's side; each is called at most once, before give_up.
    void store_rows(boundary::AbiVec<boundary::Match> rows) noexcept;
    void store_failure(std::string_view message) noexcept;

    // True once the worker has given up its hold (only the job's is left).
    bool worker_finished() const noexcept;

    // The job's side, after worker_finished(): hands the rows over. A stored
    // failure becomes a fatal failure of the caller.
    boundary::AbiVec<boundary::Match> take_rows();

    void give_up() noexcept;

    // Raised once the job no longer wants the result; watched by the worker.
    CancelSignal& cancel_signal() noexcept { return cancel_; }

  private:
    ResultCell() = default;
    ~ResultCell() = default;

    std::atomic<uint32_t> holders_{2};
    // Rows still here when the cell goes are destroyed with it.
    boundary::Owned<boundary::AbiVec<boundary::Match>> rows_;
    bool failed_ = false;
    std::string failure_;
    CancelSignal cancel_;
};

// One hold on a cell, given up when dropped.
class CellHold {
  public:
    CellHold() = default;
    explicit CellHold(ResultCell* cell) noexcept : cell_(cell) {}
    CellHold(CellHold&& other) noexcept : cell_(other.cell_) { other.cell_ = nullptr; }
    CellHold& operator=(CellHold&& other) noexcept {
        if (this != &other) {
            reset();
            cell_ = other.cell_;
            other.cell_ = nullptr;
        }
        return *this;
    }
    ~CellHold() { reset(); }

    void reset() noexcept {
        if (cell_ != nullptr) {
            cell_->give_up();
            cell_ = nullptr;
        }
    }
    // Tells the worker its result is no longer wanted.
    void cancel() noexcept {
        if (cell_ != nullptr) {
            cell_->cancel_signal().raise();
        }
    }
    // Lets go of the cell without giving up the hold: for a forked child's
    // copy of a cell whose other holder is a thread of the parent.
    void forget() noexcept { cell_ = nullptr; }
    explicit operator bool() const noexcept { return cell_ != nullptr; }
    ResultCell* operator->() const noexcept { return cell_; }

  private:
    ResultCell* cell_ = nullptr;
};

}  // namespace tessaly::frame
