#include "search_pace.hpp"

#include <cstdlib>
#include <string_view>

namespace tessaly::pick {

WaitStyle wait_style_from_environment() {
    const char* style = std::getenv("TESSALY_PICK_WAIT");
    return style != nullptr && std::string_view(style) == "spin" ? WaitStyle::Spin
                                                                 : WaitStyle::Interval;
}

SearchPace::Clock::time_point SearchPace::started(Clock::time_point now) {
    started_ = now;
    return pending(now);
}

SearchPace::Clock::time_point SearchPace::pending(Clock::time_point now) const {
    if (style_ == WaitStyle::Spin && now - started_ < SPIN_FOR) {
        return now;
    }
    return now + POLL_EVERY;
}

}  // namespace tessaly::pick
