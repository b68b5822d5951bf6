// tessaly-sim: serves a Hyprland-like control socket until SIGINT or SIGTERM.

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <iterator>
#include <sstream>
#include <string>

#include "cli/report.hpp"
#include "compositor-sim/simulator.hpp"
#include "version.hpp"

namespace {

// The default of 10 windows and the limit of 1000000 are typed out here and set again in the code
// below, so a change to one has to be made in both.
constexpr const char* USAGE = R"(usage: tessaly-sim [options]

Serves /tmp/hypr/<signature>/.socket.sock like the Hyprland compositor: one
request per connection. "j/clients" answers the window list,
"j/activeworkspace" workspace 1; "j/dispatch focuswindow pid:N" (or
"address:0x..."), "closewindow" with the same and "movetoworkspace
WORKSPACE,pid:N" answer "ok" when a listed window has that pid (or address),
a refusal otherwise (the list stays as it is); anything else answers "unknown
request". Prints the line HYPRLAND_INSTANCE_SIGNATURE=<signature> to use (and
XDG_RUNTIME_DIR=<dir> with --runtime-dir), then serves until SIGINT or
SIGTERM and removes its directory. SIGHUP reads the --clients FILE again:
the connections accepted from then on are served the new list.

  --signature SIG        instance signature: one directory name, no '/', not
                         "." or ".." (default: a fresh unique one)
  --clients FILE         reply to j/clients with the bytes of FILE
  --events               also serve the event socket .socket2.sock beside the
                         control socket: on SIGHUP each window that opened,
                         closed, moved or changed its title is sent as the
                         compositor sends it (openwindow>>..., closewindow>>...)
  --generate N           reply to j/clients with N generated windows (default 10,
                         at most 1000000)
  --seed S               seed of --generate and --random-chunks (default 1)
  --log FILE             append every request to FILE, one line each
  --schema NAME          write generated windows as releases write them:
                         specified (up to v0.39, the default) or current
  --real-session         with --generate, also the windows of real sessions
                         that strict readers trip on (from the 6th window on):
                         an X11 title in ISO-8859-1, two windows of one
                         terminal both titled "~", a window with pid -1, a
                         named workspace without "id", a window with only the
                         keys a switcher reads, an "at" of 40000, a window on
                         "special:term"
  --one-process          with --generate, every window owned by one process
                         (pid 4000), as a terminal server's thousands are
  --one-text             with --one-process, every window also "foot: ~"
  --runtime-dir DIR      serve DIR/hypr/<signature>/.socket.sock, as releases
                         from v0.40 do
  --config-language L    classic (the default) or lua: dispatches are read as
                         a Lua configuration reads them (hl.dsp.focus(...),
                         hl.dsp.window.close(...), hl.dsp.window.move(...))
faults and reply shapes:
  --chunk N              write replies in pieces of N bytes
  --pause MS             pause MS milliseconds between pieces
  --random-chunks        pieces of random size (at most --chunk N, else 16384)
  --latency MS           wait MS milliseconds before each reply
  --never-answer         read the request, then never answer nor close
  --close-without-reply  read the request, then close without a reply
  --close-on-accept      close each connection before reading it
  --reply-file FILE      answer every request with the raw bytes of FILE
  --reply-blocks K       pad the j/clients reply with whitespace to exactly K x 8192 bytes
  --flood                write the reply over and over without end (pieces and
                         pauses as above) until the client closes
  --fault-only-for TEXT  apply the fault above only to requests that begin with
                         TEXT (for example "j/dispatch "); answer others as usual
  --help                 this text; every option also takes --name=value
  --version              print the version and exit

exit status: 0 after SIGINT or SIGTERM; 2 a usage error, an unreadable
file, or a socket that cannot be served.
)";

// Answers 0, or the errno that says why `path` cannot be read.
int read_file(const char* path, std::string& out) {
    // A failed open is not promised to set errno, so it is cleared first and EIO stands in when it
    // is still 0. Otherwise a stale value could be reported, or a failure could come back as 0,
    // which means success.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return errno != 0 ? errno : EIO;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? (errno != 0 ? errno : EIO) : 0;
}

