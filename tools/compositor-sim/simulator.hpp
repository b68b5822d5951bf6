#pragma once
// A stand-in for the Hyprland compositor's control socket.
//
// Serves /tmp/hypr/<signature>/.socket.sock (or, for today's releases,
// <runtime dir>/hypr/<signature>/.socket.sock) the way the compositor does:
// one request per connection; it reads the request, writes the whole reply
// and closes. "j/clients" answers the configured window list and
// "j/activeworkspace" the configured workspace; "j/dispatch focuswindow
// pid:N" (or "address:0x..."), "closewindow" with the same selectors and
// "movetoworkspace WORKSPACE,SELECTOR" answer "ok" when a listed window has
// that pid (or address) and a refusal text otherwise; any other request
// answers "unknown request". Windows stay listed: a test that closes or moves
// one sets the list that follows. A compositor configured in Lua answers dispatches
// as one does (see ConfigLanguage). Scripted faults and reply shapes let tests
// provoke what a real compositor rarely does.
//
// Thread-safe: every member may be called from any thread while the simulator
// serves. Like the compositor, one thread serves every connection from one
// event loop, so a connection that pauses, floods or hangs never holds up
// another; stop() (and the destructor) closes every connection, ends the loop
// and removes the instance directory, so a client that hangs cannot keep it
// alive.
//
//   tessaly::sim::Simulator sim;                 // fresh unique signature
//   sim.set_behaviour({.clients_json = tessaly::sim::generate_clients_json(30, 1)});
//   if (auto started = sim.start(); !started) { ... started.error() ... }
//   setenv("HYPRLAND_INSTANCE_SIGNATURE", sim.signature().c_str(), 1);
//   ... sim.requests() ...                        // what was sent, in order
//
// With `event_socket`, it also serves the event socket beside the control
// socket (".socket2.sock"), as every release does; change_windows() then
// tells its clients what changed, as the compositor does when windows open,
// close, move or change their titles.
//
// A current release: SimulatorOptions{{}, {}, behaviour, runtime_dir} with
// generate_clients_json(n, seed, Schema::Current), and XDG_RUNTIME_DIR set
// to runtime_dir for the client.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
    // Reads the request, then writes its reply over and over without end
    // (pieces and pauses as configured) until the client goes away.
    Flood,
};

// How the compositor reads the text after "dispatch ".
enum class ConfigLanguage {
    // The classic dispatcher syntax: "focuswindow pid:N".
    Classic,
    // A Lua configuration: the text is evaluated as `return hl.dispatch(<text>)`,
    // so a classic text is a Lua error (the error line, a blank line and the
    // compositor's note about the shorthand), and the focus is
    // `hl.dsp.focus({ window = "pid:N" })` or the same with "address:0x...",
    // answered "ok" for a listed window and "hl.focus: window not found" otherwise;
    // `hl.dsp.window.close({ window = ... })` and
    // `hl.dsp.window.move({ workspace = "2", window = ... })` likewise.
    Lua,
};

// The shape in which a generated window list is written.
enum class Schema {
    // Releases up to v0.39: boolean "fullscreen" with "fullscreenMode".
    Classic,
    // Today's releases: integer "fullscreen", "fullscreenClient" and the keys
    // added since, in the order those releases write them.
    Current,
};

// Which windows a generated list holds.
enum class WindowKinds {
    // A desktop's programs, as described at generate_clients_json.
    Common,
    // Also, from place 5 on (as far as the list reaches), the windows of real
    // sessions that a strict reader trips on: an X11 window titled in
    // ISO-8859-1 ("caf\xe9", class "xterm"), two windows of one terminal
    // process both "foot: ~", a window with pid -1 ("steam: Friends List"),
    // one on a named workspace written without "id" ("mail"), one with only
    // the keys a switcher reads ("imv"), one placed at x 40000 ("gimp"), and
    // one on the special workspace "special:term" ("kitty: scratchpad").
    RealSession,
    // The Common windows, every one of them owned by one process (pid 4000),
    // as a terminal server or a browser owns thousands in a long session.
    OneProcess,
    // As OneProcess, and every window is also "foot: ~": one terminal
    // server's shells, all in the home directory.
    OneProcessOneText,
};

