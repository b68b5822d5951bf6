#pragma once
// Static storage whose content is never destroyed. The plugin's globals live in
// it: when the host process exits, match workers and init jobs may still be
// running, and exit handlers must not tear their state down under them.

namespace tessaly::frame {

template <class T>
union NoDestroy {
    constexpr NoDestroy() : value() {}
    ~NoDestroy() {}
    NoDestroy(const NoDestroy&) = delete;
    NoDestroy& operator=(const NoDestroy&) = delete;

    T value;
};

}  // namespace tessaly::frame
