"""The rows a switcher owes for a typed text, worked out from the
compositor's own window list (`j/clients`) alone. Written from the switcher's
contract, not from its code: nothing here is shared with the plugin or its
tools, so a fault in the plugin's matcher, its ids or its row settings cannot
hide behind the same fault in the judge.

The contract, as the README and the settings table state it:
- every window whose class or title is not empty has a row, described
  "class: title", its icon the class, titled "Hyprland";
- the typed text matches when its characters appear in that description in
  order; only A-Z and a-z have case, and a capital A-Z anywhere in the text
  makes every character match exactly, otherwise A-Z and a-z match either way;
  every other character matches only itself;
- rows follow the compositor's order;
- a row's id is the window's pid widened with its sign; the k-th window
  (from 0, in the compositor's order) of one pid with one description has
  that id XOR k << 32;
- the settings (RowSettings) choose, order and title the rows; `icons:
  Desktop` names a row's icon by the desktop entries of its class.
"""

import os
from dataclasses import dataclass

ROW_TITLE = "Hyprland"
SPECIAL = "special:"


@dataclass
class RowSettings:
    recent: bool = False             # order: Recent
    best_match_first: bool = False
    focused_window: str = "Listed"   # Listed | Last | Hidden
    special_hidden: bool = False     # special_workspaces: Hidden
    show_workspace: bool = False
    words_any_order: bool = False
    windows: str = "All"             # All | Workspace | Monitor | Class
    icons: str = "Class"             # Class | Desktop
    # Rows in markup: the caller reads them back to their plain text.
    highlight: bool = False


EVERY_SETTING = RowSettings(recent=True, best_match_first=True, focused_window="Last",
                            special_hidden=True, show_workspace=True, words_any_order=True)


def fold(ch):
    return chr(ord(ch) + 32) if "A" <= ch <= "Z" else ch


def holds_in_order(description, typed):
    exact = any("A" <= ch <= "Z" for ch in typed)
    want = iter(typed if exact else map(fold, typed))
    next_char = next(want, None)
    for ch in description:
        if next_char is None:
            break
        if (ch if exact else fold(ch)) == next_char:
            next_char = next(want, None)
    return next_char is None


def matches(description, typed, settings):
    if settings.words_any_order and " " in typed:
        # Each word on its own, in any order; a text without a blank is
        # matched whole, as without the setting.
        return all(holds_in_order(description, word) for word in typed.split(" ") if word)
    return holds_in_order(description, typed)


def workspace_title(window):
    name = (window.get("workspace") or {}).get("name") or ""
    if not name:
        return ROW_TITLE
    if name.startswith(SPECIAL):
        own = name[len(SPECIAL):]
        return f"Scratchpad {own}" if own else "Scratchpad"
    if name.isascii() and name.isdigit():
        return f"Workspace {name}"
    return name


def row_id(pid, ordinal):
    return (pid & 0xFFFFFFFFFFFFFFFF) ^ (ordinal << 32)


def history(window):
    value = window.get("focusHistoryID")
    return value if isinstance(value, int) and not isinstance(value, bool) and value >= 0 else None


def application_dirs():
    """$XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS's, as the
    base directory rules name them (relative paths ignored)."""
    home = os.environ.get("XDG_DATA_HOME") or ""
    if not home.startswith("/"):
        home = os.path.join(os.environ.get("HOME", ""), ".local/share")
    dirs = [home] + (os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share").split(":")
    return [os.path.join(d, "applications") for d in dirs if d.startswith("/")]


def desktop_entries():
    """Each entry file's [Desktop Entry] keys, by file name; an earlier
    directory's file hides a later one of the same name."""
    entries = {}
    for base in application_dirs():
        names = sorted(os.listdir(base)) if os.path.isdir(base) else []
        for name in names:
            path = os.path.join(base, name)
            if not name.endswith(".desktop") or name in entries or not os.path.isfile(path):
                continue
            keys, group = {}, None
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    line = line.strip()
                    if line.startswith("["):
                        group = line
                    elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                        key, value = line.split("=", 1)
                        keys.setdefault(key.strip(), value.strip())
            entries[name] = keys
    return entries


def desktop_icon(class_, entries):
    """The icon of the entry whose StartupWMClass is the class, else of the
    one whose file name is (ignoring case), else whose file name's last
    dotted part is; otherwise the class."""
    usable = [(name[:-len(".desktop")], keys) for name, keys in entries.items()
              if keys.get("Icon") and keys.get("Hidden") != "true"]
    for rule in (lambda stem, keys: keys.get("StartupWMClass") == class_,
                 lambda stem, keys: stem.lower() == class_.lower(),
                 lambda stem, keys: stem.split(".")[-1].lower() == class_.lower()):
        for stem, keys in usable:
            if class_ and rule(stem, keys):
                return keys["Icon"]
    return class_


def company(clients, settings):
    """Under `windows`, whether a window keeps its row: it shares the
    focused window's workspace, monitor or class. None when every window
    does (All, or no window is marked focused)."""
    marked = [w for w in clients if history(w) is not None]
    if settings.windows == "All" or not marked:
        return None
    focused = min(marked, key=history)
    key = {
        "Workspace": lambda w: (w.get("workspace") or {}).get("name"),
        "Monitor": lambda w: w.get("monitor"),
        "Class": lambda w: w["class"],
    }[settings.windows]
    return lambda w: key(w) == key(focused)


def expected_rows(clients, typed, settings=RowSettings()):
    """The rows, each a dict with title, description, icon, id and the
    window's address (which the rows do not show), in the owed order. With
    best_match_first and a typed text the order among the rows is the
    scorer's; the caller judges that order apart (see order_is_judged)."""
    seen = {}
    rows = []
    keeps = company(clients, settings)
    entries = desktop_entries() if settings.icons == "Desktop" else {}
    for window in clients:
        description = f"{window['class']}: {window['title']}"
        key = (window["pid"], description)
        ordinal = seen.get(key, 0)
        seen[key] = ordinal + 1
        if not window["class"] and not window["title"]:
            continue
        if not matches(description, typed, settings):
            continue
        name = (window.get("workspace") or {}).get("name") or ""
        if settings.special_hidden and name.startswith(SPECIAL):
            continue
        focused = history(window) == 0
        if focused and settings.focused_window == "Hidden":
            continue
        if keeps is not None and not keeps(window):
            continue
        rows.append({
            "title": workspace_title(window) if settings.show_workspace else ROW_TITLE,
            "description": description,
            "icon": desktop_icon(window["class"], entries) if entries else window["class"],
            "id": row_id(window["pid"], ordinal),
            "address": window["address"],
            "focused": focused,
            "history": history(window),
        })
    if settings.recent:
        # Sorting is stable: windows outside the history keep the
        # compositor's order after those in it.
        rows.sort(key=lambda r: (r["history"] is None, r["history"] or 0))
    if settings.focused_window == "Last":
        rows.sort(key=lambda r: r["focused"])
    return rows


def order_is_judged(typed, settings):
    return not (settings.best_match_first and typed)


def shown(row):
    """What the host's --json prints of a row, for comparing."""
    return (row["title"], row["description"], row["icon"], row["id"])
