// What the loaded plugin does when the compositor misbehaves, one row per
// behaviour. Every row must end within its bound with the outcome its row
// names, and the host process must live on. gtest runs each row in a process
// of its own, so each row owns the environment it sets.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "support/compositor.hpp"
#include "compositor-sim/simulator.hpp"
#include "compositor/windows/window_list.hpp"
#include "host.hpp"
#include "support/environment.hpp"
#include "support/foreign_server.hpp"
#include "support/plugin_host.hpp"
#include "support/sanitizers.hpp"

namespace {

using namespace std::chrono_literals;
using tessaly::compositor::testing::ForeignServer;
using tessaly::compositor::testing::StderrCapture;
using tessaly::host::Host;
using tessaly::host::PollState;
using tessaly::host::testing_support::loaded;
using tessaly::host::testing_support::poll_until_settled;
using tessaly::sim::Behaviour;
using tessaly::sim::Fault;
using tessaly::sim::Simulator;

constexpr uint64_t SEED = 5;
const std::string CLIENTS = tessaly::sim::generate_clients_json(12, SEED);
const char* const SOCKET_WORDS = "A error occured while parsing the output from the hypr socket: ";

// How a row prepares the compositor's side.
enum class Setup {
    NoSignature,   // HYPRLAND_INSTANCE_SIGNATURE unset
    DeadSocket,    // the socket file exists, nobody listens on it
    NoPermission,  // the socket exists but this process may not connect
    Simulated,     // the simulator serves with the row's behaviour
    ForeignUser,   // another local user serves the socket
};

enum class Action { Search, Focus };

struct FaultCase {
    const char* name;
    Setup setup;
    std::function<Behaviour()> behaviour;
    Action action;
    // Search with the empty text: none gives no rows; k gives one row per
    // window of CLIENTS plus k.
    std::optional<size_t> rows;
    // Text standard error must hold; empty: standard error stays empty.
    std::string stderr_holds;
    std::chrono::milliseconds bound;
    // When set, the process's peak resident size may grow by less than this
    // during the row. Only rows whose behaviour is small say so: a large
    // reply built by the row itself already raised the peak before it starts.
    size_t rss_growth_below_mib = 0;
    // Tens of megabytes of reply, or a flood up to the 64 MiB bound.
    // ThreadSanitizer shadows each byte the exchange writes and copies the
    // buffer as it grows (see mapped_bytes.cpp): on two busy cores such an
    // exchange outlasts the 5 s read bound, so these rows run in every other
    // build only.
    bool large_reply = false;
};

Behaviour plain(std::function<void(Behaviour&)> change = {}) {
    Behaviour b;
    b.clients_json = CLIENTS;
    if (change)
        change(b);
    return b;
}

// A valid list: the windows once, then one window whose title holds
// `filler` more bytes.
std::string list_with_long_title(size_t filler) {
    std::string json = CLIENTS;
    std::string big = tessaly::sim::generate_clients_json(1, SEED + 1);
    const size_t title = big.find("\"title\": \"") + 10;
    big.insert(title, std::string(filler, 'w'));
    json.pop_back();  // closing bracket (the generator ends with "]")
    while (json.back() != '}')
        json.pop_back();
    json += ",\n" + big.substr(big.find('{'));
    return json;
}

// A valid list of about 50 MB.
std::string fifty_megabytes() {
    return list_with_long_title(50u << 20);
}

// A valid list of exactly `size` bytes.
std::string list_of_exactly(size_t size) {
    return list_with_long_title(size - list_with_long_title(0).size());
}

constexpr size_t MIB = 1024 * 1024;
constexpr size_t LIST_BOUND = 64 * MIB;
constexpr size_t ACKNOWLEDGEMENT_BOUND = 4 * 1024;

const FaultCase CASES[] = {
    {"NoSignature",
     Setup::NoSignature,
     {},
     Action::Search,
     std::nullopt,
     "Is hyprland running?",
     3000ms},
    {"SocketFileWithNobodyListening",
     Setup::DeadSocket,
     {},
     Action::Search,
     std::nullopt,
     std::string(SOCKET_WORDS) + "SocketIo(",
     3000ms},
    {"PermissionDenied", Setup::NoPermission, [] { return plain(); }, Action::Search, std::nullopt,
     std::string(SOCKET_WORDS) + "SocketIo(", 3000ms},
    {"AcceptAndHang", Setup::Simulated,
     [] { return plain([](Behaviour& b) { b.fault = Fault::NeverAnswer; }); }, Action::Search,
     std::nullopt, std::string(SOCKET_WORDS) + "SocketIo(", 9000ms},
    {"CloseWithoutReply", Setup::Simulated,
     [] { return plain([](Behaviour& b) { b.fault = Fault::CloseWithoutReply; }); }, Action::Search,
     std::nullopt, std::string(SOCKET_WORDS) + "JsonParse(", 3000ms},
    {"ReplyCutInsideTheJson", Setup::Simulated,
     [] {
         return plain([](Behaviour& b) { b.raw_reply = CLIENTS.substr(0, CLIENTS.size() / 2); });
     },
     Action::Search, std::nullopt, std::string(SOCKET_WORDS) + "JsonParse(", 3000ms},
    {"InvalidUtf8", Setup::Simulated,
     [] {
         return plain([](Behaviour& b) {
             std::string bad = CLIENTS;
             bad.insert(bad.find("\"title\": \"") + 10, "\xff\xfe");
             b.raw_reply = bad;
         });
     },
     Action::Search, std::nullopt, std::string(SOCKET_WORDS) + "InvalidUtf8(", 3000ms},
    {"FiftyMegabyteReply", Setup::Simulated,
     [] { return plain([](Behaviour& b) { b.clients_json = fifty_megabytes(); }); }, Action::Search,
     1, "", 20000ms, 0, true},
    {"OneByteAtATime", Setup::Simulated,
     [] { return plain([](Behaviour& b) { b.chunk_bytes = 1; }); }, Action::Search, 0, "", 5000ms},
    {"FocusRefused", Setup::Simulated, [] { return plain(); }, Action::Focus, std::nullopt,
     "Sed: DispatchRejected(", 3000ms},
    {"ListReplyAtTheBound", Setup::Simulated,
     [] { return plain([](Behaviour& b) { b.clients_json = list_of_exactly(LIST_BOUND); }); },
     Action::Search, 1, "", 20000ms, 0, true},
    {"ListReplyOneBytePastTheBound", Setup::Simulated,
     [] { return plain([](Behaviour& b) { b.clients_json = list_of_exactly(LIST_BOUND + 1); }); },
     Action::Search, std::nullopt,
     std::string(SOCKET_WORDS) + "SocketIo(the reply is larger than the bound of 67108864 bytes",
     5500ms, 0, true},
    {"AcknowledgementAtTheBound", Setup::Simulated,
     [] { return plain([](Behaviour& b) { b.raw_reply = std::string(ACKNOWLEDGEMENT_BOUND, 'k'); }); },
     Action::Focus, std::nullopt, "Sed: DispatchRejected(\"kkkk", 3000ms},
    {"AcknowledgementOneBytePastTheBound", Setup::Simulated,
     [] {
         return plain(
             [](Behaviour& b) { b.raw_reply = std::string(ACKNOWLEDGEMENT_BOUND + 1, 'k'); });
     },
     Action::Focus, std::nullopt, "Sed: SocketIo(the reply is larger than the bound of 4096 bytes",
     3000ms},
    {"EndlessListReply", Setup::Simulated,
     [] { return plain([](Behaviour& b) { b.fault = Fault::Flood; }); }, Action::Search,
     std::nullopt,
     std::string(SOCKET_WORDS) + "SocketIo(the reply is larger than the bound of 67108864 bytes",
     5500ms, 300, true},
    {"EndlessAcknowledgement", Setup::Simulated,
     [] { return plain([](Behaviour& b) { b.fault = Fault::Flood; }); }, Action::Focus,
     std::nullopt, "Sed: SocketIo(the reply is larger than the bound of 4096 bytes", 5500ms, 300},
    // Slow enough never to reach the bound: the time bound ends it.
    {"EndlessTrickle", Setup::Simulated,
     [] {
         return plain([](Behaviour& b) {
             b.fault = Fault::Flood;
             b.chunk_bytes = 100;
             b.chunk_pause = 1ms;
         });
     },
     Action::Search, std::nullopt, std::string(SOCKET_WORDS) + "SocketIo(read timed out after 5000 ms",
     5500ms, 300},
    {"ListFromAnotherUser", Setup::ForeignUser, {}, Action::Search, std::nullopt,
     std::string(SOCKET_WORDS) + "SocketIo(Permission denied: the socket is served by uid 65534",
     3000ms},
    {"FocusFromAnotherUser", Setup::ForeignUser, {}, Action::Focus, std::nullopt,
     "Sed: SocketIo(Permission denied: the socket is served by uid 65534", 3000ms},
};

// A socket file that refuses connections: bound, then closed without listening.
void make_dead_socket(const std::string& signature) {
    const std::string dir = "/tmp/hypr/" + signature;
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/.socket.sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
}

// Rows a healthy compositor gives for CLIENTS and the empty text: one per
// window whose class or title is non-empty.
size_t listed_rows() {
    auto list = tessaly::compositor::parse_window_list(CLIENTS);
    EXPECT_TRUE(list.ok());
    size_t n = 0;
    while (auto w = list.value().next()) {
        n += !(w->class_.empty() && w->title.empty());
    }
    return n;
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrix, EndsInTimeWithItsOutcome) {
    const FaultCase& c = GetParam();
    if (c.large_reply && tessaly::test::THREAD_SANITIZER) {
        GTEST_SKIP() << "tens of megabytes of reply outlast the read bound under ThreadSanitizer";
    }
    Simulator sim;
    std::string dead_dir;
    std::optional<ForeignServer> foreign;
    switch (c.setup) {
        case Setup::NoSignature:
            unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
            break;
        case Setup::DeadSocket: {
            const std::string signature = tessaly::sim::fresh_signature();
            make_dead_socket(signature);
            dead_dir = "/tmp/hypr/" + signature;
            setenv("HYPRLAND_INSTANCE_SIGNATURE", signature.c_str(), 1);
            break;
        }
        case Setup::NoPermission:
        case Setup::Simulated:
            sim.set_behaviour(c.behaviour());
            ASSERT_TRUE(sim.start().ok());
            setenv("HYPRLAND_INSTANCE_SIGNATURE", sim.signature().c_str(), 1);
            break;
        case Setup::ForeignUser: {
            if (geteuid() != 0) {
                GTEST_SKIP() << "acting as another user needs root";
            }
            const std::string signature = tessaly::sim::fresh_signature();
            dead_dir = "/tmp/hypr/" + signature;
            std::filesystem::create_directories(dead_dir);
            foreign.emplace(dead_dir + "/.socket.sock", ForeignServer::NOBODY);
            ASSERT_TRUE(foreign->started());
            setenv("HYPRLAND_INSTANCE_SIGNATURE", signature.c_str(), 1);
            break;
        }
    }
    // Loaded before any row gives up privileges: the build may sit where an
    // unprivileged user cannot read.
    const Host& host = loaded(TESSALY_PLUGIN_PATH);
    if (c.setup == Setup::NoPermission) {
        // Root passes every permission check, so the row acts as an
        // unprivileged user until it is done (the simulator, still root,
        // then removes its directory).
        ASSERT_EQ(chmod(sim.socket_path().c_str(), 0600), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(setegid(65534), 0);
            ASSERT_EQ(seteuid(65534), 0);
        } else {
            ASSERT_EQ(chmod(sim.socket_path().c_str(), 0), 0);
        }
    }

    const long rss_before = peak_rss_kib();
    const auto start = std::chrono::steady_clock::now();
    StderrCapture capture;
    if (c.action == Action::Search) {
        auto poll = poll_until_settled(host, host.get_matches(""), c.bound + 5s);
        const std::string err = capture.text();
        ASSERT_EQ(poll.state, PollState::Ready);
        EXPECT_EQ(poll.rows.size(), c.rows ? listed_rows() + *c.rows : 0);
        if (c.stderr_holds.empty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find(c.stderr_holds), std::string::npos) << err;
        }
    } else {
        tessaly::host::Row row{"Hyprland", "nobody: here", false, "nobody", 999999u};
        auto selected = host.select(row);
        const std::string err = capture.text();
        ASSERT_TRUE(selected.ok());
        EXPECT_EQ(selected.value().outcome, tessaly::host::Outcome::Close);
        EXPECT_EQ(err.rfind(c.stderr_holds, 0), 0u) << err;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.bound);
    const long growth_kib = peak_rss_kib() - rss_before;
    RecordProperty("peak_rss_growth_kib", std::to_string(growth_kib));
    std::printf("%s: peak resident size grew by %ld KiB\n", c.name, growth_kib);
    // ThreadSanitizer shadows every byte the exchange writes, and its build
    // grows a reply by copying (it cannot follow a remap): its peak says
    // nothing about the plugin's own.
    if (c.rss_growth_below_mib != 0 && !tessaly::test::THREAD_SANITIZER) {
        EXPECT_LT(growth_kib, static_cast<long>(c.rss_growth_below_mib * 1024));
    }
    if (foreign) {
        EXPECT_EQ(foreign->request_bytes(), 0u) << "the other user was sent a request";
    }
    if (c.setup == Setup::NoPermission && getuid() == 0) {
        ASSERT_EQ(seteuid(0), 0);
        ASSERT_EQ(setegid(0), 0);
    }
    if (!dead_dir.empty())
        std::filesystem::remove_all(dead_dir);
}

