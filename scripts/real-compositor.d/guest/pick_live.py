#!/usr/bin/env python3
"""tessaly-pick's rows that follow the session and its keys that change
windows, in a real terminal (tmux): a window that opens while the picker is
open shows in its rows without a keystroke (and how long after the
compositor's event, from the event socket), Alt-Enter brings a window from
another workspace to the active one, and Shift-Delete closes a window; each
confirmed by the compositor's own j/clients. The windows it opens are closed
again, so the scene stays as windows.py made it.
   pick_live.py OUT_DIR
"""

import json
import os
import re
import select
import socket
import subprocess
import sys
import time

import hypr
from hypr import PICK, TOOL_ENV

TMUX = ["tmux", "-L", "tessaly-real-compositor-live", "-f", "/dev/null"]
HOLD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hold-title")
TYPED = "tessaly live:"
FAR = "tessaly live: far away"
OPENED = "tessaly live: opened meanwhile"
CSI = re.compile(rb"\x1b(\[[0-?]*[ -/]*[@-~]|[()][0-9A-Za-z]|[=>78])")
OCTAL = re.compile(rb"\\([0-7]{3})")

out_dir = sys.argv[1]
base = os.path.join(out_dir, "pick-live")
checks = hypr.Checks(os.environ["TESSALY_SESSION"])
opened = []


def tmux(*args):
    return subprocess.run(TMUX + list(args), capture_output=True, text=True, env=TOOL_ENV)


def screen():
    return tmux("capture-pane", "-p", "-t", "live").stdout


def rows():
    """The rows on screen (their descriptions) and the highlighted one's place."""
    lines = screen().splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith("> ")), None)
    if start is None:
        return [], -1
    found, highlighted = [], -1
    for line in lines[start + 1:]:
        if line.startswith("> "):
            highlighted = len(found)
        elif not line.startswith("  "):
            continue  # the status line, or what is below the picker
        found.append(line[2:].split("  ", 1)[-1].strip())
    return found, highlighted


def wait_for(what, probe, timeout=20.0):
    try:
        return hypr.wait_until(what, probe, timeout)
    except TimeoutError:
        return None


def listed(address):
    return any(c["address"] == address for c in hypr.clients())


