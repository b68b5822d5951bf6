#pragma once
// The job entry in the job slot: the match worker's thread and the job's hold
// on the worker's ResultCell. Abandoning a job that was not joined (a
// superseded job) raises the cell's cancel signal, so the worker stops
// reading and scoring and ends soon with a result nobody will read, then
// detaches its thread and gives up its hold. Abandoning never throws, so a job
// can go while a fatal failure unwinds.
//
// A job copied into a forked child is inherited: its worker is a thread of the
// parent only, so the child never joins, detaches or signals it (a new thread
// of the child may carry the same handle), and polls it as Cancelled.

#include <cstdint>
#include <utility>

#include "core/process_mark.hpp"
#include "frame/result_cell.hpp"
#include "frame/worker_thread.hpp"

namespace tessaly::frame {

struct MatchJob {
    WorkerThread worker;
    CellHold cell;
    uint64_t id = 0;
    ProcessMark made_in = ProcessMark::here();

    MatchJob(WorkerThread w, CellHold c, uint64_t job_id) noexcept
        : worker(std::move(w)), cell(std::move(c)), id(job_id) {}
    MatchJob(MatchJob&&) noexcept = default;
    MatchJob& operator=(MatchJob&& other) noexcept {
        if (this != &other) {
            abandon();
            worker = std::move(other.worker);
            cell = std::move(other.cell);
            id = other.id;
            made_in = other.made_in;
        }
        return *this;
    }
    ~MatchJob() { abandon(); }

    // True in a child forked while the job was in the slot.
    bool inherited() const noexcept { return !made_in.is_here(); }

  private:
    void abandon() noexcept {
        if (inherited()) {
            // The copied cell is this process's own memory: once the worker
            // had finished before the fork it is destroyed as usual, rows and
            // all. Otherwise its other holder lives in the parent, and the
            // copy is left as it is.
            worker.forget();
            if (cell && cell->worker_finished()) {
                cell.reset();
            } else {
                cell.forget();
            }
            return;
        }
        if (worker.joinable()) {
            cell.cancel();
        }
        worker.detach();
        cell.reset();
    }
};

}  // namespace tessaly::frame
