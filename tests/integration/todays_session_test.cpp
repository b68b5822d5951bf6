// A session of today's compositor through the real plugin: where the
// socket is found, what is listed of the windows real sessions hold, and
// which window a choice reaches. Each test runs in its own process, so each
// owns the environment and the plugin's once-per-load line.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <optional>
#include <string>
#include <vector>

#include "choosing.hpp"
#include "compositor-sim/simulator.hpp"
#include "support/compositor.hpp"
#include "support/plugin_host.hpp"

namespace tessaly::host {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;

constexpr auto QUERY_TIMEOUT = 10s;
// Compared byte for byte as the start of the plugin's failure line, so its spelling has to stay
// exactly as the plugin writes it.
const std::string PARSING_WORDS = "A error occured while parsing the output from the hypr socket: ";

// Counts windows from zero and leaves `at` on the first character of the address. The 17 is the
// length of the searched key: a newline, four spaces, the nine characters of "address" with its
// quotes, a colon, a space and the opening quote. The list must hold more than `window` windows
// and be indented as the generator indents it, because a key that is not found goes unnoticed.
std::string address_of(const std::string& list, std::size_t window) {
    std::size_t at = 0;
    for (std::size_t i = 0; i <= window; ++i) {
        // A window's own key, four spaces in; its workspace's is deeper.
        at = list.find("\n    \"address\": \"", at) + 17;
    }
    return list.substr(at, list.find('"', at) - at);
}

struct Queried {
    std::vector<Row> rows;
    std::string err;
};

// A failed query is recorded as a non-fatal failure and yields no rows, so the caller carries on
// with an empty list. The capture starts before the query and ends before the check, so `err`
// holds just what was written in between.
Queried query(const Host& host, const std::string& text) {
    ::testing::internal::CaptureStderr();
    auto rows = host.query(text, QUERY_TIMEOUT);
    Queried q{rows ? rows.value() : std::vector<Row>{}, ::testing::internal::GetCapturedStderr()};
    EXPECT_TRUE(rows) << rows.error();
    return q;
}

// A row without a description becomes an empty string instead of being dropped, so index i here is
// still row i.
std::vector<std::string> descriptions(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& r : rows) {
        out.push_back(r.description.value_or(""));
    }
    return out;
}

// A simulator serving under a runtime directory of its own, in today's shape.
struct TodaysSession {
    explicit TodaysSession(std::string clients)
        : runtime("tessaly-runtime"),
          sim(sim::SimulatorOptions{{}, {}, behaviour(std::move(clients)), runtime.path()}) {}

    // Static, since the constructor calls it while the members are still being initialised.
    static sim::Behaviour behaviour(std::string clients) {
        sim::Behaviour b;
        b.clients_json = std::move(clients);
        return b;
    }

    // The environment is set only once the simulator has started, and has to be set before the
    // first query. An ASSERT leaves just this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void serve() {
        auto started = sim.start();
        ASSERT_TRUE(started) << started.error();
        ::setenv("HYPRLAND_INSTANCE_SIGNATURE", sim.signature().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }

    // Declared before `sim`, whose options take this directory's path; the reverse order of
    // destruction also ends the simulator before its directory goes.
    ConfigDir runtime;
    sim::Simulator sim;
};

// The generated session with the windows of real sessions, served today's way.
class RealSession : public ::testing::Test {
  protected:
    // The plugin is already loaded here, because `host_` is initialised when the fixture is
    // constructed; the environment still changes before any query.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(session_.serve()); }

    // Choosing `row` sends the list request, then the focus of the list's
    // `window`-th window by its address, and writes nothing.
    void expect_choice_reaches(const Row& row, std::size_t window) {
        // Drops the requests left by the queries that produced `row`, so the exact comparison
        // below sees this choice alone.
        session_.sim.clear_requests();
        Chosen chosen = choose(host_, row);
        ASSERT_TRUE(chosen.selected) << chosen.selected.error();
        EXPECT_EQ(chosen.selected.value().outcome, Outcome::Close);
        EXPECT_EQ(chosen.err, "");
        EXPECT_EQ(session_.sim.requests(),
                  list_then("j/dispatch focuswindow address:" + address_of(list_, window)));
    }

    // Must stay ahead of `session_`, which is initialised from it. The same text later supplies
    // the expected addresses, so what is served and what is expected cannot drift apart.
    const std::string list_ =
        sim::generate_clients_json(10, 1, sim::Schema::Current, sim::WindowKinds::RealSession);
    TodaysSession session_{list_};
    const Host& host_ = loaded(TESSALY_PLUGIN_PATH);
};

