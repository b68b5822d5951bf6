// The tessaly-sim command as the demo and a user run it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compositor/compositor.hpp"
#include "support/compositor.hpp"
#include "sim_clients.hpp"

// Declared outside the namespaces so that it names the C library's variable; the command is
// started with the test's own environment.
extern char** environ;

namespace tessaly::compositor {
namespace {

using testing::exists;
using testing::TempDir;

// The tessaly-sim command, started as the demo starts it.
class SimCommand {
  public:
    // Starts the command with its standard output on a pipe. If the pipe or the spawn fails
    // nothing is thrown: pid_ stays or becomes -1, line() gives "" and stop() gives -1, so the
    // test's own checks fail.
    explicit SimCommand(std::vector<std::string> args) {
        // The path goes in before any pointer is taken, since the insertion moves the strings that
        // argv points into.
        args.insert(args.begin(), COMPOSITOR_SIM_PATH);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        int out[2];
        // Close-on-exec shuts both original ends in the child; the copy that adddup2 makes on
        // descriptor 1 does not carry the flag and stays open.
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            // After a failed spawn the content of pid_ is unspecified, so it is put back to the
            // value that means not running.
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's write end is closed by now. Were it still open, fgets would never see the
        // end of the output after the command exits.
        out_ = ::fdopen(out[0], "r");
    }
    // Runs also when an ASSERT leaves the test early, so no command outlives its test. After an
    // explicit stop() the second call does nothing.
    ~SimCommand() {
        (void)stop();
        if (out_) {
            std::fclose(out_);
        }
    }
    // Two copies would signal the same process and close the same stream twice.
    SimCommand(const SimCommand&) = delete;
    SimCommand& operator=(const SimCommand&) = delete;

