#include "compositor-sim/simulator.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <simdjson.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace tessaly::sim {

namespace {

constexpr std::string_view CLIENTS_REQUEST = "j/clients";
constexpr std::string_view FOCUS_PREFIX = "j/dispatch focuswindow ";
constexpr std::string_view REFUSAL = "No such window found";
constexpr std::string_view UNKNOWN = "unknown request";

// What one connection serves by: the behaviour plus what is derived from it,
// shared so a large window list is not copied per connection.
struct Script {
    Behaviour behaviour;
    std::set<std::int64_t> pids;
};

std::set<std::int64_t> listed_pids(const std::string& clients_json) {
    std::set<std::int64_t> pids;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(clients_json).get(root) != simdjson::SUCCESS) {
        return pids;
    }
    simdjson::dom::array windows;
    if (root.get_array().get(windows) != simdjson::SUCCESS) {
        return pids;
    }
    for (simdjson::dom::element w : windows) {
        std::int64_t pid = 0;
        if (w.is_object()) {
            if (w["pid"].get_int64().get(pid) == simdjson::SUCCESS) {
                pids.insert(pid);
            }
        } else if (w.is_array()) {
            // The array form lists the pid as its 13th value.
            if (w.at(12).get_int64().get(pid) == simdjson::SUCCESS) {
                pids.insert(pid);
            }
        }
    }
    return pids;
}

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

bool parse_pid(std::string_view digits, std::int64_t& pid) {
    if (digits.empty() || digits.size() > 10) {
        return false;
    }
    std::int64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    pid = v;
    return true;
}

}  // namespace

struct Simulator::Impl {
    SimulatorOptions options;
    std::string signature;
    std::string dir;
    std::string path;

    mutable std::mutex mutex;
    std::shared_ptr<const Script> script;
    std::vector<std::string> requests;
    std::size_t connections = 0;
    std::FILE* log = nullptr;

    int listen_fd = -1;
    // Readable once stop() begins; every wait of every thread also watches it.
    int stop_fd = -1;
    bool started = false;
    bool created_dir = false;
    std::thread acceptor;

    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::list<Worker> workers;  // only touched by the acceptor, then by stop()

    explicit Impl(SimulatorOptions o) : options(std::move(o)) {
        signature = options.signature.empty() ? fresh_signature() : options.signature;
        dir = "/tmp/hypr/" + signature;
        path = dir + "/.socket.sock";
        install(options.behaviour);
    }

    void install(Behaviour b) {
        auto s = std::make_shared<Script>();
        s->pids = listed_pids(b.clients_json);
        s->behaviour = std::move(b);
        std::lock_guard lock(mutex);
        script = std::move(s);
    }