TEST_F(RealSession, ALatin1TitleAndTwoSameTextTerminalsAreListedAndTheSecondIsReached) {
    const Queried all = query(host_, "");
    EXPECT_EQ(all.err, "");
    const std::vector<std::string> texts = descriptions(all.rows);
    // The three escaped bytes are U+FFFD in UTF-8: the title's Latin-1 byte is not valid UTF-8 and
    // is shown as the replacement character.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "xterm: caf\xef\xbf\xbd"), texts.end());

    std::vector<Row> same;
    // The loop keeps the temporary result alive until it ends. The exact comparison inside drops
    // other rows the search may return.
    for (const Row& r : query(host_, "foot: ~").rows) {
        if (r.description == "foot: ~") {
            same.push_back(r);
        }
    }
    ASSERT_EQ(same.size(), 2u);
    // The arguments have to match those of `list_`, so that element 6 belongs to window 6 of the
    // served list. Windows 6 and 7 are the two terminals, and they share this pid.
    const std::int32_t pid = sim::generated_pids(10, 1, sim::Schema::Current,
                                                 sim::WindowKinds::RealSession)[6];
    // Widened through the signed type, so a negative pid would fill the upper half with ones.
    const auto widened = static_cast<std::uint64_t>(static_cast<std::int64_t>(pid));
    EXPECT_EQ(same[0].id, widened);
    // The second window with the same text carries ordinal 1 in the upper half of its id. With a
    // pid of 4242 the first id would be 4242 and the second 4294967296 + 4242 = 4294971538.
    EXPECT_EQ(same[1].id, widened ^ (std::uint64_t{1} << 32));
    expect_choice_reaches(same[1], 7);
}

TEST_F(RealSession, AWindowWithoutAPidIsReachedByItsAddress) {
    const Queried steam = query(host_, "steam: Friends List");
    ASSERT_EQ(steam.rows.size(), 1u);
    // This is 2^64 - 1, a pid of -1 widened with its sign; ordinal 0 leaves it unchanged.
    EXPECT_EQ(steam.rows[0].id, 18446744073709551615u);
    expect_choice_reaches(steam.rows[0], 8);
}

TEST(TodaysSession, AWindowWithoutClassIsLeftOutSaidOnceAndTheOthersListed) {
    const std::string list =
        "[{\"address\": \"0x1\", \"class\": \"kitty\", \"title\": \"a\", \"pid\": 1},"
        " {\"address\": \"0x2\", \"title\": \"b\", \"pid\": 2},"
        " {\"address\": \"0x3\", \"class\": \"kitty\", \"title\": \"c\", \"pid\": 3}]";
    TodaysSession session(list);
    ASSERT_NO_FATAL_FAILURE(session.serve());
    const Host& host = loaded(TESSALY_PLUGIN_PATH);

    const Queried first = query(host, "");
    EXPECT_EQ(descriptions(first.rows), (std::vector<std::string>{"kitty: a", "kitty: c"}));
    EXPECT_EQ(first.err,
              "A window without a usable \"class\" was left out of the hypr socket's list; later "
              "ones are left out silently\n");
    // The same list is fetched again: the rows must not change, while the line about the window
    // left out must not come a second time.
    const Queried second = query(host, "");
    EXPECT_EQ(descriptions(second.rows), descriptions(first.rows));
    EXPECT_EQ(second.err, "");
}

// What stands where, and what a search then lists.
enum class Arrangement {
    BothServing,         // the runtime directory's list wins
    TmpLoop,             // /tmp/hypr/<signature> links to itself
    TmpPrivate,          // /tmp/hypr/<signature> lets nobody in
    CompatibilityLink,   // /tmp/hypr/<signature> links to the runtime one
    LinkWithoutRuntime,  // the same, found through /tmp with XDG_RUNTIME_DIR unset
    // XDG_RUNTIME_DIR unset, the socket where a login manager makes the
    // runtime directory (/run/user/<uid>), another list at /tmp
    LoginManagersPlace,
    StaleRuntimeSocket,  // a killed compositor's socket, and one serving at /tmp
};

