#!/usr/bin/env python3
"""The plugin against the compositor of this environment, through the real
plugin loaded by tessaly-host. The compositor's own `j/clients` is the judge,
read by judge.py, which shares nothing with the plugin:
   checks.py OUT_DIR
TESSALY_SESSION names the session; with TESSALY_SETTINGS=1 the plugin is
given a settings file that turns every row setting on, and the rows are
judged by those settings against the windows' focus history, workspaces and
focused window. Each query's rows must be exactly the judge's; each selection
must leave the chosen window focused (`j/activewindow`). Every reply, the
plugin's standard error and each run's result are kept in OUT_DIR/replies/.
"""

import json
import os
import subprocess
import sys
import time

import hypr
import judge
import markup

from hypr import HOST, TOOL_ENV

QUERY_TEXTS = ["", "foot", "~", "é", "🦊", "\"hi\"", "\\Users", "xc", "mutt", "scratch",
               "group", "Zürich–Genève", "zzqqxxjj",
               # A capital letter makes every character count exactly; other
               # letters than A-Z have no case.
               "XClock", "FOOT", "xEYES", "Ö", "köln",
               # Across the class, the separator and the title.
               "ot: mu",
               # The Latin-1 title, its byte shown as U+FFFD.
               "caf", "caf\ufffd"]
# (role of the window to choose, the typed text that lists it)
SELECTIONS = [
    ("same-title-second", "~"),
    ("same-title-first", "~"),
    ("xclock", "xclock"),
    ("xeyes", "XEyes"),
    ("latin1", "caf"),
    ("named-workspace", "mutt"),
    ("special-workspace", "scratchpad"),
    ("group-left", "group left"),
    ("long", "Zürich"),
    ("emoji", "🦊"),
    ("quotes", "\"hi\""),
    ("backslash", "\\Users"),
    ("maximized", "maximized"),
]

# Every row setting away from its default (judge.EVERY_SETTING).
SETTINGS_FILE = """\
// Every row setting on: what the judge's EVERY_SETTING says.
Config(
    prefix: "",
    order: Recent,
    best_match_first: true,
    focused_window: Last,
    special_workspaces: Hidden,
    show_workspace: true,
    words_any_order: true,
)
"""
SETTINGS_TEXTS = ["", "foot", "spot", "lib nvim", "scratch", "~", "mail"]
# (the typed text, the role of the window that must be row 0). With nothing
# typed, row 0 is the window focused before the current one.
SETTINGS_FIRST = [("spot", "spot-whole")]

# The settings that choose and show rows beyond the plain switcher, each alone
# in a settings file of its own, in the first session: (the file's field, what
# the judge makes of it, the typed texts).
ALONE = [
    ("windows: Workspace", judge.RowSettings(windows="Workspace"), ["", "foot", "~"]),
    ("windows: Class", judge.RowSettings(windows="Class"), ["", "~"]),
    ("icons: Desktop", judge.RowSettings(icons="Desktop"), ["", "foot"]),
    ("highlight: true", judge.RowSettings(highlight=True),
     ["", "foot", "é", "\"hi\"", "\\Users", "~", "caf", "ot: mu", "Zürich"]),
]

# A launcher reads its settings as it starts, well before the first keystroke;
# tessaly-host searches at once unless told to wait, and a guest under load
# can take longer than the 200 ms a first search waits for the settings.
AFTER_INIT_MS = "1000"

out_dir = sys.argv[1]
replies = os.path.join(out_dir, "replies")
os.makedirs(replies, exist_ok=True)
checks = hypr.Checks(os.environ["TESSALY_SESSION"])
settings = judge.EVERY_SETTING if os.environ.get("TESSALY_SETTINGS") == "1" else judge.RowSettings()
config_args = []
serial = 0


