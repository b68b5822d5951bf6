/*
 * Runs connections on one thread by waiting on epoll, handing each event or due timer to its
 * connection, and letting apply turn the returned step into epoll interest, a timer or a close.
 * Connections are found by key, in both the epoll data and the timer set, so a stale key is a
 * failed lookup and not a dangling pointer. The served map owns the connections, and its timed and
 * until fields must agree with the timer set. run returns on the stop descriptor or a failed wait,
 * after which the remaining connections are destroyed.
 */
#include "compositor-sim/event_loop.hpp"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <utility>

#include "compositor-sim/connection.hpp"

namespace tessaly::sim::detail {

namespace {

// Keys of the epoll set: the two fixed descriptors, then one per connection
// (never reused, so a late event for a closed connection finds nothing).
constexpr std::uint64_t STOP_KEY = 0;
constexpr std::uint64_t LISTEN_KEY = 1;
constexpr std::uint64_t FIRST_CONNECTION_KEY = 2;
// Out of descriptors, the loop stops accepting for a moment rather than spin
// on a listening socket that stays readable.
constexpr auto ACCEPT_BACKOFF = std::chrono::milliseconds(20);

// events is the mask last given to epoll and lets apply skip needless calls. timed and until
// mirror this connection's entry in the timer set, which cannot be found for removal without them.
struct Served {
    std::unique_ptr<Connection> connection;
    std::uint32_t events = 0;
    bool registered = false;
    bool timed = false;
    Clock::time_point until{};
};

}  // namespace

struct EventLoop::State {
    int listen_fd;
    int stop_fd;
    LoopOwner& owner;
    int epoll_fd = -1;
    std::uint64_t next_key = FIRST_CONNECTION_KEY;
    std::map<std::uint64_t, Served> served;
    // Ordered by time, so begin() is the next one due; the key keeps two connections with the same
    // moment apart.
    std::set<std::pair<Clock::time_point, std::uint64_t>> timers;
    bool accepting = true;
    Clock::time_point accept_again{};
    std::function<void(std::string)> record;

    State(int l, int s, LoopOwner& o) : listen_fd(l), stop_fd(s), owner(o) {
        // The callback captures this, so a State must not be moved; EventLoop keeps it on the
        // heap.
        record = [this](std::string request) { owner.record(std::move(request)); };
        epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
        if (epoll_fd >= 0 &&
            !(watch(stop_fd, STOP_KEY, EPOLLIN) && watch(listen_fd, LISTEN_KEY, EPOLLIN))) {
            ::close(epoll_fd);
            // Makes ready() answer false and keeps the destructor from closing the descriptor
            // twice.
            epoll_fd = -1;
        }
    }

    ~State() {
        if (epoll_fd >= 0) {
            ::close(epoll_fd);
        }
    }

    bool watch(int fd, std::uint64_t key, std::uint32_t events) {
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = key;
        return ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev) == 0;
    }

    // Puts a connection's next step into effect: its epoll interest and timer.
    void apply(std::uint64_t key, Served& s, Next next) {
        // The old timer goes first, while s still holds the time it was filed under; both the
        // close and the new wait below would lose that.
        if (s.timed) {
            timers.erase({s.until, key});
            s.timed = false;
        }
        const int fd = s.connection->fd();
        if (next.kind == Next::Kind::Close) {
            // Closing the descriptor also takes it out of the epoll set.
            served.erase(key);
            // The erase destroyed s, so nothing may touch it from here on.
            return;
        }
        std::uint32_t events = 0;
        if (next.kind == Next::Kind::Read) {
            events = EPOLLIN;
        } else if (next.kind == Next::Kind::Write) {
            events = EPOLLOUT;
        } else {
            // The mask stays 0 during a wait. epoll still reports hang-ups and errors then, which
            // lets a connection end before its timer is due.
            s.timed = true;
            s.until = next.until;
            timers.emplace(s.until, key);
        }
        if (!s.registered || events != s.events) {
            epoll_event ev{};
            ev.events = events;
            ev.data.u64 = key;
            const int op = s.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
            if (::epoll_ctl(epoll_fd, op, fd, &ev) != 0) {
                served.erase(key);
                return;
            }
            s.registered = true;
            s.events = events;
        }
    }