struct PlaceCase {
    std::string name;
    Arrangement arrangement;
    // The rows of the runtime directory's list; none: no rows, and the
    // failure line names `failure_names`.
    bool listed;
    std::string failure_names = {};
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class Places : public ::testing::TestWithParam<PlaceCase> {
  protected:
    // Runs after the test body's simulators and directories are gone. Removing a symbolic link
    // does not touch its target, and the error code keeps a failed removal from throwing.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(tmp_dir_, ignored);
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    std::string tmp_dir_;
};

TEST_P(Places, TheUsersOwnPlaceDecidesWhenItHasTheSocket) {
    const PlaceCase& c = GetParam();
    // Today's shape, with a Latin-1 title the strict way would refuse.
    const std::string todays =
        sim::generate_clients_json(6, 2, sim::Schema::Current, sim::WindowKinds::RealSession);
    ConfigDir runtime("tessaly-runtime");
    std::string runtime_base = runtime.path();
    // Outlives the simulators declared below it, so the directory is still there while they shut
    // down. It stays empty except in the one arrangement that needs it.
    std::optional<compositor::testing::LoginRuntimeDir> login;
    if (c.arrangement == Arrangement::LoginManagersPlace) {
        login.emplace();
        if (!login->ready()) {
            GTEST_SKIP() << login->path() << " can be neither found nor made here";
        }
        runtime_base = login->path();
    }
    sim::Behaviour b;
    b.clients_json = todays;
    // Chosen up front because both simulators, the links and the environment must agree on one
    // signature.
    const std::string signature = sim::fresh_signature();
    tmp_dir_ = "/tmp/hypr/" + signature;
    const std::string runtime_dir = runtime_base + "/hypr/" + signature;
    std::unique_ptr<sim::Simulator> at_runtime;
    std::unique_ptr<sim::Simulator> at_tmp;
    // Only the /tmp simulator serves here, and it has the full list, so falling back to it would
    // produce rows and fail the checks at the end.
    if (c.arrangement == Arrangement::StaleRuntimeSocket) {
        std::filesystem::create_directories(runtime_dir);
        ASSERT_NO_FATAL_FAILURE(compositor::testing::make_refusing_socket(runtime_dir + "/.socket.sock"));
        at_tmp = std::make_unique<sim::Simulator>(sim::SimulatorOptions{signature, {}, b});
        ASSERT_TRUE(at_tmp->start());
    } else {
        at_runtime =
            std::make_unique<sim::Simulator>(sim::SimulatorOptions{signature, {}, b, runtime_base});
        ASSERT_TRUE(at_runtime->start());
    }
    // The links and the private directory below need this parent; an existing one is left as it
    // is.
    std::filesystem::create_directories("/tmp/hypr");
    switch (c.arrangement) {
        case Arrangement::BothServing:
        case Arrangement::LoginManagersPlace: {
            sim::Behaviour other;
            // Three windows against the runtime list's six, so the row count alone tells which
            // list was used.
            other.clients_json = sim::generate_clients_json(3, 9);
            at_tmp = std::make_unique<sim::Simulator>(sim::SimulatorOptions{signature, {}, other});
            ASSERT_TRUE(at_tmp->start());
            break;
        }
        case Arrangement::TmpLoop:
            // Resolving a link that points to itself fails with a loop error instead of reporting
            // a missing file.
            std::filesystem::create_directory_symlink(tmp_dir_, tmp_dir_);
            break;
        case Arrangement::TmpPrivate:
            std::filesystem::create_directory(tmp_dir_);
            ::chmod(tmp_dir_.c_str(), 0);
            break;
        case Arrangement::CompatibilityLink:
        case Arrangement::LinkWithoutRuntime:
            // Both paths lead to the one running simulator, so no second one is started.
            std::filesystem::create_directory_symlink(runtime_dir, tmp_dir_);
            break;
        case Arrangement::StaleRuntimeSocket:
            break;
    }
    ::setenv("HYPRLAND_INSTANCE_SIGNATURE", signature.c_str(), 1);
    // In these two cases the plugin has to find the socket without being told the runtime
    // directory.
    if (c.arrangement == Arrangement::LinkWithoutRuntime ||
        c.arrangement == Arrangement::LoginManagersPlace) {
        ::unsetenv("XDG_RUNTIME_DIR");
    } else {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    const Host& host = loaded(TESSALY_PLUGIN_PATH);

    const Queried q = query(host, "");
    if (c.listed) {
        EXPECT_EQ(q.err, "");
        ASSERT_EQ(q.rows.size(), 6u);
        EXPECT_EQ(q.rows[5].description, "xterm: caf\xef\xbf\xbd");
        // Set here only for BothServing and LoginManagersPlace. No connection at all means the
        // other socket was not even tried.
        if (at_tmp) {
            EXPECT_EQ(at_tmp->connection_count(), 0u);
        }
        return;
    }
    EXPECT_TRUE(q.rows.empty());
    const std::string named = runtime_dir + "/.socket.sock";
    // Error 111 is Linux's connection refused: the socket file exists but nobody listens. Finding
    // the text at position 0 makes this a prefix check that includes the runtime socket's path.
    EXPECT_EQ(q.err.rfind(PARSING_WORDS + "SocketIo(Connection refused (os error 111) at " + named,
                          0),
              0u)
        << q.err;
    // `at_tmp` is set whenever this point is reached, as StaleRuntimeSocket is the one case with
    // `listed` false. Its zero count shows that a refused runtime socket does not send the plugin
    // on to /tmp.
    EXPECT_EQ(at_tmp->connection_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Places,
    ::testing::Values(PlaceCase{"BothServing", Arrangement::BothServing, true},
                      PlaceCase{"TmpLoop", Arrangement::TmpLoop, true},
                      PlaceCase{"TmpPrivate", Arrangement::TmpPrivate, true},
                      PlaceCase{"CompatibilityLink", Arrangement::CompatibilityLink, true},
                      PlaceCase{"LinkWithoutRuntime", Arrangement::LinkWithoutRuntime, true},
                      PlaceCase{"LoginManagersPlace", Arrangement::LoginManagersPlace, true},
                      PlaceCase{"StaleRuntimeSocket", Arrangement::StaleRuntimeSocket, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessaly::host
