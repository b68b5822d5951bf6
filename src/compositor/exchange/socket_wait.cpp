#include "compositor/exchange/socket_wait.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tessaly::compositor::detail {

namespace {

// Without a wake descriptor the signal is looked at this often, which keeps
// an abandoned wait well inside the tenth of a second it may take.
constexpr int UNWOKEN_CANCEL_CHECK_MS = 20;

}  // namespace

CompositorError cancelled() {
    return CompositorError::os_failure("abandoned: the request is no longer wanted", ECANCELED);
}

Result<Unit, CompositorError> wait_for(int fd, short events, const Deadline& deadline,
                                       const CancelSignal* cancel, const char* step,
                                       int pause_ms) {
    using Clock = Deadline::Clock;
    const Clock::time_point pause_end = Clock::now() + std::chrono::milliseconds(pause_ms);
    pollfd fds[2] = {{fd, events, 0}, {-1, POLLIN, 0}};
    bool unwoken = false;
    if (cancel != nullptr) {
        fds[1].fd = cancel->wake_descriptor();
        unwoken = fds[1].fd < 0;
    }
    for (;;) {
        if (is_raised(cancel)) {
            return Err{cancelled()};
        }
        int timeout = deadline.left_ms();
        if (timeout <= 0) {
            return Err{deadline.timed_out(step)};
        }
        if (fd < 0) {
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(pause_end - Clock::now());
            if (rest.count() <= 0) {
                return Unit{};
            }
            timeout = std::min(timeout, static_cast<int>(rest.count()));
        }
        if (unwoken) {
            timeout = std::min(timeout, UNWOKEN_CANCEL_CHECK_MS);
        }
        // poll() skips entries whose descriptor is negative.
        const int n = ::poll(fds, 2, timeout);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Err{CompositorError::from_errno(errno)};
        }
        if (n == 0) {
            continue;
        }
        if (fds[1].revents != 0) {
            return Err{cancelled()};
        }
        // Readiness, an error or a hang-up: the next call on the socket tells which.
        return Unit{};
    }
}

}  // namespace tessaly::compositor::detail
