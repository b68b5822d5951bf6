#include "frame/result_cell.hpp"

#include <new>

#include "core/fatal.hpp"

namespace tessaly::frame {

ResultCell* ResultCell::create() {
    return new ResultCell();
}

void ResultCell::store_rows(boundary::AbiVec<boundary::Match> rows) noexcept {
    rows_ = boundary::Owned(rows);
}

void ResultCell::store_failure(std::string_view message) noexcept {
    failed_ = true;
    try {
        failure_.assign(message);
    } catch (...) {
        // The failure is kept without its text; the mark alone is what counts.
    }
}

bool ResultCell::worker_finished() const noexcept {
    return holders_.load(std::memory_order_acquire) == 1;
}

boundary::AbiVec<boundary::Match> ResultCell::take_rows() {
    if (rows_.has_value()) {
        return rows_.release();
    }
    if (failed_) {
        fatal("the polled match job ended in a fatal failure: " + failure_);
    }
    fatal("the polled match job finished without a result");
}

void ResultCell::give_up() noexcept {
    // Release: the worker's stored result happens before the count drops.
    // Acquire: the last holder sees everything before destroying the cell.
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

}  // namespace tessaly::frame
