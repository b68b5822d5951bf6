// The plugin's standard-error lines while the picker runs: the status line
// reads them as they come, and every one of them still reaches the log or,
// without one, standard error once it is given back, once each and in order.
// Each case runs in a child process, since standard error is the process's.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "plugin_words.hpp"

namespace tessaly::pick {
namespace {

void say(std::string_view text) {
    if (::write(STDERR_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::_Exit(10);
    }
}

void expect_newest(const std::optional<std::string>& wanted, int code) {
    if (newest_words() != wanted) {
        std::_Exit(code);
    }
}

// The lines as the plugin writes them, reads of the newest between them.
void speak_and_read() {
    say("one\n");
    expect_newest("one", 11);
    expect_newest(std::nullopt, 12);
    say("two\nthree\n\n");
    expect_newest("three", 13);
    say("four");
    expect_newest("four", 14);
}

TEST(HeldLines, AreAllPrintedOnceInOrderWhenGivenBack) {
    EXPECT_EXIT(
        {
            if (!hold_stderr(std::nullopt)) {
                std::_Exit(3);
            }
            speak_and_read();
            give_back_stderr();
            give_back_stderr();
            say("\nafter\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^one\ntwo\nthree\n\nfour\nafter\n$");
}

TEST(HeldLines, GoToTheLogOnceEachAndNotToStandardError) {
    const std::string log =
        (std::filesystem::temp_directory_path() / ("tessaly-pick-log-" + std::to_string(::getpid())))
            .string();
    EXPECT_EXIT(
        {
            if (!hold_stderr(log)) {
                std::_Exit(3);
            }
            speak_and_read();
            say("\nfive\n");
            give_back_stderr();
            say("after\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^after\n$");
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "one\ntwo\nthree\n\nfour\nfive\n");
    std::filesystem::remove(log);
}

// Drains what the pipe holds now.
std::string drain(int fd) {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// A log that takes less than was written (a FIFO whose reader is slow)
// gets the rest at later reads, and at the end: nothing lost, nothing twice.
TEST(HeldLines, ALogThatIsNotReadyGetsTheRestLater) {
    EXPECT_EXIT(
        {
            int pipe_fds[2];
            if (::pipe2(pipe_fds, O_NONBLOCK) != 0 || ::fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096) < 0) {
                std::_Exit(3);
            }
            if (!hold_stderr("/proc/self/fd/" + std::to_string(pipe_fds[1]))) {
                std::_Exit(4);
            }
            std::string said;
            for (int i = 0; said.size() < 12000; ++i) {
                said += "line " + std::to_string(i) + " of what the plugin said\n";
            }
            say(said);
            (void)newest_words();
            std::string logged = drain(pipe_fds[0]);
            if (logged.empty() || logged.size() >= said.size()) {
                std::_Exit(5);  // the pipe took all of it: nothing was left for later
            }
            for (int reads = 0; logged.size() < said.size() - 4096; ++reads) {
                if (reads == 100) {
                    std::_Exit(8);  // the log is not given what it has still to take
                }
                if (newest_words()) {
                    std::_Exit(6);  // nothing new was said
                }
                logged += drain(pipe_fds[0]);
            }
            give_back_stderr();
            logged += drain(pipe_fds[0]);
            std::_Exit(logged == said ? 0 : 7);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(HeldLines, ALogThatCannotBeOpenedIsNamed) {
    EXPECT_EXIT(
        {
            auto held = hold_stderr(std::string("/nonexistent-dir/pick.log"));
            if (held || held.error() !=
                            "cannot open the log /nonexistent-dir/pick.log: No such file or directory") {
                std::_Exit(3);
            }
            say("still here\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^still here\n$");
}

}  // namespace
}  // namespace tessaly::pick
