// Desktop entries as the icon lookup reads them: one table of files and what
// each says, then the lookup's rules over a few entries, and where the
// entries are looked for.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/application_dirs.hpp"
#include "desktop/desktop_entry.hpp"
#include "desktop/icon_names.hpp"

namespace tessaly::desktop {
namespace {

// Every input here is a literal: entry texts go to parse_desktop_entry, DesktopEntry values built
// by hand go to IconNames, and settings passed as plain arguments go to application_dirs. The
// three stages do not feed one another, so a parsing failure cannot show up as a lookup failure.
// Each IconNames gets all its add calls, then finish, and is asked through icon_for only after
// that. Most checks walk a table and name the failing row in their message.
struct EntryCase {
    std::string name;
    std::string text;
    // An empty string differs from none: the main group was found but gave no usable icon, as in
    // the NoIcon and IconNotUtf8 rows.
    std::optional<std::string> icon;  // none: no entry at all
    // Rows that leave this out still check it: ActionGroupsAreNotTheEntry expects an empty class
    // although its action group sets one.
    std::string wm_class = {};
    bool hidden = false;
};

TEST(DesktopEntry, ReadsTheMainGroupsIconAndClass) {
    const std::vector<EntryCase> cases = {
        {"Plain", "[Desktop Entry]\nType=Application\nName=Foot\nIcon=foot\n", "foot"},
        {"WithClass", "[Desktop Entry]\nIcon=vscode\nStartupWMClass=Code\n", "vscode", "Code"},
        {"BlanksAroundTheEquals", "[Desktop Entry]\nIcon = foot \n", "foot"},
        {"CarriageReturns", "[Desktop Entry]\r\nIcon=foot\r\n", "foot"},
        {"Comments", "# Icon=no\n[Desktop Entry]\n# Icon=no\nIcon=yes\n", "yes"},
        {"Localised", "[Desktop Entry]\nIcon[de]=nein\nIcon=ja\n", "ja"},
        {"FirstWins", "[Desktop Entry]\nIcon=first\nIcon=second\n", "first"},
        {"ActionGroupsAreNotTheEntry",
         "[Desktop Entry]\nName=A\n[Desktop Action new]\nIcon=action\nStartupWMClass=x\n", ""},
        {"ActionBeforeTheEntry", "[Desktop Action a]\nIcon=no\n[Desktop Entry]\nIcon=yes\n", "yes"},
        {"Escapes", "[Desktop Entry]\nIcon=my\\sicon\\\\x\n", "my icon\\x"},
        {"AbsolutePath", "[Desktop Entry]\nIcon=/opt/app/icon.png\n", "/opt/app/icon.png"},
        {"Hidden", "[Desktop Entry]\nIcon=gone\nHidden=true\n", "gone", "", true},
        {"NoIcon", "[Desktop Entry]\nName=x\n", ""},
        {"IconNotUtf8", "[Desktop Entry]\nIcon=caf\xE9\n", ""},
        {"NoMainGroup", "[Other]\nIcon=x\n", std::nullopt},
        {"Empty", "", std::nullopt},
        {"GroupNameIsExact", "[desktop entry]\nIcon=x\n", std::nullopt},
    };
    for (const EntryCase& c : cases) {
        const std::optional<DesktopEntry> entry = parse_desktop_entry(c.text);
        // Must stop the test on a mismatch: past this line both optionals are full or both are
        // empty, which makes the dereferences of c.icon and entry below valid.
        ASSERT_EQ(entry.has_value(), c.icon.has_value()) << c.name;
        if (!entry) {
            continue;
        }
        EXPECT_EQ(entry->icon, *c.icon) << c.name;
        EXPECT_EQ(entry->startup_wm_class, c.wm_class) << c.name;
        EXPECT_EQ(entry->hidden, c.hidden) << c.name;
    }
}

// Always a visible entry; the test that needs a hidden one builds its DesktopEntry directly.
DesktopEntry entry(std::string icon, std::string wm_class = {}) {
    return DesktopEntry{std::move(icon), std::move(wm_class), false};
}

// The classes the switchers' users name, and the entries that name their icons.
TEST(IconNames, ClassThenFileNameThenItsLastDottedPart) {
    IconNames icons;
    icons.add("org.wezfurlong.wezterm.desktop", entry("org.wezfurlong.wezterm"));
    icons.add("jetbrains-idea.desktop", entry("intellij-idea", "jetbrains-idea"));
    icons.add("code.desktop", entry("vscode", "Code"));
    icons.add("steam_app_570.desktop", entry("steam_icon_570"));
    icons.add("org.gnome.Nautilus.desktop", entry("org.gnome.Nautilus"));
    icons.add("foot.desktop", entry("foot"));
    // Added after foot.desktop and still the answer for "foot", so the kind of match outranks the
    // order of adding. "Foot" is not exactly this class, so it falls to the file name foot.desktop
    // and gets "foot".
    icons.add("footclient.desktop", entry("foot-client", "foot"));
    // Neither this entry nor the one without an icon may answer: asking for "Hidden" or "noicon"
    // gives back the class itself, just as for "firefox", which has no entry.
    icons.add("hidden.desktop", DesktopEntry{"hidden-icon", "Hidden", true});
    icons.add("noicon.desktop", entry(""));
    icons.finish();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm"},
        {"jetbrains-idea", "intellij-idea"},
        {"Code", "vscode"},
        // StartupWMClass is compared exactly; the file name ignoring case.
        {"code", "vscode"},
        {"CODE", "vscode"},
        {"steam_app_570", "steam_icon_570"},
        {"nautilus", "org.gnome.Nautilus"},
        {"Nautilus", "org.gnome.Nautilus"},
        // The entry whose StartupWMClass is the class wins over the file name.
        {"foot", "foot-client"},
        {"Foot", "foot"},
        {"Hidden", "Hidden"},
        {"noicon", "noicon"},
        {"firefox", "firefox"},
        {"gnome", "gnome"},
        {"", ""},
    };
    // "gnome" comes back unchanged because only the last dotted part of org.gnome.Nautilus counts,
    // not a middle one.
    for (const auto& [class_, icon] : cases) {
        EXPECT_EQ(icons.icon_for(class_), icon) << "class \"" << class_ << '"';
    }
}

// The first entry added for a rule wins: a directory read first overrides.
TEST(IconNames, TheFirstEntryForEachRuleWins) {
    IconNames icons;
    icons.add("a.desktop", entry("first", "Term"));
    icons.add("b.desktop", entry("second", "Term"));
    icons.add("x.Term.desktop", entry("third"));
    icons.add("y.term.desktop", entry("fourth"));
    icons.finish();
    EXPECT_EQ(icons.icon_for("Term"), "first");
    // No class is exactly "term" and no whole file name matches, so the last dotted part decides,
    // ignoring case: x.Term and y.term both fit, and x.Term was added first.
    EXPECT_EQ(icons.icon_for("term"), "third");
}

TEST(ApplicationDirs, FromTheBaseDirectoryVariables) {
    struct Case {
        // Null stands for an unset variable; the first two rows expect null and empty to give the
        // same defaults.
        const char* data_home;
        const char* data_dirs;
        const char* home;
        // Compared as a whole vector, so order and duplicates count: "/data/" with "/a:/b/:/a"
        // gives three directories, the second "/a" dropped and no slash doubled.
        std::vector<std::string> dirs;
    };
    const Case cases[] = {
        {nullptr,
         nullptr,
         "/home/u",
         {"/home/u/.local/share/applications", "/usr/local/share/applications",
          "/usr/share/applications"}},
        {"",
         "",
         "/home/u",
         {"/home/u/.local/share/applications", "/usr/local/share/applications",
          "/usr/share/applications"}},
        {"/data/",
         "/a:/b/:/a",
         nullptr,
         {"/data/applications", "/a/applications", "/b/applications"}},
        // Relative paths are ignored, as are empty ones.
        {"data", "relative::/c", "home", {"/c/applications"}},
        {nullptr, "/nix/profile/share", nullptr, {"/nix/profile/share/applications"}},
        {"/same", "/same", nullptr, {"/same/applications"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(application_dirs(c.data_home, c.data_dirs, c.home), c.dirs)
            << (c.data_home ? c.data_home : "(unset)") << " | "
            << (c.data_dirs ? c.data_dirs : "(unset)");
    }
}

}  // namespace
}  // namespace tessaly::desktop
