// Which words of the plugin tell tessaly-host that a search had no list, or
// that a choice was not focused.

#include <gtest/gtest.h>

#include <string>

#include "plugin_stderr.hpp"
#include "support/readable.hpp"

namespace tessaly::host {
namespace {

TEST(PluginWords, OnlyTheLeftOutNoticeLeavesTheSearchGood) {
    const std::string left_out =
        "A window without a usable \"title\" was left out of the hypr socket's list; later ones "
        "are left out silently\n";
    struct Case {
        std::string words;
        bool failed;
    };
    const Case cases[] = {
        {"", false},
        {left_out, false},
        {left_out.substr(0, left_out.size() - 1), false},  // its newline lost
        {"A error occured while parsing the output from the hypr socket: SocketIo(Connection "
         "refused (os error 111) at /tmp/hypr/x/.socket.sock)\n",
         true},
        {"Is hyprland running?\n", true},
        {"wtf no unicode?\n", true},
        // Each line counts: a failure after the notice, or before it.
        {left_out + "Is hyprland running?\n", true},
        {"Is hyprland running?\n" + left_out, true},
        // Words that only look like the notice in part.
        {"A window without a usable \"title\"\n", true},
        {"x: A window without a usable \"title\" was left out of the hypr socket's list\n", true},
        // The settings' lines, written beside a search that reached its list.
        {"tessaly.ron: highlight takes false or true; it stays false\n", false},
        {"tessaly.ron: windows: Monitor lists every window: the compositor's window list does "
         "not say which window has the focus\n" + left_out,
         false},
        {"tessaly.ron: order takes Compositor or Recent; it stays Compositor\n"
         "Is hyprland running?\n",
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(says_search_failed(c.words), c.failed) << test::shown(c.words);
    }
}

TEST(PluginWords, OnlyTheNoteThatTheCompositorPicksLeavesAChoiceGood) {
    const std::string picks =
        "The chosen window is gone and none of process 50's 2 windows shows its text; focusing "
        "pid:50, whichever of them the compositor picks\n";
    struct Case {
        std::string words;
        bool failed;
    };
    const Case cases[] = {
        {"", false},
        {picks, false},
        {picks.substr(0, picks.size() - 1), false},  // its newline lost
        {"Sed: DispatchRejected(\"No such window found\")\n", true},
        {picks + "Sed: SocketIo(read timed out after 5000 ms)\n", true},
        {"Sed: SocketIo(read timed out after 5000 ms)\n" + picks, true},
        {"The chosen window is gone\n", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(says_focus_failed(c.words), c.failed) << test::shown(c.words);
    }
}

}  // namespace
}  // namespace tessaly::host
