#pragma once
// The window search: the typed text in, one result row per matching window
// out, in the compositor's order unless the row settings order them otherwise.

#include "boundary/records.hpp"
#include "core/cancel.hpp"
#include "settings/config.hpp"

namespace tessaly::search {

// Runs on a match worker. Takes ownership of `input` and destroys it before
// returning, on every path. Asks the compositor for its windows once and
// scores each window's "class: title" against the whole typed text with one
// default scorer; every window that matches becomes a row, whatever its score.
// A failed request gives an empty list: no compositor is an ordinary
// condition, never a failure of the job. A reply that is not a valid window
// list is said on one line of standard error. Once `cancel` is raised the
// search is unwanted: it stops waiting for the compositor and gives an empty
// list without a word. With the default `rows` that is all, and the rows
// follow the compositor's order; other settings leave windows out, score the
// typed text as words, title rows by workspace and order them by recency and
// score (arranged_rows.hpp); a row keeps the id the compositor's order gives it.
// A search that was not superseded leaves which window each row showed in the
// plugin's row memory (row_memory.hpp), for the selection.
boundary::AbiVec<boundary::Match> get_matches(boundary::AbiString input,
                                              const CancelSignal* cancel = nullptr,
                                              settings::RowSettings rows = {});

}  // namespace tessaly::search
