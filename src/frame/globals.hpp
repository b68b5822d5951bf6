#pragma once
// The plugin-wide state the entry points share. All three live in static
// storage, are never destroyed, and start empty.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "frame/marked_lock.hpp"
#include "frame/match_job.hpp"
#include "frame/no_destroy.hpp"
#include "settings/config.hpp"

namespace tessaly::frame {

using StateSlot = MarkedLock<std::shared_mutex, std::optional<settings::Config>>;
using JobSlot = MarkedLock<std::mutex, std::optional<MatchJob>>;

// Written by init jobs under the write lock; read by match workers for their
// row settings, under a shared hold that never waits.
extern NoDestroy<StateSlot> ZORVEX_INTERNAL_DATA;
// The newest match job, touched by get_matches and poll_matches only.
extern NoDestroy<JobSlot> ZORVEX_INTERNAL_THREAD;
// The next job id. Atomic, so a host that overlaps get_matches calls gets
// distinct ids instead of a data race.
extern std::atomic<uint64_t> ZORVEX_INTERNAL_ID_COUNTER;

}  // namespace tessaly::frame