    // Waits for `events` on `fd` (or only for stop when fd < 0), at most
    // `timeout_ms` (-1: no limit). False when stopping or on error.
    bool wait(int fd, short events, int timeout_ms, bool* timed_out = nullptr) const {
        pollfd fds[2] = {{stop_fd, POLLIN, 0}, {fd, events, 0}};
        for (;;) {
            const int n = ::poll(fds, fd >= 0 ? 2 : 1, timeout_ms);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 || (fds[0].revents & POLLIN)) {
                return false;
            }
            if (n == 0) {
                if (timed_out) {
                    *timed_out = true;
                }
                return fd < 0;
            }
            return true;
        }
    }

    bool pause(std::chrono::milliseconds ms) const {
        if (ms.count() <= 0) {
            return true;
        }
        bool timed_out = false;
        wait(-1, 0, static_cast<int>(ms.count()), &timed_out);
        return timed_out;
    }

    void record(std::string request) {
        std::lock_guard lock(mutex);
        if (log) {
            const std::string line = escape_line(request) + "\n";
            std::fwrite(line.data(), 1, line.size(), log);
            std::fflush(log);
        }
        requests.push_back(std::move(request));
    }

    bool read_request(int fd, std::string& request) const {
        char buf[65536];
        // Wait for the first bytes, then take whatever else is already there:
        // the client writes its request at once and sends no terminator.
        if (!wait(fd, POLLIN, -1)) {
            return false;
        }
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                request.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return true;
        }
    }

    bool write_all(int fd, std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!wait(fd, POLLOUT, -1)) {
                    return false;
                }
                continue;
            }
            return false;
        }
        return true;
    }

    std::string_view answer(const Script& s, std::string_view request) const {
        if (s.behaviour.raw_reply) {
            return *s.behaviour.raw_reply;
        }
        if (request == CLIENTS_REQUEST) {
            return s.behaviour.clients_json;
        }
        if (request.substr(0, FOCUS_PREFIX.size()) == FOCUS_PREFIX) {
            std::int64_t pid = 0;
            const std::string_view selector = request.substr(FOCUS_PREFIX.size());
            if (selector.substr(0, 4) == "pid:" && parse_pid(selector.substr(4), pid) &&
                s.pids.count(pid)) {
                return "ok";
            }
            return REFUSAL;
        }
        return UNKNOWN;
    }

    void send_reply(int fd, const Behaviour& b, std::string_view reply) const {
        std::mt19937_64 rng(b.seed);
        bool first = true;
        std::size_t planned = 0;
        while (!reply.empty() || first) {
            if (!first && !pause(b.chunk_pause)) {
                return;
            }
            first = false;
            std::size_t piece = reply.size();
            if (planned < b.first_chunks.size()) {
                piece = b.first_chunks[planned++];
            } else if (b.random_chunks) {
                const std::size_t most = b.chunk_bytes ? b.chunk_bytes : 16384;
                piece = 1 + static_cast<std::size_t>(rng() % most);
            } else if (b.chunk_bytes) {
                piece = b.chunk_bytes;
            }
            piece = std::min(piece, reply.size());
            if (!write_all(fd, reply.substr(0, piece))) {
                return;
            }
            reply.remove_prefix(piece);
        }
    }

    void serve(int fd) {
        std::shared_ptr<const Script> s;
        {
            std::lock_guard lock(mutex);
            s = script;
        }
        const Behaviour& b = s->behaviour;
        if (b.fault == Fault::CloseOnAccept) {
            ::close(fd);
            return;
        }
        std::string request;
        if (!read_request(fd, request)) {
            ::close(fd);
            return;
        }
        record(request);
        if (b.fault == Fault::CloseWithoutReply) {
            ::close(fd);
            return;
        }
        if (b.fault == Fault::NeverAnswer) {
            // Hold the connection until the client gives up or we stop.
            char buf[4096];
            while (wait(fd, POLLIN, -1)) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                    break;
                }
            }
            ::close(fd);
            return;
        }
        if (pause(b.latency)) {
            send_reply(fd, b, answer(*s, request));
        }
        ::close(fd);
    }

    void reap(bool all) {
        for (auto it = workers.begin(); it != workers.end();) {
            if (all || it->done.load()) {
                if (it->thread.joinable()) {
                    it->thread.join();
                }
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
    }

    void accept_loop() {
        for (;;) {
            if (!wait(listen_fd, POLLIN, -1)) {
                return;
            }
            const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                continue;
            }
            {
                std::lock_guard lock(mutex);
                ++connections;
            }
            reap(false);
            Worker& w = workers.emplace_back();
            try {
                w.thread = std::thread([this, fd, &w] {
                    serve(fd);
                    w.done.store(true);
                });
            } catch (...) {
                ::close(fd);
                workers.pop_back();
            }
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
    if (m.started) {
        return Unit{};
    }
    auto failure = [&](std::string what) -> Result<Unit, std::string> {
        const int err = errno;
        if (m.listen_fd >= 0) {
            ::close(m.listen_fd);
            m.listen_fd = -1;
        }
        if (m.created_dir) {
            ::rmdir(m.dir.c_str());
            m.created_dir = false;
        }
        return Err{what + ": " + std::strerror(err)};
    };
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (m.path.size() >= sizeof addr.sun_path) {
        return Err{"socket path " + m.path + " is longer than 107 bytes"};
    }
    if (::mkdir("/tmp/hypr", 0755) != 0 && errno != EEXIST) {
        return failure("cannot create /tmp/hypr");
    }
    if (::mkdir(m.dir.c_str(), 0700) == 0) {
        m.created_dir = true;
    } else if (errno != EEXIST) {
        return failure("cannot create " + m.dir);
    }
    std::memcpy(addr.sun_path, m.path.data(), m.path.size());
    m.listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m.listen_fd < 0) {
        return failure("cannot create a socket");
    }
    if (::bind(m.listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        return failure("cannot bind " + m.path + " (is another compositor using this signature?)");
    }
    // Fast typing in the stress tests opens thousands of connections at once;
    // a deep queue keeps them waiting for the acceptor rather than refused.
    if (::listen(m.listen_fd, SOMAXCONN) != 0) {
        ::unlink(m.path.c_str());
        return failure("cannot listen on " + m.path);
    }
    m.stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m.stop_fd < 0) {
        ::unlink(m.path.c_str());
        return failure("cannot create an eventfd");
    }
    if (!m.options.log_path.empty()) {
        m.log = std::fopen(m.options.log_path.c_str(), "ae");
        if (!m.log) {
            ::close(m.stop_fd);
            m.stop_fd = -1;
            ::unlink(m.path.c_str());
            return failure("cannot open " + m.options.log_path);
        }
    }
    m.acceptor = std::thread([&m] { m.accept_loop(); });
    m.started = true;
    return Unit{};
}

void Simulator::stop() {
    Impl& m = *impl_;
    if (!m.started) {
        return;
    }
    m.started = false;
    const std::uint64_t one = 1;
    (void)!::write(m.stop_fd, &one, sizeof one);
    m.acceptor.join();
    m.reap(true);
    ::close(m.listen_fd);
    m.listen_fd = -1;
    ::close(m.stop_fd);
    m.stop_fd = -1;
    ::unlink(m.path.c_str());
    if (m.created_dir) {
        ::rmdir(m.dir.c_str());
        m.created_dir = false;
    }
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

std::string fresh_signature() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    char buf[96];
    std::snprintf(buf, sizeof buf, "tessaly_sim_%d_%u_%08x%08x", static_cast<int>(::getpid()),
                  counter.fetch_add(1), rd(), rd());
    return buf;
}

std::optional<std::string> pad_to_blocks(std::string reply, std::size_t blocks) {
    const std::size_t want = blocks * 8192;
    if (reply.size() > want) {
        return std::nullopt;
    }
    if (reply.size() < want) {
        reply.append(want - reply.size() - 1, ' ');
        reply += '\n';
    }
    return reply;
}

}  // namespace tessaly::sim
