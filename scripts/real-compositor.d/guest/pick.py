#!/usr/bin/env python3
"""tessaly-pick as a person uses it, in a real terminal (tmux): type a text,
move to the row, press Enter, and the compositor focuses that window.
   pick.py OUT_DIR
"""

import json
import os
import subprocess
import sys
import time

import hypr
import judge
from hypr import PICK, TOOL_ENV

TMUX = ["tmux", "-L", "tessaly-real-compositor", "-f", "/dev/null"]

# (role of the window to choose, the text to type)
PICKS = [("xclock", "xclock"), ("same-title-second", "~"), ("named-workspace", "mutt"),
         ("latin1", "caf")]

out_dir = sys.argv[1]
picks_dir = os.path.join(out_dir, "pick")
os.makedirs(picks_dir, exist_ok=True)
checks = hypr.Checks(os.environ["TESSALY_SESSION"])


def tmux(*args):
    return subprocess.run(TMUX + list(args), capture_output=True, text=True, env=TOOL_ENV)


def screen():
    return tmux("capture-pane", "-p", "-t", "pick").stdout


def wait_for(what, probe, timeout=20.0):
    try:
        return hypr.wait_until(what, probe, timeout)
    except TimeoutError:
        return None


def pick(made, role, text, n):
    target = made[role]
    name = f"tessaly-pick: type {text!r}, choose {role}"
    places = [i for i, r in enumerate(judge.expected_rows(hypr.clients(), text))
              if r["address"] == target["address"]]
    if not places:
        return checks.record(False, name, f"the judge owes {text!r} no row for it")
    row = places[0]

    hypr.focus_window(made["home"]["address"])
    base = os.path.join(picks_dir, f"{n}-{role}")
    command = (f"{PICK} --print-result --log {base}.log > {base}.stdout; "
               f"echo $? > {base}.status; sleep 100000")
    tmux("kill-server")
    tmux("new-session", "-d", "-s", "pick", "-x", "160", "-y", "40", command)
    wait_for("the picker's prompt", lambda: "foot: htop" in screen())
    tmux("send-keys", "-t", "pick", "-l", text)
    # The typed text's rows are on screen once the window that does not
    # match it is gone and the chosen one is there.
    shown = wait_for("the typed text's rows", lambda: (
        "foot: htop" not in screen() and target["title"][:30] in screen()))
    for _ in range(row):
        tmux("send-keys", "-t", "pick", "Down")
    time.sleep(0.5)
    before = screen()
    tmux("send-keys", "-t", "pick", "Enter")
    status = wait_for("the picker to exit", lambda: os.path.exists(base + ".status") and
                      open(base + ".status").read().strip())
    with open(base + ".screen", "w", encoding="utf-8") as f:
        f.write(before)
    tmux("kill-server")

    why = []
    if not shown:
        why.append("the rows for the typed text never showed")
    if status != "0":
        why.append(f"exit {status}")
    result = open(base + ".stdout").read().strip() if os.path.exists(base + ".stdout") else ""
    if result != "Close":
        why.append(f"printed {result!r}")
    deadline = time.monotonic() + 2
    while hypr.active_address() != target["address"] and time.monotonic() < deadline:
        time.sleep(0.1)
    now = hypr.active_address()
    if now != target["address"]:
        other = next((m["role"] for m in made.values() if m["address"] == now), now)
        why.append(f"the focus is on {other}")
    return checks.record(not why, name, "; ".join(why))


def main():
    with open(os.path.join(out_dir, "windows.json"), encoding="utf-8") as f:
        made = {w["role"]: w for w in json.load(f)}
    for n, (role, text) in enumerate(PICKS):
        pick(made, role, text, n)


if __name__ == "__main__":
    main()
