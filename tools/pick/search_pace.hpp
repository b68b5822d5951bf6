#pragma once
// When the picker asks the plugin again whether the newest search has
// answered. The plugin tells only when asked (poll), so every pause between
// two asks is time that rows already found may wait before they are drawn,
// and every wake-up to ask is time taken from the plugin's worker when the
// two share a core. Two ways, chosen by TESSALY_PICK_WAIT for measuring
// (bench/compare-pick):
//   spin      ask back to back for the first SPIN_FOR of a search, giving the
//             processor to any other thread that is ready before each ask,
//             then every POLL_EVERY (the default);
//   interval  ask every POLL_EVERY while a search runs.
// Giving the processor away lets a worker that shares the picker's only core
// run to its end instead of being cut short at every ask; with a core to
// spare the ask comes as soon as the rows are ready. Keys and signals are
// watched between asks either way, and nothing is asked while no search runs.

#include <chrono>

namespace tessaly::pick {

enum class WaitStyle { Spin, Interval };

inline constexpr std::chrono::microseconds POLL_EVERY{200};
inline constexpr std::chrono::microseconds SPIN_FOR{3000};

// TESSALY_PICK_WAIT's choice; Spin when it is unset or names neither.
WaitStyle wait_style_from_environment();

class SearchPace {
  public:
    using Clock = std::chrono::steady_clock;

    explicit SearchPace(WaitStyle style) : style_(style) {}

    // A search started at `now`: when to ask first.
    Clock::time_point started(Clock::time_point now);
    // The search was still running at `now`: when to ask next.
    Clock::time_point pending(Clock::time_point now) const;
    // Whether the ask due at `now` gives the processor away first.
    bool yields(Clock::time_point now) const;

  private:
    bool spinning(Clock::time_point now) const {
        return style_ == WaitStyle::Spin && now - started_ < SPIN_FOR;
    }

    WaitStyle style_;
    Clock::time_point started_{};
};

}  // namespace tessaly::pick
