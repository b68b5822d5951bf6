#pragma once
// The match-job frame: what each entry point does, in plain C++. These raise
// fatal failures like any plugin code; src/lib.cpp runs each one inside the
// entry point's AbortGuard.

#include <cstdint>

#include "boundary/records.hpp"

namespace tessaly::lib {

// Starts a detached init job that reads the settings from `config_dir` (owned
// from here on) and stores them in the state slot. Returns at once.
void init(boundary::AbiString config_dir);

// New strings naming the plugin and its icon; the host owns them.
boundary::PluginInfo info();

// Issues the next job id, starts a match worker on `input` (owned from here
// on) and makes it the job slot's job in place of any older one.
uint64_t get_matches(boundary::AbiString input);

// Pending, Cancelled, or Ready with the rows of job `id`; never waits.
boundary::PollResult poll_matches(uint64_t id);

// Runs the selection handler on `selection` (owned from here on).
boundary::HandleResult handle_selection(boundary::Match selection);

}  // namespace tessaly::lib
