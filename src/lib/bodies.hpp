#pragma once
// The job bodies the frame runs: the settings function on the init job, the
// search on each match worker, the selection handler on the host's thread.
// The frame names them here and nothing else; each plugin target links one
// definition of each (the real ones, or a test fixture's).

#include "boundary/records.hpp"
#include "settings/settings.hpp"

#if __has_include("search/search.hpp") && __has_include("search/selection.hpp")
#include "search/search.hpp"
#include "search/selection.hpp"
#else
namespace tessaly::search {

// Takes ownership of `input` and destroys it when the search is done.
boundary::AbiVec<boundary::Match> get_matches(boundary::AbiString input);

// Takes ownership of `selection` and destroys it before returning.
boundary::HandleResult handle_selection(boundary::Match selection);

}  // namespace tessaly::search
#endif
