#!/usr/bin/env python3
"""The plugin against the compositor of this environment, through the real
plugin loaded by tessaly-host. The compositor's own `j/clients` is the judge:
   checks.py OUT_DIR
Each query's rows must be every window with a class or a title, in the
compositor's order, described "class: title", that the plugin's scorer
(tessaly-filter, the same scorer over lines) matches for the text. Each
selection must leave the chosen window focused (`j/activewindow`). Every
reply, the plugin's standard error and each run's result are kept in
OUT_DIR/replies/.
"""

import json
import os
import subprocess
import sys
import time

import hypr

from hypr import FILTER, HOST, TOOL_ENV, described

QUERY_TEXTS = ["", "foot", "~", "é", "🦊", "\"hi\"", "\\Users", "xc", "mutt", "scratch",
               "group", "Zürich–Genève", "zzqqxxjj"]
# (role of the window to choose, the typed text that lists it)
SELECTIONS = [
    ("same-title-second", "~"),
    ("same-title-first", "~"),
    ("xclock", "xclock"),
    ("xeyes", "XEyes"),
    ("named-workspace", "mutt"),
    ("special-workspace", "scratchpad"),
    ("group-left", "group left"),
    ("long", "Zürich"),
    ("emoji", "🦊"),
    ("quotes", "\"hi\""),
    ("backslash", "\\Users"),
    ("maximized", "maximized"),
]

out_dir = sys.argv[1]
replies = os.path.join(out_dir, "replies")
os.makedirs(replies, exist_ok=True)
checks = hypr.Checks(os.environ["TESSALY_SESSION"])
serial = 0


def keep(name, data):
    with open(os.path.join(replies, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def run(tag, argv, stdin=None):
    """Runs a tool, keeps its output under replies/NN-tag.*, returns it."""
    global serial
    serial += 1
    done = subprocess.run(argv, input=stdin, capture_output=True, env=TOOL_ENV, timeout=60)
    base = f"{serial:02d}-{tag}"
    keep(base + ".stdout", done.stdout)
    keep(base + ".stderr", done.stderr)
    keep(base + ".status", f"{' '.join(argv)}\nexit {done.returncode}\n")
    return done


def expected_descriptions(text, windows):
    if text == "":
        return [d for _, d in windows]
    lines = "".join(d + "\n" for _, d in windows).encode()
    done = run("filter", [FILTER, "--", text], stdin=lines)
    return done.stdout.decode().splitlines()


def query(text):
    return run("query", [HOST, "query", "--json", "--", text])


def check_query(text):
    raw = hypr.clients_raw()
    keep(f"{serial + 1:02d}-clients.json", raw)
    windows = described(json.loads(raw))
    want = expected_descriptions(text, windows)
    done = query(text)
    name = f"query {text!r}"
    why = []
    if done.returncode != (0 if want else 1):
        why.append(f"exit {done.returncode}")
    if done.stderr:
        why.append("the plugin wrote: " + done.stderr.decode(errors="replace").strip())
    rows = json.loads(done.stdout) if done.stdout.strip() else []
    got = [r["description"] for r in rows]
    if got != want:
        why.append(f"{len(got)} rows, {len(want)} expected; first difference: "
                   + next((f"row {i}: {g!r} against {w!r}" for i, (g, w) in
                           enumerate(zip(got, want)) if g != w), "in the count"))
    by_description = {}
    for c, d in windows:
        by_description.setdefault(d, []).append(c)
    for r in rows:
        owners = by_description.get(r["description"], [])
        if r["icon"] not in {c["class"] for c in owners}:
            why.append(f"row {r['description']!r} has icon {r['icon']!r}")
        if r["id"] is None or (r["id"] & 0xFFFFFFFF) not in {c["pid"] & 0xFFFFFFFF for c in owners}:
            why.append(f"row {r['description']!r} has id {r['id']!r}, not its window's pid")
    checks.record(not why, name, "; ".join(why))


def focused(address):
    """Whether the compositor reports this window focused, within 2 s."""
    deadline = time.monotonic() + 2
    while hypr.active_address() != address:
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def check_selection(made, role, text):
    target = made[role]
    name = f"select {role} ({target['title'][:40]!r}) by {text!r}"
    windows = described(hypr.clients())
    description = f"{target['class']}: {target['title']}"
    # The target's place among the windows with its description is its place
    # among the rows with that description.
    same = [c["address"] for c, d in windows if d == description]
    rows = json.loads(query(text).stdout or b"[]")
    places = [i for i, r in enumerate(rows) if r["description"] == description]
    if target["address"] not in same or len(places) != len(same):
        checks.record(False, name, f"{len(places)} rows for {len(same)} such windows")
        return
    row = places[same.index(target["address"])]

    home = made["home"]["address"] if role != "home" else made["utf8"]["address"]
    hypr.focus_window(home)
    if not focused(home):
        checks.record(False, name, "could not move the focus away first")
        return
    done = run("select", [HOST, "select", "--row", str(row), "--", text])
    why = []
    if done.returncode != 0 or done.stdout.decode().strip() != "Close":
        why.append(f"exit {done.returncode}, printed {done.stdout.decode().strip()!r}")
    if done.stderr:
        why.append("the plugin wrote: " + done.stderr.decode(errors="replace").strip())
    if not focused(target["address"]):
        now = hypr.active_address()
        other = next((m["role"] for m in made.values() if m["address"] == now), now)
        why.append(f"the focus is on {other}, not on {target['address']}")
    keep(f"{serial:02d}-activewindow.json", hypr.request("j/activewindow"))
    checks.record(not why, name, "; ".join(why))


def main():
    with open(os.path.join(out_dir, "windows.json"), encoding="utf-8") as f:
        made = {w["role"]: w for w in json.load(f)}
    done = run("check", [HOST, "check"])
    checks.record(done.returncode == 0, "tessaly-host check",
                  done.stderr.decode(errors="replace").strip())
    for text in QUERY_TEXTS:
        check_query(text)
    for role, text in SELECTIONS:
        check_selection(made, role, text)


if __name__ == "__main__":
    main()
