/*
 * Runs the simulated compositor behind the Simulator class. start() makes the directories, binds
 * the control socket and gives it to an event loop on a thread of its own, which reaches back
 * through accepted() and record(). What is answered lives in an immutable script: a change builds
 * a new one and swaps the pointer under the mutex, so a script already handed out stays as it was.
 * stop() wakes the loop, joins the thread and then takes everything down, in an order that lets
 * the directories be empty when they are removed.
 */
#include "compositor-sim/simulator.hpp"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "compositor-sim/answers.hpp"
#include "compositor-sim/event_loop.hpp"
#include "compositor-sim/event_socket.hpp"
#include "compositor-sim/window_events.hpp"
#include "compositor-sim/folders.hpp"

namespace tessaly::sim {

namespace {

// Keeps a request on one log line. Backslashes are doubled as well, so a real newline, written as
// \n, can be told from a request that held a backslash and an n, written as \\n.
std::string escape_line(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

struct Simulator::Impl final : detail::LoopOwner {
    // options.behaviour is just the starting point; the behaviour in force is the one inside
    // `script`.
    SimulatorOptions options;
    std::string signature;
    // The folder that holds instance directories ("/tmp/hypr" or
    // "<runtime dir>/hypr"), the instance directory and its socket.
    std::string base;
    std::string dir;
    std::string path;

    // Guards script, requests, connections and log, which the server thread and callers share. The
    // paths and the signature are set in the constructor and not changed afterwards, so they are
    // read without it.
    mutable std::mutex mutex;
    std::shared_ptr<const detail::Script> script;
    std::vector<std::string> requests;
    std::size_t connections = 0;
    std::FILE* log = nullptr;

    int listen_fd = -1;
    // Readable once stop() begins; the loop watches it.
    int stop_fd = -1;
    bool started = false;
    // These two record what this instance made itself, so that it does not remove a directory it
    // found already there.
    bool created_base = false;
    bool created_dir = false;
    std::unique_ptr<detail::EventLoop> loop;
    std::thread server;
    detail::EventSocket events;

    explicit Impl(SimulatorOptions o) : options(std::move(o)) {
        signature = options.signature.empty() ? fresh_signature() : options.signature;
        base = options.runtime_dir.empty() ? "/tmp/hypr" : options.runtime_dir + "/hypr";
        dir = base + "/" + signature;
        path = dir + "/.socket.sock";
        install(options.behaviour);
    }

    void install(Behaviour b) {
        // Built before the lock is taken, so the server thread does not wait while a long list is
        // prepared.
        auto s = detail::make_script(std::move(b));
        std::lock_guard lock(mutex);
        script = std::move(s);
    }

    // Counts the connection and picks its script under one lock. The shared pointer keeps that
    // script alive even if another is installed meanwhile.
    std::shared_ptr<const detail::Script> accepted() override {
        std::lock_guard lock(mutex);
        ++connections;
        return script;
    }

    void record(std::string request) override {
        std::lock_guard lock(mutex);
        if (log) {
            // The log gets the escaped text, while `requests` keeps the bytes as they came.
            const std::string line = escape_line(request) + "\n";
            std::fwrite(line.data(), 1, line.size(), log);
            // Flushed for each request, so the file can be followed while the simulator runs.
            std::fflush(log);
        }
        requests.push_back(std::move(request));
    }

    // rmdir takes only empty directories, so the socket files must be gone first, and the instance
    // directory goes before the one that holds it.
    void remove_directories() {
        if (created_dir) {
            ::rmdir(dir.c_str());
            created_dir = false;
        }
        if (created_base) {
            // Left in place when another instance still serves from it.
            ::rmdir(base.c_str());
            created_base = false;
        }
    }
};

Simulator::Simulator(SimulatorOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() {
    stop();
}

Result<Unit, std::string> Simulator::start() {
    Impl& m = *impl_;
    // Starting twice is harmless: the second call reports success and changes nothing.
    if (m.started) {
        return Unit{};
    }
    auto failure = [&](std::string what) -> Result<Unit, std::string> {
        // Saved first, because the closing and removing below can change errno before it is put
        // into words. The loop goes before the descriptors it was given.
        const int err = errno;
        m.events.stop();
        m.loop.reset();
        if (m.stop_fd >= 0) {
            ::close(m.stop_fd);
            m.stop_fd = -1;
        }
        if (m.listen_fd >= 0) {
            ::close(m.listen_fd);
            m.listen_fd = -1;
        }
        m.remove_directories();
        return Err{what + ": " + std::strerror(err)};
    };
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path holds 108 bytes on Linux and one is kept for the ending zero: a path of 107 bytes
    // fits, one of 108 is refused. Nothing has been made yet, so there is nothing to undo.
    if (m.path.size() >= sizeof addr.sun_path) {
        return Err{"socket path " + m.path + " is longer than 107 bytes"};
    }
    // /tmp/hypr is shared by every user's compositor, as /tmp is: a private
    // one made by whoever came first would shut every other user out. Today's
    // compositor keeps its runtime folder private to the user.
    const bool shared = m.options.runtime_dir.empty();
    const mode_t base_mode = shared ? 01777 : 0700;
    // Another simulator may remove the folder it made between our two steps;
    // then it is made again.
    for (int attempt = 0;; ++attempt) {
        if (const int made = detail::make_folder(m.base, base_mode); made < 0) {
            return failure("cannot create " + m.base);
        } else if (made > 0) {
            m.created_base = true;
        }
        if (::mkdir(m.dir.c_str(), 0700) == 0) {
            m.created_dir = true;
            break;
        }
        // An existing instance directory is used but not marked as made here, so it is left in
        // place at the end.
        if (errno == EEXIST) {
            break;
        }
        // Only a base folder that has vanished is worth another try, and the fourth attempt is the
        // last.
        if (errno != ENOENT || attempt == 3) {
            return failure("cannot create " + m.dir);
        }
    }
    std::memcpy(addr.sun_path, m.path.data(), m.path.size());
    m.listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m.listen_fd < 0) {
        return failure("cannot create a socket");
    }
    // A failed bind leaves the path alone, as the file there may be another server's socket. From
    // here on the file is this instance's own, and later failures unlink it before calling
    // failure(), which could not remove the directory otherwise.
    if (::bind(m.listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        return failure("cannot bind " + m.path + " (is another compositor using this signature?)");
    }
    // Fast typing in the stress tests opens thousands of connections at once;
    // a deep queue keeps them waiting for the loop rather than refused.
    if (::listen(m.listen_fd, SOMAXCONN) != 0) {
        ::unlink(m.path.c_str());
        return failure("cannot listen on " + m.path);
    }
    m.stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m.stop_fd < 0) {
        ::unlink(m.path.c_str());
        return failure("cannot create an eventfd");
    }
    m.loop = std::make_unique<detail::EventLoop>(m.listen_fd, m.stop_fd, m);
    if (!m.loop->ready()) {
        ::unlink(m.path.c_str());
        return failure("cannot create an epoll set");
    }
    if (!m.options.log_path.empty()) {
        m.log = std::fopen(m.options.log_path.c_str(), "ae");
        if (!m.log) {
            ::unlink(m.path.c_str());
            return failure("cannot open " + m.options.log_path);
        }
    }
    if (m.options.event_socket) {
        if (auto served = m.events.start(m.dir + "/.socket2.sock"); !served) {
            ::unlink(m.path.c_str());
            (void)failure({});  // its own words name the socket and the reason
            return Err{served.error()};
        }
    }
    // Started last, when what the loop uses is in place. The thread refers to Impl by reference,
    // which holds because Impl stays at one heap address and stop() joins the thread before Impl
    // is destroyed.
    m.server = std::thread([&m] { m.loop->run(); });
    m.started = true;
    return Unit{};
}

void Simulator::stop() {
    Impl& m = *impl_;
    // Does nothing unless start() succeeded, so the destructor can call it after an explicit
    // stop().
    if (!m.started) {
        return;
    }
    m.started = false;
    // An eventfd takes writes of exactly 8 bytes, hence the 64-bit value; any value above zero
    // makes it readable.
    const std::uint64_t one = 1;
    (void)!::write(m.stop_fd, &one, sizeof one);
    // The loop must have returned before it is destroyed and before its descriptors are closed, as
    // their numbers could be reused at once.
    m.server.join();
    m.loop.reset();
    m.events.stop();
    ::close(m.listen_fd);
    m.listen_fd = -1;
    ::close(m.stop_fd);
    m.stop_fd = -1;
    ::unlink(m.path.c_str());
    m.remove_directories();
    std::lock_guard lock(m.mutex);
    if (m.log) {
        std::fclose(m.log);
        m.log = nullptr;
    }
}

const std::string& Simulator::signature() const noexcept {
    return impl_->signature;
}
std::string Simulator::directory() const {
    return impl_->dir;
}
std::string Simulator::socket_path() const {
    return impl_->path;
}

void Simulator::set_behaviour(Behaviour behaviour) {
    impl_->install(std::move(behaviour));
}

Behaviour Simulator::behaviour() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->script->behaviour;
}

std::vector<std::string> Simulator::change_windows(std::string clients_json) {
    Behaviour b = behaviour();
    // Compared while the old list is still at hand, since the next line replaces it.
    std::vector<std::string> events = detail::window_events(b.clients_json, clients_json);
    b.clients_json = std::move(clients_json);
    // Installed before the events go out, so a client that asks for the list on hearing one gets
    // the new list.
    impl_->install(std::move(b));
    for (const std::string& event : events) {
        impl_->events.emit(event);
    }
    return events;
}

void Simulator::emit_event(std::string_view line) {
    impl_->events.emit(line);
}

std::size_t Simulator::event_listeners() const {
    return impl_->events.listeners();
}

std::string Simulator::event_socket_path() const {
    return impl_->dir + "/.socket2.sock";
}

std::vector<std::string> Simulator::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

void Simulator::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

std::size_t Simulator::connection_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

// The counter separates instances within one process; the pid and 64 random bits separate
// processes. The longest result is about 50 characters, so the buffer does not cut it.
std::string fresh_signature() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    char buf[96];
    std::snprintf(buf, sizeof buf, "tessaly_sim_%d_%u_%08x%08x", static_cast<int>(::getpid()),
                  counter.fetch_add(1), rd(), rd());
    return buf;
}

// Gives a reply of exactly blocks x 8192 bytes, or nothing when it is already longer. Trailing
// whitespace does not change what JSON means.
std::optional<std::string> pad_to_blocks(std::string reply, std::size_t blocks) {
    const std::size_t want = blocks * 8192;
    if (reply.size() > want) {
        return std::nullopt;
    }
    if (reply.size() < want) {
        // One byte is left for the newline: 8190 bytes get one space and the newline, 8191 just
        // the newline.
        reply.append(want - reply.size() - 1, ' ');
        reply += '\n';
    }
    return reply;
}

}  // namespace tessaly::sim
