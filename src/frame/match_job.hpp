#pragma once
// The job entry in the job slot: the match worker's thread and the job's hold
// on the worker's ResultCell. Dropping a job that was not joined detaches its
// thread and gives up its hold; nothing stops or signals the worker.

#include <cstdint>
#include <thread>

#include "frame/result_cell.hpp"

namespace tessaly::frame {

struct MatchJob {
    std::thread worker;
    CellHold cell;
    uint64_t id = 0;

    MatchJob(std::thread w, CellHold c, uint64_t job_id) noexcept
        : worker(std::move(w)), cell(std::move(c)), id(job_id) {}
    MatchJob(MatchJob&&) noexcept = default;
    MatchJob& operator=(MatchJob&& other) noexcept {
        if (this != &other) {
            release();
            worker = std::move(other.worker);
            cell = std::move(other.cell);
            id = other.id;
        }
        return *this;
    }
    ~MatchJob() { release(); }

  private:
    void release() noexcept {
        if (worker.joinable()) {
            worker.detach();
        }
        cell.reset();
    }
};

}  // namespace tessaly::frame
