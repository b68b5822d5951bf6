#pragma once
// When the picker asks the plugin again whether the newest search has
// answered. The plugin tells only when asked (poll), so every pause between
// two asks is time that rows already found may wait before they are drawn.
// Two ways, chosen by TESSALY_PICK_WAIT for measuring (bench/compare-pick):
//   interval  ask every POLL_EVERY while a search runs (the default);
//   spin      ask back to back for the first SPIN_FOR of a search, then as
//             `interval` does.
// Keys and signals are watched between asks either way, and nothing is
// asked while no search runs.

#include <chrono>

namespace tessaly::pick {

enum class WaitStyle { Interval, Spin };

inline constexpr std::chrono::microseconds POLL_EVERY{200};
inline constexpr std::chrono::microseconds SPIN_FOR{3000};

// TESSALY_PICK_WAIT's choice; Interval when it is unset or names neither.
WaitStyle wait_style_from_environment();

class SearchPace {
  public:
    using Clock = std::chrono::steady_clock;

    explicit SearchPace(WaitStyle style) : style_(style) {}

    // A search started at `now`: when to ask first.
    Clock::time_point started(Clock::time_point now);
    // The search was still running at `now`: when to ask next.
    Clock::time_point pending(Clock::time_point now) const;

  private:
    WaitStyle style_;
    Clock::time_point started_{};
};

}  // namespace tessaly::pick
