#include "compositor-sim/connection.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace tessaly::sim::detail {

namespace {

// A flood of a short reply is written from a buffer of it repeated, so each
// write moves a useful amount.
constexpr std::size_t FLOOD_BUFFER_BYTES = 64 * 1024;
// How much one step may write before the loop serves the other connections.
constexpr std::size_t STEP_BYTES = 1024 * 1024;
// Random pieces when no piece size is given.
constexpr std::size_t RANDOM_PIECE_BYTES = 16384;

Next wait_for(std::chrono::milliseconds ms) {
    return {Next::Kind::Wait, Clock::now() + ms};
}

}  // namespace

Connection::Connection(int fd, std::shared_ptr<const Script> script)
    : fd_(fd), script_(std::move(script)), rng_(script_->behaviour.seed) {}

Connection::~Connection() {
    ::close(fd_);
}

Next Connection::start() {
    if (script_->behaviour.fault == Fault::CloseOnAccept) {
        return {Next::Kind::Close};
    }
    return {Next::Kind::Read};
}

Next Connection::on_ready(const std::function<void(std::string)>& record) {
    switch (stage_) {
        case Stage::Reading:
            return read_request(record);
        case Stage::Holding:
            return hold();
        case Stage::Writing:
            return write_pieces();
        case Stage::Delaying:
        case Stage::Pausing:
            // Only a hang-up or an error is reported while nothing is awaited.
            break;
    }
    return {Next::Kind::Close};
}

Next Connection::on_timer() {
    if (stage_ == Stage::Delaying) {
        return begin_reply();
    }
    if (stage_ == Stage::Pausing) {
        piece_left_ = next_piece();
        return write_pieces();
    }
    return {Next::Kind::Close};
}

Next Connection::read_request(const std::function<void(std::string)>& record) {
    // The client writes its request at once and sends no terminator: take
    // whatever has arrived by the time the first bytes are readable.
    std::string request;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            request.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    const Behaviour& b = script_->behaviour;
    source_ = answer(*script_, request, storage_);
    if (request.compare(0, b.fault_only_for.size(), b.fault_only_for) == 0) {
        fault_ = b.fault;
    }
    record(std::move(request));
    if (fault_ == Fault::CloseWithoutReply) {
        return {Next::Kind::Close};
    }
    if (fault_ == Fault::NeverAnswer) {
        stage_ = Stage::Holding;
        return {Next::Kind::Read};
    }
    if (b.latency.count() > 0) {
        stage_ = Stage::Delaying;
        return wait_for(b.latency);
    }
    return begin_reply();
}

Next Connection::hold() {
    // Held until the client gives up; what it sends meanwhile is dropped.
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return {Next::Kind::Read};
        }
        return {Next::Kind::Close};
    }
}

Next Connection::begin_reply() {
    if (fault_ == Fault::Flood) {
        endless_ = true;
        const std::string_view once = source_.empty() ? std::string_view(" ") : source_;
        if (once.size() < FLOOD_BUFFER_BYTES) {
            while (repeated_.size() < FLOOD_BUFFER_BYTES) {
                repeated_.append(once);
            }
            source_ = repeated_;
        } else {
            source_ = once;
        }
    }
    stage_ = Stage::Writing;
    piece_left_ = next_piece();
    return write_pieces();
}

bool Connection::finished() const noexcept {
    return !endless_ && offset_ == source_.size();
}

// The size of the next piece: the planned first pieces, then random or
// fixed-size ones, else the rest at once.
std::size_t Connection::next_piece() {
    const Behaviour& b = script_->behaviour;
    const std::size_t rest =
        endless_ ? std::numeric_limits<std::size_t>::max() : source_.size() - offset_;
    std::size_t piece = endless_ ? source_.size() : rest;
    if (planned_ < b.first_chunks.size()) {
        piece = b.first_chunks[planned_++];
    } else if (b.random_chunks) {
        const std::size_t most = b.chunk_bytes ? b.chunk_bytes : RANDOM_PIECE_BYTES;
        piece = 1 + static_cast<std::size_t>(rng_() % most);
    } else if (b.chunk_bytes) {
        piece = b.chunk_bytes;
    }
    return std::min(piece, rest);
}

Next Connection::write_pieces() {
    stage_ = Stage::Writing;
    std::size_t written = 0;
    for (;;) {
        while (piece_left_ > 0) {
            if (written >= STEP_BYTES) {
                return {Next::Kind::Write};
            }
            const std::size_t len = std::min(piece_left_, source_.size() - offset_);
            const ssize_t n =
                ::send(fd_, source_.data() + offset_, len, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return {Next::Kind::Write};
            }
            if (n <= 0) {
                return {Next::Kind::Close};
            }
            const auto sent = static_cast<std::size_t>(n);
            written += sent;
            offset_ += sent;
            piece_left_ -= sent;
            if (endless_ && offset_ == source_.size()) {
                offset_ = 0;
            }
        }
        if (finished()) {
            return {Next::Kind::Close};
        }
        const auto pause = script_->behaviour.chunk_pause;
        if (pause.count() > 0) {
            stage_ = Stage::Pausing;
            return wait_for(pause);
        }
        piece_left_ = next_piece();
    }
}

}  // namespace tessaly::sim::detail
