#pragma once
// The job bodies the frame runs: the settings function on the init job, the
// search on each match worker, the selection handler on the host's thread.
// The frame names them here and nothing else; each plugin target links one
// definition of each (the real search and selection, or a test fixture's).

#include "search/search.hpp"
#include "search/selection.hpp"
#include "settings/settings.hpp"
