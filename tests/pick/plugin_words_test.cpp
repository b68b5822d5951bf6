// The plugin's standard-error lines while the picker runs: the status line
// reads them as they come, and every one of them still reaches the log or,
// without one, standard error once it is given back, once each and in order.
// Each case runs in a child process, since standard error is the process's.

#include <gtest/gtest.h>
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
