#pragma once
// The match-job frame: what the entry points do around the job bodies, in
// plain C++. These raise fatal failures like any plugin code; src/lib.cpp runs
// each one inside the entry point's AbortGuard. The settings reader is the
// frame's own; the search is handed in by the entry point, so the frame links
// without knowing which plugin it serves.

#include <cstdint>

#include "boundary/records.hpp"
#include "core/cancel.hpp"
#include "settings/config.hpp"

namespace tessaly::frame {

// Starts a detached init job that reads the settings from `config_dir` (owned
// from here on) and stores them in the state slot. Returns at once.
void init(boundary::AbiString config_dir);

// New strings naming the plugin and its icon; the host owns them.
boundary::PluginInfo info();

// The body a match worker runs: takes ownership of the typed text and returns
// the rows. `cancel` is raised when a newer search supersedes this one; the
// body may then end early, since its rows will be discarded. `rows` are the
// stored settings' row fields as the worker finds them when it starts, after
// giving a running init job what is left of its INIT_JOB_WAIT to store its
// Config: the defaults when no Config is stored, or while an init job is
// still reading the file.
using SearchBody = boundary::AbiVec<boundary::Match> (*)(boundary::AbiString input,
                                                         const CancelSignal* cancel,
                                                         settings::RowSettings rows);

// Issues the next job id, starts a match worker that runs `search` on `input`
// (owned from here on) and makes it the job slot's job in place of any older
// one.
uint64_t get_matches(boundary::AbiString input, SearchBody search);

// Pending, Cancelled, or Ready with the rows of job `id`; never waits.
boundary::PollResult poll_matches(uint64_t id);

}  // namespace tessaly::frame