def open_foot(title):
    subprocess.Popen(["foot", HOLD, title], stdin=subprocess.DEVNULL,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    address = wait_for(f"a window titled {title!r}", lambda: next(
        (c["address"] for c in hypr.clients() if c["title"] == title), None))
    if address:
        opened.append(address)
    return address


def highlight(text):
    """Moves the highlight to the row that holds `text`; whether it is there."""
    for _ in range(40):
        shown, at = rows()
        target = next((i for i, row in enumerate(shown) if text in row), None)
        if target is None:
            return False
        if target == at:
            return True
        tmux("send-keys", "-t", "live", "Down" if target > at else "Up")
        time.sleep(0.2)
    return False


def shown_after_event(events, title, spawn):
    """Milliseconds from the event that names `title` reaching the event
    socket to the picker's output holding it, both read as they come (the
    output through a tmux control-mode client); none when either never came.
    `spawn` opens the window once both are watched."""
    control = subprocess.Popen(TMUX + ["-C", "attach", "-t", "live"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, env=TOOL_ENV)
    out = control.stdout.fileno()
    os.set_blocking(out, False)
    time.sleep(1)  # the client's own first output, before the window opens
    try:
        while os.read(out, 1 << 16):
            pass
    except BlockingIOError:
        pass
    spawn()
    event_at = shown_at = None
    pending = control_pending = shown = b""
    wanted = title.encode()
    deadline = time.monotonic() + 20
    while (event_at is None or shown_at is None) and time.monotonic() < deadline:
        ready, _, _ = select.select([events, out], [], [], 0.5)
        now = time.monotonic()
        if events in ready:
            pending += events.recv(1 << 16)
            *lines, pending = pending.split(b"\n")
            if event_at is None and any(wanted in line for line in lines):
                event_at = now
        if out in ready:
            try:
                data = os.read(out, 1 << 20)
            except BlockingIOError:
                data = b""
            # "%output %PANE TEXT", the text's control bytes and backslashes
            # written as octal escapes.
            *lines, control_pending = (control_pending + data).split(b"\n")
            for line in lines:
                if line.startswith(b"%output "):
                    shown += OCTAL.sub(lambda m: bytes([int(m.group(1), 8)]),
                                       line.split(b" ", 2)[-1])
            if shown_at is None and wanted in CSI.sub(b"", shown):
                shown_at = now
    control.stdin.close()
    control.wait()
    if event_at is None or shown_at is None:
        return None
    return max(0.0, (shown_at - event_at) * 1000)


def main():
    with open(os.path.join(out_dir, "windows.json"), encoding="utf-8") as f:
        home = next(w for w in json.load(f) if w["role"] == "home")
    hypr.focus_workspace(6)
    far = open_foot(FAR)
    hypr.focus_workspace(1)
    hypr.focus_window(home["address"])
    active = json.loads(hypr.request("j/activeworkspace"))
    events = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    events.connect(os.path.join(os.path.dirname(os.environ["TESSALY_SOCKET"]), ".socket2.sock"))

    command = f"{PICK} --log {base}.log; echo $? > {base}.status; sleep 100000"
    tmux("kill-server")
    tmux("new-session", "-d", "-s", "live", "-x", "160", "-y", "40", command)
    wait_for("the picker's prompt", lambda: "foot: htop" in screen())
    tmux("send-keys", "-t", "live", "-l", TYPED)
    wait_for("the far window's row", lambda: any(FAR in row for row in rows()[0]))

    # A window opened now: its row comes without a keystroke.
    ms = shown_after_event(events, OPENED, lambda: subprocess.Popen(
        ["foot", HOLD, OPENED], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL))
    near = wait_for(f"a window titled {OPENED!r}", lambda: next(
        (c["address"] for c in hypr.clients() if c["title"] == OPENED), None))
    if near:
        opened.append(near)
    with open(base + ".ms", "w") as f:
        f.write(f"{ms}\n")
    if ms is not None:
        print(f"the opened window's row: on screen {ms:.0f} ms after the compositor's event",
              flush=True)
    checks.record(ms is not None, "tessaly-pick: a window opened while it is open shows in its "
                  "rows without a keystroke", "the row never came")

    # Alt-Enter: the far window comes to the active workspace.
    name = "tessaly-pick: Alt-Enter brings a window from workspace 6 to the active one"
    if far and highlight(FAR):
        tmux("send-keys", "-t", "live", "M-Enter")
        moved = wait_for("the far window on the active workspace", lambda: any(
            c["address"] == far and c["workspace"].get("name") == active.get("name")
            for c in hypr.clients()), timeout=10)
        checks.record(bool(moved), name, f"status line: {screen().splitlines()[1:2]}")
    else:
        checks.record(False, name, "its row was not on screen")

    # Shift-Delete closes each; the rows follow.
    for title, address in ((FAR, far), (OPENED, near)):
        name = f"tessaly-pick: Shift-Delete closes {title!r}, and its row goes"
        if not address or not highlight(title):
            checks.record(False, name, "its row was not on screen")
            continue
        tmux("send-keys", "-t", "live", "S-DC")
        gone = wait_for("the window closed", lambda: not listed(address), timeout=10)
        row_gone = wait_for("its row gone", lambda: not any(title in row for row in rows()[0]),
                            timeout=10)
        checks.record(bool(gone and row_gone), name,
                      f"listed: {not gone}, row shown: {not row_gone}; "
                      f"status line: {screen().splitlines()[1:2]}")

    with open(base + ".screen", "w", encoding="utf-8") as f:
        f.write(screen())
    tmux("send-keys", "-t", "live", "Escape")
    wait_for("the picker to exit", lambda: os.path.exists(base + ".status"), timeout=10)
    tmux("kill-server")
    events.close()


if __name__ == "__main__":
    try:
        main()
    finally:
        # The scene stays as it was for the sessions after this one.
        for address in opened:
            if listed(address):
                hypr.request("dispatch hl.dsp.window.close({ window = %s })"
                             % hypr.lua_string("address:" + address))
        hypr.focus_workspace(1)
