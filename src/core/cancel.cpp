#include "core/cancel.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

namespace tessaly {

namespace {

void wake(int fd) noexcept {
    const eventfd_t one = 1;
    // The counter only has to be non-zero; a full counter is readable as well.
    (void)::eventfd_write(fd, one);
}

}  // namespace

CancelSignal::~CancelSignal() {
    const int fd = wake_fd_.load(std::memory_order_relaxed);
    if (fd >= 0) {
        ::close(fd);
    }
}

// raise() and wake_descriptor() each store their own flag and then read the
// other's (sequentially consistent), so at least one of them sees both and
// the descriptor is woken whichever comes first.
void CancelSignal::raise() noexcept {
    raised_.store(true);
    const int fd = wake_fd_.load();
    if (fd >= 0 && made_in_.is_here()) {
        wake(fd);
    }
}

bool CancelSignal::raised() const noexcept {
    return raised_.load(std::memory_order_acquire);
}

int CancelSignal::wake_descriptor() const noexcept {
    if (!made_in_.is_here()) {
        return -1;
    }
    int fd = wake_fd_.load();
    if (fd >= 0) {
        return fd;
    }
    const int made = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (made < 0) {
        return -1;
    }
    int expected = -1;
    if (!wake_fd_.compare_exchange_strong(expected, made)) {
        ::close(made);
        return expected;
    }
    if (raised_.load()) {
        wake(made);
    }
    return made;
}

}  // namespace tessaly