// A field of /proc/self/status, e.g. "Threads".
long status_field(const std::string& name) {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long value = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, name.c_str(), name.size()) == 0 && line[name.size()] == ':') {
            value = std::strtol(line + name.size() + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

size_t open_descriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// Someone typing 200 keystrokes a second for 10 s against a compositor that
// accepts and never answers: each keystroke supersedes the search before it,
// and a superseded search must let its thread and its socket go at once
// rather than wait out the 5 s bound.
TEST(FaultMatrixTyping, HungCompositorUnderFastTypingHoldsFewThreads) {
    Simulator sim;
    sim.set_behaviour(plain([](Behaviour& b) { b.fault = Fault::NeverAnswer; }));
    ASSERT_TRUE(sim.start().ok());
    setenv("HYPRLAND_INSTANCE_SIGNATURE", sim.signature().c_str(), 1);
    // A login session's runtime directory, with nothing in it.
    const tessaly::test::EmptyDirectory runtime;
    const tessaly::test::ScopedVariable session("XDG_RUNTIME_DIR", runtime.path());
    const Host& host = loaded(TESSALY_PLUGIN_PATH);

    const long threads_before = status_field("Threads");
    const size_t descriptors_before = open_descriptors();
    long peak_threads = threads_before;
    size_t peak_descriptors = descriptors_before;
    const char* const texts[] = {"f", "fi", "fir", "fire", "firef", "k", "ki", "kit"};
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    uint64_t id = 0;
    size_t keystrokes = 0;
    StderrCapture capture;
    while (std::chrono::steady_clock::now() - start < 10s) {
        const uint64_t previous = id;
        id = host.get_matches(texts[keystrokes % 8]);
        if (keystrokes++ > 0) {
            EXPECT_EQ(host.poll(previous).state, PollState::Cancelled);
        }
        EXPECT_EQ(host.poll(id).state, PollState::Pending);
        peak_threads = std::max(peak_threads, status_field("Threads"));
        peak_descriptors = std::max(peak_descriptors, open_descriptors());
        next += 5ms;
        std::this_thread::sleep_until(next);
    }
    // The last search is never superseded: it waits out its bound.
    auto last = poll_until_settled(host, id, 10s);
    const std::string err = capture.text();
    ASSERT_EQ(last.state, PollState::Ready);
    EXPECT_TRUE(last.rows.empty());
    // Only the search nobody superseded says why it found nothing, and where.
    // The login's runtime directory holds no socket of this instance, and
    // the failure says so.
    EXPECT_EQ(err, std::string(SOCKET_WORDS) + "SocketIo(read timed out after 5000 ms (os error 110) at " +
                       sim.socket_path() + "; no socket at " + runtime.path() + "/hypr/" +
                       sim.signature() + "/.socket.sock)\n");
    RecordProperty("peak_threads", std::to_string(peak_threads));
    RecordProperty("peak_descriptors", std::to_string(peak_descriptors));
    std::printf("%zu keystrokes in 10 s: threads %ld before, at most %ld; descriptors %zu before, "
                "at most %zu\n",
                keystrokes, threads_before, peak_threads, descriptors_before, peak_descriptors);
    EXPECT_GE(keystrokes, 1500u);
    // A superseded search that waited out its 5 s would hold about a
    // thousand threads at this pace. Under a sanitizer on two busy cores a
    // thread takes longer to start and to end (59 were seen at once in an
    // ASan run), so there the bound is wider, still far below that.
    const bool sanitized = tessaly::test::ADDRESS_SANITIZER || tessaly::test::THREAD_SANITIZER;
    EXPECT_LT(peak_threads, sanitized ? 200 : 50);
}

INSTANTIATE_TEST_SUITE_P(Compositor, FaultMatrix, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