struct Behaviour {
    // The reply to "j/clients", byte for byte; also decides which pids and
    // addresses a focus answers "ok" for.
    std::string clients_json = "[]";
    // The reply to "j/activeworkspace": the workspace the user is on.
    std::string active_workspace_json =
        R"({"id":1,"name":"1","monitor":"Virtual-1","monitorID":0,"windows":1,)"
        R"("hasfullscreen":false,"lastwindow":"0x0","lastwindowtitle":"","ispersistent":false})";
    // When set, every request is answered with exactly these bytes (which need
    // not be UTF-8 or JSON).
    std::optional<std::string> raw_reply;
    Fault fault = Fault::None;
    // When not empty, `fault` applies only to requests that begin with these
    // bytes (say "j/dispatch "); others are answered as usual. CloseOnAccept
    // comes before any request is read and applies to every connection.
    std::string fault_only_for;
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
    ConfigLanguage config_language = ConfigLanguage::Classic;
    // The note that a Lua configuration puts after a classic text's syntax
    // error; none: the words of today's release. A release may reword it.
    std::optional<std::string> lua_note;
};

struct SimulatorOptions {
    // Spelled out so callers may name only the leading options.
    SimulatorOptions(std::string signature_ = {}, std::string log_path_ = {},
                     Behaviour behaviour_ = {}, std::string runtime_dir_ = {})
        : signature(std::move(signature_)),
          log_path(std::move(log_path_)),
          behaviour(std::move(behaviour_)),
          runtime_dir(std::move(runtime_dir_)) {}

    // Empty: a fresh unique signature.
    std::string signature;
    // When set, every request is appended to this file as one line (backslash,
    // newline and carriage return escaped as \\, \n and \r).
    std::string log_path;
    Behaviour behaviour;
    // Empty: serve under /tmp/hypr/ as releases up to v0.39 do; a /tmp/hypr
    // the simulator makes is open to every user, as /tmp is (mode 1777).
    // Otherwise the XDG_RUNTIME_DIR to serve under as today's releases do:
    // the directory must exist; its "hypr" folder is made private to the user
    // when missing. Either "hypr" folder is removed again at stop() when the
    // simulator made it and nothing else is left in it.
    std::string runtime_dir;
    // Serve the event socket too (an old compositor's picture without it).
    bool event_socket = false;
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
    // "/tmp/hypr/<signature>", or "<runtime dir>/hypr/<signature>"
    std::string directory() const;
    // directory() + "/.socket.sock"
    std::string socket_path() const;

    // Applies to connections accepted from now on.
    void set_behaviour(Behaviour behaviour);

    // The window list becomes `clients_json` (the rest of the behaviour
    // stays), then each window that opened, closed, moved to another
    // workspace or changed its title is told on the event socket, as the
    // compositor tells it (window_events.hpp). Returns the events sent.
    std::vector<std::string> change_windows(std::string clients_json);
    // Sends one event line ("openwindow>>...") to every event socket client.
    void emit_event(std::string_view line);
    // The clients connected to the event socket now.
    std::size_t event_listeners() const;
    // directory() + "/.socket2.sock"
    std::string event_socket_path() const;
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

// `n` realistic windows as the compositor prints them in `schema`'s shape and
// key order: `[{` ... `},{` ... `}]` with members indented by four spaces,
// keys the reader does not need included, mixed classes and titles with
// non-ASCII text, control characters escaped as \u00XX, "swallowing" always a
// string ("0x0" for none), "grouped" `[]` or `["0x...", "0x..."]`. Addresses
// are unique. Some processes own several windows, as browsers and terminal
// servers do: windows 0, 2 and 4 belong to one browser process (class
// "firefox", three different titles), windows 1 and 3 to one terminal server
// (class "foot"); every other window has a pid of its own. One in ten sits on
// a special workspace ("special:magic"; in the current schema every other one
// on "special:term"). In the current schema a window with neither class nor
// title sits on no workspace (id -1, name "") and has pid -1, as such
// surfaces do there, and "focusHistoryID" orders the windows as a session's
// focus changes do (0 the focused one). `kinds` may add the windows of
// WindowKinds::RealSession. Same arguments, same bytes.
std::string generate_clients_json(std::size_t n, std::uint64_t seed,
                                  Schema schema = Schema::Classic,
                                  WindowKinds kinds = WindowKinds::Common);

// The pid of each window that generate_clients_json(n, seed, schema, kinds)
// lists, in order (the shared processes' pids repeat).
std::vector<std::int32_t> generated_pids(std::size_t n, std::uint64_t seed,
                                         Schema schema = Schema::Classic,
                                         WindowKinds kinds = WindowKinds::Common);

// `reply` followed by whitespace up to exactly `blocks` x 8192 bytes; none
// when `reply` is already longer.
std::optional<std::string> pad_to_blocks(std::string reply, std::size_t blocks);

}  // namespace tessaly::sim