def keep(name, data):
    with open(os.path.join(replies, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def run(tag, argv):
    """Runs a tool, keeps its output under replies/NN-tag.*, returns it."""
    global serial
    serial += 1
    done = subprocess.run(argv, capture_output=True, env=TOOL_ENV, timeout=60)
    base = f"{serial:02d}-{tag}"
    keep(base + ".stdout", done.stdout)
    keep(base + ".stderr", done.stderr)
    keep(base + ".status", f"{' '.join(argv)}\nexit {done.returncode}\n")
    return done


def query(text):
    return run("query", [HOST, "query", *config_args, "--json", "--", text])


def owed(text):
    """The compositor's list, kept beside the query it judges, and the rows it owes."""
    raw = hypr.clients_raw()
    keep(f"{serial + 1:02d}-clients.json", raw)
    return judge.expected_rows(hypr.decoded(raw), text, settings)


def first_difference(got, want):
    for i, (g, w) in enumerate(zip(got, want)):
        if g != w:
            return f"row {i}: {g!r} against {w!r}"
    return "in the count"


def read_markup(rows, typed, why):
    """Rows in markup read back as Pango reads them: each must parse, and the
    description's bold characters must spell the typed text (under its case
    rule), as the matched characters do."""
    exact = any("A" <= ch <= "Z" for ch in typed)
    plain = []
    for r in rows:
        r = dict(r)
        if not r["use_pango"]:
            why.append(f"row {r['description']!r} is not in markup")
        for field in ("title", "description"):
            parsed = markup.parse(r[field])
            if parsed is None:
                why.append(f"{field} {r[field][:60]!r} is not Pango markup")
                continue
            r[field], bold = parsed
            spelled = "".join(r[field][i] for i in bold)
            want = typed if field == "description" else ""
            if (spelled if exact else spelled.lower()) != (want if exact else want.lower()):
                why.append(f"{field} {r[field][:60]!r} has {spelled!r} in bold for {typed!r}")
        plain.append(r)
    return plain


def check_query(text, label=""):
    want_rows = owed(text)
    done = query(text)
    why = []
    if done.returncode != (0 if want_rows else 1):
        why.append(f"exit {done.returncode}")
    if done.stderr:
        why.append("the plugin wrote: " + done.stderr.decode(errors="replace").strip())
    rows = json.loads(done.stdout) if done.stdout.strip() else []
    if settings.highlight:
        rows = read_markup(rows, text, why)
    got = [(r["title"], r["description"], r["icon"], r["id"]) for r in rows]
    want = [judge.shown(r) for r in want_rows]
    if not judge.order_is_judged(text, settings):
        # The best match first: the scorer orders the rows, so they are
        # judged as a set, the focused window after all of them.
        if want_rows and want_rows[-1]["focused"] and got and got[-1] != want[-1]:
            why.append(f"the focused window's row is not last: {got[-1]!r}")
        got, want = sorted(got), sorted(want)
    if got != want:
        why.append(f"{len(got)} rows, {len(want)} owed; first difference: "
                   + first_difference(got, want))
    checks.record(not why, f"{label}query {text!r}", "; ".join(why[:3]))
    return rows


def focused(address):
    """Whether the compositor reports this window focused, within 2 s."""
    deadline = time.monotonic() + 2
    while hypr.active_address() != address:
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def role_of(made, address):
    return next((m["role"] for m in made.values() if m["address"] == address), address)


def select(made, name, text, row, target):
    """Chooses row `row` of `text`; `target` (an address) must have the focus."""
    done = run("select", [HOST, "select", *config_args, "--row", str(row), "--", text])
    why = []
    if done.returncode != 0 or done.stdout.decode().strip() != "Close":
        why.append(f"exit {done.returncode}, printed {done.stdout.decode().strip()!r}")
    if done.stderr:
        why.append("the plugin wrote: " + done.stderr.decode(errors="replace").strip())
    if not focused(target):
        why.append(f"the focus is on {role_of(made, hypr.active_address())}, "
                   f"not on {role_of(made, target)}")
    keep(f"{serial:02d}-activewindow.json", hypr.request("j/activewindow"))
    checks.record(not why, name, "; ".join(why))


def move_focus_away(made, role):
    home = made["home"]["address"] if role != "home" else made["utf8"]["address"]
    hypr.focus_window(home)
    return focused(home)


def check_selection(made, role, text):
    target = made[role]
    name = f"select {role} ({target['title'][:40]!r}) by {text!r}"
    if not move_focus_away(made, role):
        checks.record(False, name, "could not move the focus away first")
        return
    places = [i for i, r in enumerate(owed(text)) if r["address"] == target["address"]]
    if not places:
        checks.record(False, name, f"the judge owes {text!r} no row for it")
        return
    select(made, name, text, places[0], target["address"])


def check_settings_choices(made):
    # Opening the switcher and choosing at once goes back to the window
    # focused before the current one: the first in the focus history after
    # it (focusHistoryID 1, unless that one has no row).
    move_focus_away(made, "home")
    rows = owed("")
    if not rows or rows[0]["focused"] or rows[0]["history"] is None:
        checks.record(False, "row 0 of '' is a window focused before the current one",
                      f"the judge's row 0 is {rows[0]['description']!r}" if rows else "no rows")
    else:
        select(made, f"select row 0 of '': the window focused before the current one "
               f"(focusHistoryID {rows[0]['history']})", "", 0, rows[0]["address"])
    for text, role in SETTINGS_FIRST:
        done = query(text)
        rows = json.loads(done.stdout) if done.stdout.strip() else []
        first = rows[0]["description"] if rows else None
        want = f"{made[role]['class']}: {made[role]['title']}"
        checks.record(first == want, f"query {text!r}: the best match first", f"row 0 is {first!r}")
        move_focus_away(made, role)
        select(made, f"select row 0 of {text!r}: {role}", text, 0, made[role]["address"])


def check_alone(made):
    global settings
    # The focus on a window of the busiest workspace, whose company is many
    # windows but not all.
    move_focus_away(made, "utf8")
    for field, alone, texts in ALONE:
        config = os.path.join(out_dir, "config-" + field.split(":")[0])
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "tessaly.ron"), "w", encoding="utf-8") as f:
            f.write(f"Config(prefix: \"\", {field})\n")
        config_args[:] = ["--config", config, "--after-init", AFTER_INIT_MS]
        settings = alone
        for text in texts:
            check_query(text, f"{field}: ")
    config_args.clear()
    settings = judge.RowSettings()


def main():
    with open(os.path.join(out_dir, "windows.json"), encoding="utf-8") as f:
        made = {w["role"]: w for w in json.load(f)}
    if settings != judge.RowSettings():
        config = os.path.join(out_dir, "config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "tessaly.ron"), "w", encoding="utf-8") as f:
            f.write(SETTINGS_FILE)
        config_args.extend(["--config", config, "--after-init", AFTER_INIT_MS])
    done = run("check", [HOST, "check"])
    checks.record(done.returncode == 0, "tessaly-host check",
                  done.stderr.decode(errors="replace").strip())
    if config_args:
        for text in SETTINGS_TEXTS:
            check_query(text)
        check_settings_choices(made)
        return
    for text in QUERY_TEXTS:
        check_query(text)
    for role, text in SELECTIONS:
        check_selection(made, role, text)
    if os.environ["TESSALY_SESSION"] == "runtime-dir":
        check_alone(made)


if __name__ == "__main__":
    main()