    void accept_all() {
        for (;;) {
            const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                // Neither error concerns the listening socket, so the next client is tried. When
                // the queue is empty, EAGAIN falls through to the return.
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    pause_accepting();
                }
                return;
            }
            const std::uint64_t key = next_key++;
            Served& s = served[key];
            // The script is asked for per connection, so each client keeps the one that was
            // current when it was accepted.
            s.connection = std::make_unique<Connection>(fd, owner.accepted());
            apply(key, s, s.connection->start());
        }
    }

    void pause_accepting() {
        epoll_event ev{};
        // A mask of 0 silences the listening socket while it stays in the set. accepting changes
        // only if epoll took the new mask, so the flag matches what is really watched.
        ev.data.u64 = LISTEN_KEY;
        if (::epoll_ctl(epoll_fd, EPOLL_CTL_MOD, listen_fd, &ev) == 0) {
            accepting = false;
            accept_again = Clock::now() + ACCEPT_BACKOFF;
        }
    }

    void resume_accepting() {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = LISTEN_KEY;
        if (::epoll_ctl(epoll_fd, EPOLL_CTL_MOD, listen_fd, &ev) == 0) {
            accepting = true;
        }
    }

    // Milliseconds until the earliest timer, rounded up; -1 when none.
    int timeout_ms() const {
        Clock::time_point earliest = Clock::time_point::max();
        if (!timers.empty()) {
            earliest = timers.begin()->first;
        }
        if (!accepting && accept_again < earliest) {
            earliest = accept_again;
        }
        if (earliest == Clock::time_point::max()) {
            return -1;
        }
        const auto left = earliest - Clock::now();
        if (left <= Clock::duration::zero()) {
            return 0;
        }
        // Rounding down would turn the last 0.3 ms into a timeout of 0, and the loop would spin
        // until the timer was due.
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }

    void fire_timers() {
        // The time is read once, so a pause that a connection starts during this pass ends after
        // now and waits for the next pass.
        const Clock::time_point now = Clock::now();
        if (!accepting && accept_again <= now) {
            resume_accepting();
        }
        while (!timers.empty() && timers.begin()->first <= now) {
            const std::uint64_t key = timers.begin()->second;
            auto it = served.find(key);
            // apply can file a timer and then drop the connection when epoll_ctl fails, which
            // leaves an entry without an owner.
            if (it == served.end()) {
                timers.erase(timers.begin());
                continue;
            }
            // apply removes the timer at begin() before acting on the next step, and that is what
            // moves this loop forward.
            apply(key, it->second, it->second.connection->on_timer());
        }
    }

    void run() {
        epoll_event events[64];
        for (;;) {
            const int n = ::epoll_wait(epoll_fd, events, 64, timeout_ms());
            // An interrupted wait leaves n at -1, so the event loop below is skipped and due
            // timers still fire.
            if (n < 0 && errno != EINTR) {
                return;
            }
            for (int i = 0; i < n; ++i) {
                const std::uint64_t key = events[i].data.u64;
                if (key == STOP_KEY) {
                    return;
                }
                if (key == LISTEN_KEY) {
                    accept_all();
                    continue;
                }
                auto it = served.find(key);
                if (it != served.end()) {
                    apply(key, it->second, it->second.connection->on_ready(record));
                }
            }
            // Timers come after events: a connection that an event has just closed or moved on has
            // already lost its old timer.
            fire_timers();
        }
    }
};

EventLoop::EventLoop(int listen_fd, int stop_fd, LoopOwner& owner)
    : state_(std::make_unique<State>(listen_fd, stop_fd, owner)) {}

EventLoop::~EventLoop() = default;

// To be checked before run(): without an epoll set the first wait fails and run() returns at once,
// serving nobody.
bool EventLoop::ready() const noexcept {
    return state_->epoll_fd >= 0;
}

void EventLoop::run() {
    state_->run();
    // Closing every connection releases clients that wait on a hung one.
    state_->served.clear();
    state_->timers.clear();
}

}  // namespace tessaly::sim::detail