// Takes a whole decimal number or answers false: null, empty text, "12x" and values too large for
// 64 bits are refused. `out` may be written even then, so callers must not use it after a false.
bool to_number(const char* text, unsigned long long& out) {
    if (!text || !*text) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(text, &end, 10);
    // strtoull accepts a minus sign and wraps the value, so "-1" would otherwise be read as
    // 18446744073709551615.
    return errno == 0 && *end == '\0' && text[0] != '-';
}

constexpr std::string_view TOOL = "tessaly-sim";

// About 10x the plugin's bound on a window list; more is a mistake, and
// would end in a failed allocation rather than a served socket.
constexpr unsigned long long MOST_GENERATED = 1000000;

// Gives back the exit status, so main can report a mistake and return in one statement.
int usage_error(const std::string& message) {
    return tessaly::cli::usage_error(TOOL, message);
}

// `error` is an errno value as read_file answers it. The result is an exit status for main;
// reload_clients ignores it, because a running simulator goes on serving.
int cannot_read(const std::string& path, int error) {
    tessaly::cli::complain(TOOL, "cannot read " + path + ": " + tessaly::cli::reason(error));
    return tessaly::cli::FAILED;
}

// The window list changed as a session's does between two requests: FILE
// read again, padded as at the start, and each window that changed told on
// the event socket when it is served. A file that cannot be read, or no
// longer fits the blocks, is said and the list served so far stays.
void reload_clients(tessaly::sim::Simulator& sim, const std::string& path,
                    unsigned long long blocks) {
    // Works on a copy, so both early returns leave what is being served untouched, even when the
    // copy has already been filled from the file.
    tessaly::sim::Behaviour b = sim.behaviour();
    if (const int error = read_file(path.c_str(), b.clients_json)) {
        (void)cannot_read(path, error);
        return;
    }
    if (blocks != 0) {
        // The file is read without padding each time, so the padding is made anew. With 2 blocks a
        // list of 10000 bytes becomes 16384 again; one of 17000 is refused.
        auto padded = tessaly::sim::pad_to_blocks(b.clients_json, blocks);
        if (!padded) {
            tessaly::cli::complain(TOOL, path + " is now longer than " + std::to_string(blocks) +
                                             " x 8192 bytes; the list stays as it was");
            return;
        }
        b.clients_json = std::move(*padded);
    }
    // Hands over the new list alone. The simulator still holds the old one, which it needs to work
    // out what changed.
    sim.change_windows(std::move(b.clients_json));
}

}  // namespace