    // The next line it printed, without its newline; empty at the end.
    std::string line() {
        char buf[512];
        // Blocks until a line or the end of the pipe comes. A line longer than 511 bytes would be
        // returned in pieces.
        if (!out_ || !std::fgets(buf, sizeof buf, out_)) {
            return "";
        }
        std::string l = buf;
        if (!l.empty() && l.back() == '\n') {
            l.pop_back();
        }
        return l;
    }
    void signal(int sig) const {
        // kill() with -1 would signal every process the user may signal, so a command that is not
        // running must not get this far.
        if (pid_ > 0) {
            ::kill(pid_, sig);
        }
    }
    // SIGTERM, then its exit status (-1 when it was not running).
    int stop() {
        if (pid_ <= 0) {
            return -1;
        }
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Once reaped, the pid may be given to another process; forgetting it keeps later calls
        // from signalling that one.
        pid_ = -1;
        // Death by a signal also gives -1, so a status of 0 shows that the command caught SIGTERM
        // and left on its own.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;
};

TEST(CompositorSimCommand, ServesACurrentReleaseUnderTheRuntimeDirectory) {
    TempDir runtime;
    SimCommand command({"--runtime-dir", runtime.path(), "--schema", "current", "--generate", "6",
                        "--config-language", "lua"});
    const std::string signature_line = command.line();
    const std::string runtime_line = command.line();
    const std::string prefix = "HYPRLAND_INSTANCE_SIGNATURE=";
    // rfind from position 0 tests for a prefix. It is an ASSERT because the substr below would
    // throw on a line shorter than the prefix.
    ASSERT_EQ(signature_line.rfind(prefix, 0), 0u) << signature_line;
    EXPECT_EQ(runtime_line, "XDG_RUNTIME_DIR=" + runtime.path());
    const std::string dir = runtime.path() + "/hypr/" + signature_line.substr(prefix.size());

    auto reply = compositor_exchange(dir + "/.socket.sock", {"clients", RequestFlag::Json}, testing::list_options());
    ASSERT_TRUE(reply.ok()) << reply.error().debug();
    // The test builds the expected list with the same generator and arguments, so the two agree
    // only while its output depends on nothing else.
    EXPECT_EQ(reply.value(), sim::generate_clients_json(6, 1, sim::Schema::Current));
    // Index 4 is the fifth of the six generated clients, so the request names a window that is in
    // the served list.
    const std::string pid = std::to_string(sim::generated_pids(6, 1, sim::Schema::Current)[4]);
    auto focused = compositor_exchange(
        dir + "/.socket.sock",
        {"dispatch hl.dsp.focus({ window = \"pid:" + pid + "\" })", RequestFlag::Json}, testing::list_options());
    ASSERT_TRUE(focused.ok()) << focused.error().debug();
    EXPECT_EQ(focused.value(), "ok");

    EXPECT_EQ(command.stop(), 0);
    // stop() has waited for the exit, so the command's cleanup is finished when this looks.
    EXPECT_FALSE(exists(runtime.path() + "/hypr"));
}

// One line from `fd`, read within five seconds; empty when none came.
std::string event_line(int fd) {
    std::string line;
    // Each round counts as 10 whether it waited or read a byte, so there are at most 500 rounds
    // and a line has to be shorter than that. The longest one expected here takes 23, newline
    // included.
    for (int waited = 0; waited < 5000; waited += 10) {
        pollfd p{fd, POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, 10) <= 0) {
            continue;
        }
        // Reading single bytes leaves the next line in the socket for the next call. A closed
        // connection ends the line too, returning what had come so far.
        if (::recv(fd, &c, 1, 0) != 1 || c == '\n') {
            break;
        }
        line += c;
    }
    return line;
}

TEST(CompositorSimCommand, OnSighupItReadsItsListAgainAndTellsTheEventSocket) {
    TempDir runtime;
    const std::string file = runtime.path() + "/clients.json";
    const std::string one = R"([{"address":"0xa1","class":"kitty","title":"htop","pid":4,)"
                            R"("workspace":{"id":1,"name":"1"}}])";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(one.c_str(), f);
    std::fclose(f);
    SimCommand command({"--runtime-dir", runtime.path(), "--events", "--clients", file});
    const std::string signature_line = command.line();
    ASSERT_EQ(command.line(), "XDG_RUNTIME_DIR=" + runtime.path());
    const std::string dir =
        runtime.path() + "/hypr/" + signature_line.substr(std::string("HYPRLAND_INSTANCE_SIGNATURE=").size());

    const int events = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir + "/.socket2.sock";
    // No terminator is copied; the zeroed addr supplies it, provided the path is shorter than
    // sun_path.
    std::memcpy(addr.sun_path, path.data(), path.size());
    ASSERT_EQ(::connect(events, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    // connect() returns once the connection is queued, before the command has taken it up; a
    // SIGHUP sent at once could be handled with no listener to tell.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // accepted meanwhile

    // Only the title differs from the first list, htop to btop, so the address stays the same and
    // the change is a new title on a known window.
    const std::string two = R"([{"address":"0xa1","class":"kitty","title":"btop","pid":4,)"
                            R"("workspace":{"id":1,"name":"1"}}])";
    f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(two.c_str(), f);
    // Closing flushes the text, so the file is complete before the signal makes the command read
    // it.
    std::fclose(f);
    command.signal(SIGHUP);
    EXPECT_EQ(event_line(events), "windowtitle>>a1");
    EXPECT_EQ(event_line(events), "windowtitlev2>>a1,btop");
    // One request without retries is enough: the events already received show that the file has
    // been read again.
    auto reply = compositor_exchange(dir + "/.socket.sock", {"clients", RequestFlag::Json},
                                     testing::list_options());
    ASSERT_TRUE(reply.ok()) << reply.error().debug();
    EXPECT_EQ(reply.value(), two);
    ::close(events);
    EXPECT_EQ(command.stop(), 0);
    EXPECT_FALSE(exists(path));
    std::remove(file.c_str());
}

TEST(CompositorSimCommand, RefusesAnUnknownSchemaOrLanguage) {
    // The first list spells out its type because the bare braces after it give the compiler
    // nothing to deduce an element type from.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--schema", "v0.56"},
                                                 {"--schema"},
                                                 {"--config-language", "hyprlang"},
                                                 {"--runtime-dir", "/tmp/tessaly_no_such_dir"},
                                                 {"--one-text"},
                                                 {"--one-process", "--real-session"}}) {
        SimCommand command(args);
        // Waits until the command prints or closes its output, so a refusal has run its course
        // before stop() sends SIGTERM and the status 2 is the command's own.
        EXPECT_EQ(command.line(), "") << args[0];
        EXPECT_EQ(command.stop(), 2) << args[0];
    }
}

// A session's list changes between two requests: SIGHUP reads the file
// again; a file that is gone then leaves the list served so far.
TEST(CompositorSimCommand, SighupReadsTheClientsFileAgain) {
    TempDir dir;
    const std::string file = dir.path() + "/clients.json";
    const std::string before = sim::generate_clients_json(3, 1);
    const std::string after = sim::generate_clients_json(4, 2);
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(before.c_str(), f);
    std::fclose(f);
    SimCommand command({"--clients", file});
    const std::string signature_line = command.line();
    const std::string prefix = "HYPRLAND_INSTANCE_SIGNATURE=";
    ASSERT_EQ(signature_line.rfind(prefix, 0), 0u) << signature_line;
    // Without --runtime-dir the command's sockets are looked for under /tmp/hypr.
    const std::string socket = "/tmp/hypr/" + signature_line.substr(prefix.size()) + "/.socket.sock";
    auto listed = [&] {
        auto reply = compositor_exchange(socket, {"clients", RequestFlag::Json},
                                         testing::list_options());
        // A failed exchange becomes text that equals no client list, so the comparison fails and
        // shows the reason.
        return reply.ok() ? reply.value() : "failed: " + reply.error().debug();
    };
    // The signal arrives some time after kill() returns.
    auto listed_within_5s = [&](const std::string& want) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string got = listed();
        // Asks again every 10 ms and returns the last answer even when time runs out, so the
        // caller's EXPECT_EQ shows what was served instead.
        while (got != want && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            got = listed();
        }
        return got;
    };
    EXPECT_EQ(listed(), before);

    f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(after.c_str(), f);
    std::fclose(f);
    command.signal(SIGHUP);
    EXPECT_EQ(listed_within_5s(after), after);

    // Has to succeed, or the next SIGHUP would find the file and the case of a missing one would
    // go untested.
    ASSERT_EQ(std::remove(file.c_str()), 0);
    command.signal(SIGHUP);
    // The list should stay as it is, so there is no change to poll for; a fixed pause gives the
    // signal time to be handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(listed(), after);
    EXPECT_EQ(command.stop(), 0);
}

}  // namespace
}  // namespace tessaly::compositor
