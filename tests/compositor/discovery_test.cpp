// Where a request finds the compositor: the runtime directory's socket
// whenever it exists there (XDG_RUNTIME_DIR's, or /run/user/<uid> when it is
// unset), the /tmp place otherwise, and a failure that names the places it
// looked at.

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "compositor/compositor.hpp"
#include "support/compositor.hpp"

namespace tessaly::compositor {
namespace {

// What stands at /tmp/hypr/<signature>/.socket.sock.
enum class AtTmp {
    Serving,        // a compositor
    Missing,        // nothing: no instance directory
    NotADirectory,  // the instance "directory" is a plain file
    Refusing,       // a socket file nobody listens on
    Loop,           // the instance directory is a symbolic link to itself
};

// What XDG_RUNTIME_DIR holds, and what is in it.
enum class Runtime {
    Serving,   // a compositor serves under the runtime directory
    NoSocket,  // an absolute runtime directory without the instance's socket
    Stale,     // the socket file of a compositor that was killed
    // XDG_RUNTIME_DIR unset or empty, with or without a compositor serving
    // under /run/user/<uid>, where a login manager makes the directory.
    Unset,
    Empty,
    UnsetServing,
    EmptyServing,
    // The runtime directory's name relative to the working directory, which
    // would reach its compositor.
    Relative,
};

// One row: what is arranged at each place, and the outcome both parameterized tests must see. A
// row without `answered` has to set `tried`, because expect_places_named dereferences it.
struct Case {
    std::string name;
    AtTmp at_tmp;
    Runtime runtime;
    // None: the request fails with SocketIo carrying `os_error`.
    std::optional<SocketLocation> answered;
    int os_error = 0;
    // A failure names the place it tried; with `names_runtime_too`, also the
    // runtime directory's socket that was not there.
    std::optional<SocketLocation> tried = std::nullopt;
    // Checked both ways for failing rows: false also demands that the text does not report the
    // runtime path as having no socket.
    bool names_runtime_too = false;
};

// googletest finds this by argument-dependent lookup and prints the row's name in failures;
// without it a Case would be dumped as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Case> cases() {
    using L = SocketLocation;
    return {
        {"RuntimeSocketWinsOverTmp", AtTmp::Serving, Runtime::Serving, L::Current},
        {"RuntimeSocketWinsOverATmpLoop", AtTmp::Loop, Runtime::Serving, L::Current},
        {"RuntimeSocketWinsOverARefusingTmpSocket", AtTmp::Refusing, Runtime::Serving, L::Current},
        {"RuntimeSocketWinsOverATmpPlainFile", AtTmp::NotADirectory, Runtime::Serving, L::Current},
        {"NoRuntimeSocketGoesToTmp", AtTmp::Serving, Runtime::NoSocket, L::Classic},
        {"RuntimeDirectoryUnsetFindsTheLoginManagersPlace", AtTmp::Serving, Runtime::UnsetServing,
         L::Current},
        {"RuntimeDirectoryEmptyFindsTheLoginManagersPlace", AtTmp::Missing, Runtime::EmptyServing,
         L::Current},
        {"RuntimeDirectoryUnsetGoesToTmpWhenTheLoginManagersPlaceHasNothing", AtTmp::Serving,
         Runtime::Unset, L::Classic},
        {"RuntimeDirectoryEmptyGoesToTmpWhenTheLoginManagersPlaceHasNothing", AtTmp::Serving,
         Runtime::Empty, L::Classic},
        {"RuntimeDirectoryRelativeGoesToTmp", AtTmp::Serving, Runtime::Relative, L::Classic},
        {"StaleRuntimeSocketIsFinal", AtTmp::Serving, Runtime::Stale, std::nullopt, ECONNREFUSED,
         L::Current},
        {"StaleRuntimeSocketIsReportedNotTheMissingTmpOne", AtTmp::Missing, Runtime::Stale,
         std::nullopt, ECONNREFUSED, L::Current},
        {"NeitherPlaceNamesBoth", AtTmp::Missing, Runtime::NoSocket, std::nullopt, ENOENT,
         L::Classic, true},
        {"TmpPlainFileNamesBoth", AtTmp::NotADirectory, Runtime::NoSocket, std::nullopt, ENOTDIR,
         L::Classic, true},
        {"TmpLoopNamesBoth", AtTmp::Loop, Runtime::NoSocket, std::nullopt, ELOOP, L::Classic, true},
        {"TmpRefusingNamesBoth", AtTmp::Refusing, Runtime::NoSocket, std::nullopt, ECONNREFUSED,
         L::Classic, true},
        {"RuntimeDirectoryUnsetNamesTmpAndTheLoginManagersPlace", AtTmp::Missing, Runtime::Unset,
         std::nullopt, ENOENT, L::Classic, true},
        {"RuntimeDirectoryRelativeNamesTmpOnly", AtTmp::Missing, Runtime::Relative, std::nullopt,
         ENOENT, L::Classic},
    };
}

// A fresh directory to stand for XDG_RUNTIME_DIR, removed with all it holds.
class RuntimeDir {
  public:
    RuntimeDir() {
        // mkdtemp writes the generated suffix over the X's, so the array must be writable and
        // path_ is taken only after the call.
        char made[] = "/tmp/tessaly_rt_XXXXXX";
        if (::mkdtemp(made) == nullptr) {
            ADD_FAILURE() << "cannot create " << made;
        }
        path_ = made;
    }
    ~RuntimeDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RuntimeDir(const RuntimeDir&) = delete;
    RuntimeDir& operator=(const RuntimeDir&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

class Discovery : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        runtime_dir_ = runtime_.path();
        // located_exchange is handed this signature, while focus_window takes none and depends on
        // the environment, so both must carry the same value.
        signature_ = sim::fresh_signature();
        ::setenv("HYPRLAND_INSTANCE_SIGNATURE", signature_.c_str(), 1);
    }

