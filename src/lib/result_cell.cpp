#include "lib/result_cell.hpp"

#include <new>

#include "boundary/values.hpp"
#include "core/fatal.hpp"

namespace tessaly::lib {

ResultCell* ResultCell::create() {
    return new ResultCell();
}

ResultCell::~ResultCell() {
    if (content_ == Content::Rows) {
        // The plugin's own Match table: guarded, never throws.
        rows_.vtable->destructor(&rows_);
    }
}

void ResultCell::store_rows(boundary::AbiVec<boundary::Match> rows) noexcept {
    rows_ = rows;
    content_ = Content::Rows;
}

void ResultCell::store_failure(std::string_view message) noexcept {
    content_ = Content::Failure;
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
    switch (content_) {
        case Content::Rows: {
            content_ = Content::Empty;
            boundary::AbiVec<boundary::Match> rows = rows_;
            rows_ = boundary::empty_rows();
            return rows;
        }
        case Content::Failure:
            fatal("the polled match job ended in a fatal failure: " + failure_);
        case Content::Empty:
            break;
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

}  // namespace tessaly::lib
