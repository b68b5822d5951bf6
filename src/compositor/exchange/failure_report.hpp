#pragma once
// What a failed compositor request says on standard error, decided in this
// one place for every request.

#include <cstddef>
#include <string>
#include <string_view>

#include "compositor/exchange/error.hpp"
#include "core/cancel.hpp"

namespace tessaly::compositor {

// Whether a failed request says why on standard error.
enum class FailureReport {
    Written,
    Silent,
};

enum class RequestKind {
    WindowList,
    // The focus dispatch and the path lookups.
    Other,
};

// Writes what `error` says for a request of `kind`: a failed signature lookup
// its own line, for every request; any other failure of the window list
// exchange_failure_line(error), a refused list included; any other failure
// of another request nothing (its caller says it in its own words). Nothing
// at all when `report` is Silent, or once `cancel` is raised: a superseded
// search has nobody left to tell.
void report_failure(const CompositorError& error, RequestKind kind, FailureReport report,
                    const CancelSignal* cancel = nullptr);

// The first window list of a plugin load that left windows out (`left_out`
// of them, the first for lacking a usable `field`) writes one line naming
// that field; every later one nothing. Nothing when `report` is Silent: a
// later list may say it.
void report_left_out(std::size_t left_out, std::string_view field, FailureReport report);

// "A error occured while parsing the output from the hypr socket: ", the
// error's debug rendering and a newline: how a failed window-list request is
// reported.
std::string exchange_failure_line(const CompositorError& error);

}  // namespace tessaly::compositor
