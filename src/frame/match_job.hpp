#pragma once
// The job entry in the job slot: the match worker's thread and the job's hold
// on the worker's ResultCell. Dropping a job that was not joined (a superseded
// job) raises the cell's cancel signal, so the worker stops waiting for the
// compositor and ends soon with a result nobody will read, then detaches its
// thread and gives up its hold. Dropping never throws, so a job can go while a
// fatal failure unwinds.

#include <cstdint>
#include <utility>

#include "frame/result_cell.hpp"
#include "frame/worker_thread.hpp"

namespace tessaly::frame {

struct MatchJob {
    WorkerThread worker;
    CellHold cell;
    uint64_t id = 0;

    MatchJob(WorkerThread w, CellHold c, uint64_t job_id) noexcept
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
            cell.cancel();
        }
        worker.detach();
        cell.reset();
    }
};

}  // namespace tessaly::frame
