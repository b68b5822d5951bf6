/*
 * Decides when the picker next polls a running search: at once while spinning, otherwise
 * POLL_EVERY later.
 */
#include "search_pace.hpp"

#include <cstdlib>
#include <string_view>

namespace tessaly::pick {

WaitStyle wait_style_from_environment() {
    const char* style = std::getenv("TESSALY_PICK_WAIT");
    // Null is tested first, since a string_view cannot be built from it; unset means Spin.
    return style != nullptr && std::string_view(style) == "interval" ? WaitStyle::Interval
                                                                     : WaitStyle::Spin;
}

SearchPace::Clock::time_point SearchPace::started(Clock::time_point now) {
    started_ = now;
    return pending(now);
}

SearchPace::Clock::time_point SearchPace::pending(Clock::time_point now) const {
    // Returning now leaves the picker's next ppoll a zero timeout.
    return spinning(now) ? now : now + POLL_EVERY;
}

bool SearchPace::yields(Clock::time_point now) const {
    return spinning(now);
}

}  // namespace tessaly::pick
