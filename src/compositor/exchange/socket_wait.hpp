#pragma once
// Waiting on the compositor's socket: every wait of an exchange ends by its
// deadline, and at once when the request is no longer wanted.

#include "compositor/exchange/error.hpp"
#include "compositor/exchange/socket.hpp"
#include "core/cancel.hpp"
#include "core/result.hpp"

namespace tessaly::compositor::detail {

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT), or, with fd < 0,
// for a pause of at most `pause_ms`. Fails with `deadline.timed_out(step)`
// when the deadline passes first, and with cancelled() when `cancel` is
// raised first. A signal interrupting the wait resumes it.
Result<Unit, CompositorError> wait_for(int fd, short events, const Deadline& deadline,
                                       const CancelSignal* cancel, const char* step,
                                       int pause_ms = -1);

// SocketIo for an exchange given up because its request is no longer wanted.
CompositorError cancelled();

inline bool is_raised(const CancelSignal* cancel) noexcept {
    return cancel != nullptr && cancel->raised();
}

}  // namespace tessaly::compositor::detail