    void TearDown() override {
        // The simulators go first, before the directories they serve from are deleted: the one at
        // /tmp just below, the runtime one when runtime_ is destroyed after TearDown.
        tmp_sim_.reset();
        current_sim_.reset();
        if (!saved_cwd_.empty()) {
            std::filesystem::current_path(saved_cwd_);
        }
        std::error_code ignored;
        // Copes with each shape arrange() can leave here: a directory, a plain file, or the
        // self-pointing link, which remove_all deletes without following. A path that does not
        // exist is no error either.
        std::filesystem::remove_all("/tmp/hypr/" + signature_, ignored);
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    void arrange(const Case& c) {
        const std::string tmp_dir = "/tmp/hypr/" + signature_;
        switch (c.runtime) {
            case Runtime::Unset:
            case Runtime::Empty:
            case Runtime::UnsetServing:
            case Runtime::EmptyServing:
                login_.emplace();
                if (!login_->ready()) {
                    GTEST_SKIP() << login_->path() << " can be neither found nor made here";
                }
                runtime_dir_ = login_->path();
                break;
            default:
                break;
        }
        switch (c.runtime) {
            case Runtime::Serving:
            case Runtime::UnsetServing:
            case Runtime::EmptyServing:
            case Runtime::Relative: {
                current_sim_ = std::make_unique<sim::Simulator>(
                    sim::SimulatorOptions{signature_, {}, {}, runtime_dir_});
                auto started = current_sim_->start();
                ASSERT_TRUE(started.ok()) << started.error();
                break;
            }
            case Runtime::Stale:
                std::filesystem::create_directories(runtime_dir_ + "/hypr/" + signature_);
                ASSERT_NO_FATAL_FAILURE(testing::make_refusing_socket(runtime_socket()));
                break;
            default:
                break;
        }
        switch (c.at_tmp) {
            case AtTmp::Serving: {
                tmp_sim_ = std::make_unique<sim::Simulator>(sim::SimulatorOptions{signature_});
                auto tmp_started = tmp_sim_->start();
                ASSERT_TRUE(tmp_started.ok()) << tmp_started.error();
                break;
            }
            case AtTmp::Missing:
                break;
            case AtTmp::NotADirectory:
                std::ofstream(tmp_dir) << "not a directory";
                break;
            case AtTmp::Refusing:
                std::filesystem::create_directories(tmp_dir);
                ASSERT_NO_FATAL_FAILURE(testing::make_refusing_socket(tmp_dir + "/.socket.sock"));
                break;
            case AtTmp::Loop:
                std::filesystem::create_directories("/tmp/hypr");
                std::filesystem::create_directory_symlink(tmp_dir, tmp_dir);
                break;
        }
        switch (c.runtime) {
            case Runtime::Serving:
            case Runtime::NoSocket:
            case Runtime::Stale:
                ::setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
                break;
            case Runtime::Unset:
            case Runtime::UnsetServing:
                ::unsetenv("XDG_RUNTIME_DIR");
                break;
            case Runtime::Empty:
            case Runtime::EmptyServing:
                ::setenv("XDG_RUNTIME_DIR", "", 1);
                break;
            case Runtime::Relative: {
                saved_cwd_ = std::filesystem::current_path();
                const std::filesystem::path dir(runtime_dir_);
                std::filesystem::current_path(dir.parent_path());
                ::setenv("XDG_RUNTIME_DIR", dir.filename().c_str(), 1);
                break;
            }
        }
    }

    // Spelled out here rather than taken from current_socket_path(), so the expectation does not
    // lean on the code being tested.
    std::string runtime_socket() const {
        return runtime_dir_ + "/hypr/" + signature_ + "/.socket.sock";
    }

    // The failure names the place it tried first, then the one passed over.
    void expect_places_named(const Case& c, const CompositorError& e) const {
        const std::string tmp = "/tmp/hypr/" + signature_ + "/.socket.sock";
        const std::string tried = *c.tried == SocketLocation::Current ? runtime_socket() : tmp;
        EXPECT_NE(e.detail.find(" at " + tried), std::string::npos) << e.debug();
        const bool named_runtime =
            e.detail.find("no socket at " + runtime_socket()) != std::string::npos;
        EXPECT_EQ(named_runtime, c.names_runtime_too) << e.debug();
        if (*c.tried == SocketLocation::Current) {
            EXPECT_EQ(e.detail.find(tmp), std::string::npos) << e.debug();
        }
    }

    std::size_t current_connections() const {
        return current_sim_ ? current_sim_->connection_count() : 0;
    }
    std::size_t tmp_connections() const { return tmp_sim_ ? tmp_sim_->connection_count() : 0; }

    RuntimeDir runtime_;
    std::optional<testing::LoginRuntimeDir> login_;
    // The runtime directory the plugin looks under.
    std::string runtime_dir_;
    std::string signature_;
    std::filesystem::path saved_cwd_;
    std::unique_ptr<sim::Simulator> tmp_sim_;
    std::unique_ptr<sim::Simulator> current_sim_;
};

TEST_P(Discovery, RequestReachesTheRightPlaceOrFailsNamingWhereItLooked) {
    const Case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(arrange(c));
    if (IsSkipped()) {
        return;
    }
    auto reply = located_exchange(signature_, {"clients", RequestFlag::Json}, Deadline(),
                                  testing::list_options());
    if (!c.answered) {
        ASSERT_FALSE(reply.ok()) << "answered from " << static_cast<int>(reply.value().location);
        EXPECT_EQ(reply.error().kind, CompositorErrorKind::SocketIo);
        EXPECT_EQ(reply.error().os_error, c.os_error) << reply.error().debug();
        expect_places_named(c, reply.error());
        EXPECT_EQ(tmp_connections() + current_connections(), 0u);
        return;
    }
    ASSERT_TRUE(reply.ok()) << reply.error().debug();
    EXPECT_EQ(reply.value().location, *c.answered);
    EXPECT_EQ(reply.value().text, "[]");
    const bool at_tmp = *c.answered == SocketLocation::Classic;
    EXPECT_EQ(tmp_connections(), at_tmp ? 1u : 0u);
    EXPECT_EQ(current_connections(), at_tmp ? 0u : 1u);
}

TEST_P(Discovery, FocusDispatchFindsTheSamePlace) {
    const Case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(arrange(c));
    if (IsSkipped()) {
        return;
    }
    // No window is listed, so a reachable compositor refuses the focus.
    auto focused = focus_window(WindowSelector::process_id(7));
    ASSERT_FALSE(focused.ok());
    if (!c.answered) {
        EXPECT_EQ(focused.error().kind, CompositorErrorKind::SocketIo);
        EXPECT_EQ(focused.error().os_error, c.os_error) << focused.error().debug();
        expect_places_named(c, focused.error());
        return;
    }
    EXPECT_EQ(focused.error().kind, CompositorErrorKind::DispatchRejected)
        << focused.error().debug();
    // A release serving the runtime directory may read Lua: its refusal is
    // followed by the Lua form; at /tmp a refusal is final.
    const std::vector<std::string> at_tmp_sent = {"j/dispatch focuswindow pid:7"};
    const std::vector<std::string> at_runtime_sent = {
        "j/dispatch focuswindow pid:7", "j/dispatch hl.dsp.focus({ window = \"pid:7\" })"};
    const bool at_tmp = *c.answered == SocketLocation::Classic;
    if (current_sim_) {
        EXPECT_EQ(current_sim_->requests(), at_tmp ? std::vector<std::string>{} : at_runtime_sent);
    }
    if (tmp_sim_) {
        EXPECT_EQ(tmp_sim_->requests(), at_tmp ? at_tmp_sent : std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Discovery, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// The way a reply is read follows the place that answered: strictly at /tmp,
// for what the plugin uses at the runtime directory. Today's reply reaches
// /tmp too (a runtime directory that is /tmp, a link the user made), and is
// told by its "fullscreenClient" key.
TEST(WindowSchemaByPlace, ReplyIsReadInTheShapeOfThePlaceThatAnswered) {
    struct Row {
        const char* name;
        sim::Schema written;
        bool at_runtime_dir;
        bool accepted;
    };
    const Row rows[] = {
        {"older shape at /tmp", sim::Schema::Classic, false, true},
        {"today's shape at /tmp", sim::Schema::Current, false, true},
        {"older shape at the runtime directory", sim::Schema::Classic, true, true},
        {"today's shape at the runtime directory", sim::Schema::Current, true, true},
    };
    for (const Row& row : rows) {
        RuntimeDir runtime;
        sim::Behaviour b;
        b.clients_json = sim::generate_clients_json(12, 3, row.written);
        sim::Simulator simulator(
            sim::SimulatorOptions{{}, {}, b, row.at_runtime_dir ? runtime.path() : std::string()});
        ASSERT_TRUE(simulator.start().ok()) << row.name;
        ::setenv("HYPRLAND_INSTANCE_SIGNATURE", simulator.signature().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        testing::StderrCapture err;
        auto windows = fetch_window_list();
        EXPECT_EQ(err.text(), "") << row.name;
        ::unsetenv("XDG_RUNTIME_DIR");
        ASSERT_EQ(windows.ok(), row.accepted)
            << row.name << ": " << (windows.ok() ? "accepted" : windows.error().debug());
        if (!row.accepted) {
            EXPECT_EQ(windows.error().kind, CompositorErrorKind::JsonParse) << row.name;
            continue;
        }
        std::vector<std::int32_t> pids;
        while (auto w = windows.value().next()) {
            pids.push_back(w->pid);
        }
        EXPECT_EQ(pids, sim::generated_pids(12, 3, row.written)) << row.name;
    }
}

TEST(DiscoveryPaths, RuntimeDirectoryIsReadAtEveryCallAbsoluteOrTheLoginManagersWhenUnset) {
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(current_socket_path("abc"), "/run/user/1000/hypr/abc/.socket.sock");
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1001", 1);
    EXPECT_EQ(current_socket_path("abc"), "/run/user/1001/hypr/abc/.socket.sock");
    EXPECT_EQ(current_socket_path(""), "/run/user/1001/hypr//.socket.sock");
    for (const char* relative : {"run/user/1000", "./run", "~/run"}) {
        ::setenv("XDG_RUNTIME_DIR", relative, 1);
        EXPECT_FALSE(current_socket_path("abc").has_value()) << '"' << relative << '"';
    }
    // Unset or empty: where a login manager makes it, as hyprctl looks.
    const std::string login = "/run/user/" + std::to_string(::getuid()) + "/hypr/abc/.socket.sock";
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(current_socket_path("abc"), login);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(current_socket_path("abc"), login);
}

TEST(DiscoveryPaths, RuntimePathTooLongToAddressGivesTheTmpFailure) {
    // "/hypr/" + signature + "/.socket.sock" behind a directory of 100 bytes
    // cannot be addressed; the request reports the /tmp place's ENOENT, not
    // the address it could not build.
    const std::string signature = sim::fresh_signature();
    ::setenv("XDG_RUNTIME_DIR", ("/" + std::string(99, 'r')).c_str(), 1);
    auto reply = located_exchange(signature, {"clients", RequestFlag::Json}, Deadline(),
                                  testing::list_options());
    ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().os_error, ENOENT) << reply.error().debug();
}

}  // namespace
}  // namespace tessaly::compositor
