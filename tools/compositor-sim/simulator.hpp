#pragma once
// A stand-in for the Hyprland compositor's control socket.
//
// Serves /tmp/hypr/<signature>/.socket.sock the way the compositor does: one
// request per connection; it reads the request, writes the whole reply and
// closes. "j/clients" answers the configured window list; "j/dispatch
// focuswindow pid:N" answers "ok" when a listed window has pid N and a refusal
// text otherwise; any other request answers "unknown request". Scripted faults
// and reply shapes let tests provoke what a real compositor rarely does.
//
// Thread-safe: every member may be called from any thread while the simulator
// serves. Each connection is served on its own thread; stop() (and the
// destructor) wakes every waiting connection, joins all threads and removes
// the instance directory, so a client that hangs cannot keep it alive.
//
//   tessaly::sim::Simulator sim;                 // fresh unique signature
//   sim.set_behaviour({.clients_json = tessaly::sim::generate_clients_json(30, 1)});
//   if (auto started = sim.start(); !started) { ... started.error() ... }
//   setenv("HYPRLAND_INSTANCE_SIGNATURE", sim.signature().c_str(), 1);
//   ... sim.requests() ...                        // what was sent, in order

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tessaly::sim {

enum class Fault {
    None,
    // Reads the request, then neither answers nor closes until the client
    // goes away or the simulator stops.
    NeverAnswer,
    // Reads the request and closes without writing anything.
    CloseWithoutReply,
    // Closes each connection as soon as it is accepted, before reading.
    CloseOnAccept,
};

struct Behaviour {
    // The reply to "j/clients", byte for byte; also decides which pids "ok" a focus.
    std::string clients_json = "[]";
    // When set, every request is answered with exactly these bytes (which need
    // not be UTF-8 or JSON).
    std::optional<std::string> raw_reply;
    Fault fault = Fault::None;
    // Reply shape: first these pieces, then the rest in pieces of `chunk_bytes`
    // (0: the rest in one piece), with `chunk_pause` between pieces.
    std::vector<std::size_t> first_chunks;
    std::size_t chunk_bytes = 0;
    // Pieces of random size in [1, chunk_bytes] (or [1, 16384] when chunk_bytes is 0).
    bool random_chunks = false;
    std::chrono::milliseconds chunk_pause{0};
    // Delay between reading a request and starting the reply.
    std::chrono::milliseconds latency{0};
    std::uint64_t seed = 1;
};

struct SimulatorOptions {
    // Empty: a fresh unique signature.
    std::string signature;
    // When set, every request is appended to this file as one line (backslash,
    // newline and carriage return escaped as \\, \n and \r).
    std::string log_path;
    Behaviour behaviour;
};

class Simulator {
  public:
    explicit Simulator(SimulatorOptions options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Creates the instance directory and socket and starts serving. Fails
    // with a readable reason (path too long, directory in use, ...).
    Result<Unit, std::string> start();
    // Stops serving, releases every connection, removes the directory. Idempotent.
    void stop();

    const std::string& signature() const noexcept;
    // "/tmp/hypr/<signature>"
    std::string directory() const;
    // "/tmp/hypr/<signature>/.socket.sock"
    std::string socket_path() const;

    // Applies to connections accepted from now on.
    void set_behaviour(Behaviour behaviour);
    Behaviour behaviour() const;

    // Every request read so far, in arrival order.
    std::vector<std::string> requests() const;
    void clear_requests();
    // Connections accepted so far (including those that sent nothing).
    std::size_t connection_count() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A fresh signature, unique across processes and calls.
std::string fresh_signature();

// `n` realistic windows as the compositor prints them (4-space indentation,
// keys the reader does not need included, mixed classes and titles with
// non-ASCII text and escapes, unique pids and addresses). Same n and seed,
// same bytes.
std::string generate_clients_json(std::size_t n, std::uint64_t seed);

// The pids that generate_clients_json(n, seed) lists, in order.
std::vector<std::int32_t> generated_pids(std::size_t n, std::uint64_t seed);

// `reply` followed by whitespace up to exactly `blocks` x 8192 bytes; none
// when `reply` is already longer.
std::optional<std::string> pad_to_blocks(std::string reply, std::size_t blocks);

}  // namespace tessaly::sim
