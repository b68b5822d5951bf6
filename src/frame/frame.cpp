#include "frame/frame.hpp"

#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "boundary/guard.hpp"
#include "boundary/owned.hpp"
#include "boundary/values.hpp"
#include "core/fatal.hpp"
#include "frame/globals.hpp"
#include "frame/init_jobs.hpp"
#include "settings/settings.hpp"

namespace tessaly::frame {
namespace {

using boundary::AbiString;
using boundary::Owned;

StateSlot& state_slot() {
    return ZORVEX_INTERNAL_DATA.value;
}
JobSlot& job_slot() {
    return ZORVEX_INTERNAL_THREAD.value;
}

// The settings reader is plain C++ and reads the directory as text; the
// host's string goes back through its own table once the reading is done, on
// every path.
settings::Config read_settings(Owned<AbiString> config_dir) {
    return settings::init(boundary::text_of(config_dir.get()));
}

// Runs on its own detached thread. A fatal failure ends this job only: the
// lock, if held, is released with its failed mark set and the slot keeps what
// it held.
void run_init_job(Owned<AbiString> config_dir) noexcept {
    try {
        auto held = state_slot().lock();
        if (held.failed()) {
            fatal("the settings slot's lock is marked failed");
        }
        held.value() = read_settings(std::move(config_dir));
    } catch (...) {
        boundary::describe_current_failure(SourcePlace::here());
    }
}

// The stored settings' row fields, once a running init job has stored its
// Config or its INIT_JOB_WAIT has passed (init_jobs.hpp). The read itself never waits: while an
// init job still holds the slot, as before any Config is stored, the search
// takes the defaults.
settings::RowSettings stored_row_settings() noexcept {
    wait_for_init_jobs();
    const auto read = state_slot().try_read([](const std::optional<settings::Config>& config) {
        return config ? config->rows : settings::RowSettings{};
    });
    return read.value_or(settings::RowSettings{});
}

// How long a new worker waits for its predecessor's thread at most: past it,
// a predecessor still running is left to end beside it.
constexpr std::chrono::milliseconds PREDECESSOR_WAIT{20};

// Runs on its own thread; the cell is its only contact with the frame, and
// giving up its hold is its very last act. The superseded job's worker, told
// to give up, is given a moment to end first: it notices within milliseconds,
// and until its thread has ended it still holds the reply it was reading and
// the scorer's buffers, which this search would otherwise make afresh beside
// them.
void run_match_worker(CellHold cell, SearchBody search, Owned<AbiString> input,
                      WorkerThread predecessor) noexcept {
    predecessor.join_within(PREDECESSOR_WAIT);
    try {
        cell->store_rows(search(input.release(), &cell->cancel_signal(), stored_row_settings()));
    } catch (const FatalFailure& failure) {
        cell->store_failure(failure.what());
    } catch (const std::exception& e) {
        boundary::describe_current_failure(SourcePlace::here());
        cell->store_failure(e.what());
    } catch (...) {
        boundary::describe_current_failure(SourcePlace::here());
        cell->store_failure("an exception of unknown type");
    }
    cell.reset();
}

// Takes the job out of the slot, or puts `job` in and hands back the one it
// replaces.
std::optional<MatchJob> exchange_job(std::optional<MatchJob> job) {
    auto held = job_slot().lock();
    if (held.failed()) {
        fatal("the job slot's lock is marked failed");
    }
    held.value().swap(job);
    return job;
}

boundary::PollResult tag_only(uint8_t tag) {
    boundary::PollResult result{};
    result.tag = tag;
    return result;
}

}  // namespace

void init(AbiString config_dir) {
    // The thread's body owns the directory text: if the thread cannot be
    // started, the text goes with the body.
    WorkerThread::start(
        [dir = Owned<AbiString>(config_dir), running = RunningInitJob()]() mutable noexcept {
            run_init_job(std::move(dir));
        },
        "the init job")
        .detach();
}

boundary::PluginInfo info() {
    Owned<AbiString> name(boundary::make_string("Tessaly"));
    AbiString icon = boundary::make_string("help-about");
    return boundary::PluginInfo{name.release(), icon};
}

uint64_t get_matches(AbiString input, SearchBody search) {
    uint64_t id = ZORVEX_INTERNAL_ID_COUNTER.fetch_add(1, std::memory_order_relaxed);

    Owned<AbiString> text(input);
    // The job this one supersedes leaves the slot first, told to give up,
    // and its thread goes to the new worker to wait for. A poll for it
    // meanwhile finds it gone, as it will from now on. Only a job made in
    // this process has a thread here.
    std::optional<MatchJob> superseded = exchange_job(std::nullopt);
    WorkerThread predecessor;
    if (superseded && !superseded->inherited()) {
        superseded->cell.cancel();
        predecessor = std::move(superseded->worker);
    }
    superseded.reset();

    ResultCell* cell = ResultCell::create();
    CellHold job_hold(cell);
    // The worker's body holds its own share of the cell, the typed text and
    // its predecessor's thread; if the thread cannot be started, all three go
    // with the body.
    WorkerThread worker = WorkerThread::start(
        [hold = CellHold(cell), search, typed = std::move(text),
         predecessor = std::move(predecessor)]() mutable noexcept {
            run_match_worker(std::move(hold), search, std::move(typed), std::move(predecessor));
        },
        "a match worker");
    // A job that another call put in meanwhile is dropped here, outside the
    // lock, as a superseded one: its worker is told to give up, ends unseen,
    // and its rows go when the last hold on its cell does.
    exchange_job(MatchJob(std::move(worker), std::move(job_hold), id));
    return id;
}

boundary::PollResult poll_matches(uint64_t id) {
    std::optional<MatchJob> finished;
    {
        // The check and the take happen under one hold of the lock, so a poll
        // that overlaps another call still hands a finished job over once.
        auto held = job_slot().try_lock();
        if (!held || held->failed()) {
            return tag_only(boundary::POLL_PENDING);
        }
        std::optional<MatchJob>& slot = held->value();
        if (!slot || slot->id != id) {
            return tag_only(boundary::POLL_CANCELLED);
        }
        if (slot->inherited()) {
            // A forked child's copy of the parent's job: its worker runs only
            // in the parent, so here it never finishes. It leaves the slot
            // (after the lock is released) as a superseded job would.
            finished = std::move(slot);
            slot.reset();
            return tag_only(boundary::POLL_CANCELLED);
        }
        if (!slot->cell->worker_finished()) {
            return tag_only(boundary::POLL_PENDING);
        }
        finished = std::move(slot);
        slot.reset();
    }
    // The worker has stored its result; this waits at most for its exit.
    if (const int error = finished->worker.join(); error != 0) {
        fatal(std::string("cannot join a finished match worker: ") +
              std::generic_category().message(error));
    }
    boundary::PollResult ready = tag_only(boundary::POLL_READY);
    ready.rows = finished->cell->take_rows();
    return ready;
}

}  // namespace tessaly::frame