// Options are collected first and checked against each other after the loop, so their order on the
// command line does not matter. Files are read and lists generated next, and the socket is opened
// last, so a usage error leaves nothing behind on disk.
int main(int argc, char** argv) {
    using namespace tessaly::sim;
    SimulatorOptions options;
    // An alias into `options`: what is set through it reaches the simulator when `options` is
    // moved there. It must not be used after that move.
    Behaviour& b = options.behaviour;
    std::string clients_file;
    std::string reply_file;
    unsigned long long generate = 10;
    unsigned long long blocks = 0;
    bool have_blocks = false;
    Schema schema = Schema::Classic;
    WindowKinds kinds = WindowKinds::Common;
    bool one_process = false;
    bool one_text = false;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // --name=value is --name value.
        std::optional<std::string> inline_value;
        // Splits at the first '=', so "--log=a=b" is the option "--log" with the value "a=b". The
        // value is copied out before the name is cut short.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            inline_value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        bool value_taken = false;
        // Fetches the option's value, from after the '=' or else from the next argument, which it
        // steps over by advancing i. Call it at most once per option, or a second argument is
        // swallowed. It takes whatever comes next, so "--log --events" logs to a file named
        // "--events"; with nothing left it answers null.
        auto value = [&]() -> const char* {
            value_taken = true;
            if (inline_value) {
                // The pointer lives as long as this pass of the loop, so options that keep their
                // value copy it into a string.
                return inline_value->c_str();
            }
            return i + 1 < argc ? argv[++i] : nullptr;
        };
        auto number = [&](unsigned long long& out) {
            const char* v = value();
            return to_number(v, out);
        };
        unsigned long long n = 0;
        if (arg == "--help" || arg == "-h") {
            // Returns at once: arguments after --help are not looked at, while a mistake before it
            // has already been reported.
            return tessaly::cli::print(TOOL, USAGE);
        } else if (arg == "--") {
            // "--" ends the options, and there are no positional arguments, so it is accepted just
            // as the last argument.
            if (i + 1 < argc) {
                return usage_error(std::string("unexpected argument '") + argv[i + 1] + "'");
            }
        } else if (arg == "--version") {
            return tessaly::cli::print(TOOL, std::string(TOOL) + " " + tessaly::VERSION + "\n");
        } else if (arg == "--signature") {
            const char* v = value();
            if (!v) {
                return usage_error("--signature needs a value");
            }
            // An empty value, as from "--signature=", is refused as well: the simulator takes an
            // empty signature as a request for a fresh one.
            const std::string_view sig = v;
            // The signature names one directory under hypr/: a '/' or a dot
            // name would serve (and later remove) a place outside it.
            if (sig.empty() || sig == "." || sig == ".." || sig.find('/') != sig.npos) {
                return usage_error("--signature must be one directory name (no '/', not '.' or "
                                   "'..'), got '" + std::string(sig) + "'");
            }
            options.signature = v;
        } else if (arg == "--clients") {
            const char* v = value();
            if (!v) {
                return usage_error("--clients needs a file");
            }
            clients_file = v;
        } else if (arg == "--events") {
            options.event_socket = true;
        } else if (arg == "--generate") {
            // 0 is allowed and gives the empty list "[]".
            if (!number(generate) || generate > MOST_GENERATED) {
                return usage_error("--generate needs a count from 0 to " +
                                   std::to_string(MOST_GENERATED));
            }
        } else if (arg == "--seed") {
            if (!number(n)) {
                return usage_error("--seed needs a number");
            }
            b.seed = n;
        } else if (arg == "--log") {
            const char* v = value();
            if (!v) {
                return usage_error("--log needs a file");
            }
            options.log_path = v;
        } else if (arg == "--schema") {
            const char* v = value();
            // A missing value becomes an empty name, so the check below refuses it with the same
            // message as a wrong one.
            const std::string name = v ? v : "";
            if (name != "specified" && name != "current") {
                return usage_error("--schema needs specified or current");
            }
            schema = name == "current" ? Schema::Current : Schema::Classic;
        } else if (arg == "--real-session") {
            // Whether this goes together with --one-process is decided after the loop, when both
            // are known.
            kinds = WindowKinds::RealSession;
        } else if (arg == "--one-process") {
            one_process = true;
        } else if (arg == "--one-text") {
            one_text = true;
        } else if (arg == "--runtime-dir") {
            const char* v = value();
            if (!v) {
                return usage_error("--runtime-dir needs a directory");
            }
            // Absolute, so the printed XDG_RUNTIME_DIR line works from anywhere.
            char* absolute = ::realpath(v, nullptr);
            if (!absolute) {
                // Copied before the message is put together, since building strings could change
                // errno.
                const std::string reason = std::strerror(errno);
                return usage_error(std::string("cannot use ") + v +
                                   " as runtime directory: " + reason);
            }
            options.runtime_dir = absolute;
            std::free(absolute);
        } else if (arg == "--config-language") {
            const char* v = value();
            const std::string name = v ? v : "";
            if (name != "classic" && name != "lua") {
                return usage_error("--config-language needs classic or lua");
            }
            b.config_language = name == "lua" ? ConfigLanguage::Lua : ConfigLanguage::Classic;
        } else if (arg == "--chunk") {
            // Zero is refused because pieces of no bytes would never finish a reply.
            if (!number(n) || n == 0) {
                return usage_error("--chunk needs a positive byte count");
            }
            b.chunk_bytes = n;
        } else if (arg == "--pause") {
            if (!number(n)) {
                return usage_error("--pause needs milliseconds");
            }
            b.chunk_pause = std::chrono::milliseconds(n);
        } else if (arg == "--random-chunks") {
            b.random_chunks = true;
        } else if (arg == "--latency") {
            if (!number(n)) {
                return usage_error("--latency needs milliseconds");
            }
            b.latency = std::chrono::milliseconds(n);
        } else if (arg == "--never-answer") {
            // The fault options share this one field, so the last one given wins: "--never-answer
            // --flood" floods.
            b.fault = Fault::NeverAnswer;
        } else if (arg == "--close-without-reply") {
            b.fault = Fault::CloseWithoutReply;
        } else if (arg == "--close-on-accept") {
            b.fault = Fault::CloseOnAccept;
        } else if (arg == "--flood") {
            b.fault = Fault::Flood;
        } else if (arg == "--fault-only-for") {
            const char* v = value();
            // An empty text begins every request and would narrow nothing, so it is refused.
            if (!v || !*v) {
                return usage_error("--fault-only-for needs the start of a request");
            }
            b.fault_only_for = v;
        } else if (arg == "--reply-file") {
            const char* v = value();
            if (!v) {
                return usage_error("--reply-file needs a file");
            }
            reply_file = v;
        } else if (arg == "--reply-blocks") {
            if (!number(blocks) || blocks == 0) {
                return usage_error("--reply-blocks needs a positive count");
            }
            have_blocks = true;
        } else {
            return usage_error((arg.starts_with("-") ? "unknown option '" : "unexpected argument '") +
                               arg + "'");
        }
        // An option without a value never calls value(), so "--events=yes" ends here instead of
        // having its "=yes" silently dropped.
        if (inline_value && !value_taken) {
            return usage_error(arg + " takes no value");
        }
    }

    if (one_text && !one_process) {
        return usage_error("--one-text needs --one-process");
    }
    if (one_process) {
        if (kinds == WindowKinds::RealSession) {
            return usage_error("--one-process and --real-session exclude each other");
        }
        kinds = one_text ? WindowKinds::OneProcessOneText : WindowKinds::OneProcess;
    }
    // A file takes the place of generated windows: --generate, --schema and the options for window
    // kinds then have no effect on the list.
    if (!clients_file.empty()) {
        if (const int error = read_file(clients_file.c_str(), b.clients_json)) {
            return cannot_read(clients_file, error);
        }
    } else {
        b.clients_json = generate_clients_json(generate, b.seed, schema, kinds);
    }
    if (!reply_file.empty()) {
        // Read into a local first, so raw_reply is set only when a reply file was given and could
        // be read.
        std::string raw;
        if (const int error = read_file(reply_file.c_str(), raw)) {
            return cannot_read(reply_file, error);
        }
        b.raw_reply = std::move(raw);
    }
    // Done after the list is settled, so it applies to a file and to generated windows alike. A
    // list of exactly the asked size passes unchanged.
    if (have_blocks) {
        auto padded = pad_to_blocks(b.clients_json, blocks);
        if (!padded) {
            return usage_error("the window list is longer than " + std::to_string(blocks) +
                               " x 8192 bytes");
        }
        b.clients_json = std::move(*padded);
    }

    // Block the signals before any thread starts, so only sigwait sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Unblocked, SIGHUP would end the process by default. It is blocked without --clients too, and
    // the loop below then takes it and does nothing.
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Copied now because the next line moves `options` away, and the path is still to be printed.
    const std::string runtime_dir = options.runtime_dir;
    Simulator sim(std::move(options));
    if (auto started = sim.start(); !started) {
        tessaly::cli::complain(TOOL, started.error());
        return tessaly::cli::FAILED;
    }
    // Printed after start() has succeeded, so the socket is already listening when a reader sees
    // the line and can be connected to straight away.
    std::string said = "HYPRLAND_INSTANCE_SIGNATURE=" + sim.signature() + "\n";
    if (!runtime_dir.empty()) {
        said += "XDG_RUNTIME_DIR=" + runtime_dir + "\n";
    }
    // Whoever started the simulator reads where it serves from this line.
    if (tessaly::cli::print(TOOL, said) != 0) {
        // Without the line nobody can learn a generated signature, so the simulator takes its
        // socket down and gives up.
        sim.stop();
        return tessaly::cli::FAILED;
    }

    int sig = 0;
    // SIGHUP is the one signal that keeps the loop going; SIGINT, SIGTERM or an error from sigwait
    // ends it. Several SIGHUPs that arrive during a reload are merged into one, which is enough,
    // as the file is read whole each time.
    while (sigwait(&signals, &sig) == 0 && sig == SIGHUP) {
        if (!clients_file.empty()) {
            reload_clients(sim, clients_file, have_blocks ? blocks : 0);
        }
    }
    sim.stop();
    return 0;
}
