#!/usr/bin/env python3
"""Opens the windows of a session users have, on the compositor of this
environment, and writes what it made to OUT_DIR/windows.json (role, address,
title, class of each). Every window is placed through the compositor's own
dispatchers and checked where it landed, so a later check that fails is about
the plugin, not about the scene.
   windows.py OUT_DIR
"""

import json
import os
import subprocess
import sys
import time

import hypr

HERE = os.path.dirname(os.path.abspath(__file__))
HOLD = os.path.join(HERE, "hold-title")

# 300 characters, letters beyond ASCII among them.
LONG_TITLE = ("A very long title: " + "Zürich–Genève 0123456789 " * 12)[:300]

# (role, title) of the plain foot terminals on workspace 1, in opening order.
TERMINALS = [
    ("home", "htop"),
    ("utf8", "Grüße aus Köln — naïve café"),
    ("emoji", "🦊 fox 🚀 launch 日本語"),
    ("quotes", "say \"hi\" to 'everyone'"),
    ("backslash", "C:\\Users\\tessaly\\notes.txt"),
    ("long", LONG_TITLE),
]
# "caf" and the Latin-1 byte E9 (é), written by printf from its octal escape.
LATIN1_TITLE_PRINTF = "caf\\351"
LATIN1_TITLE_BYTES = b'"title": "caf\xe9"'
LATIN1_TITLE = "caf\ufffd"
SPOT_TITLES = ["spot the difference", "soup, pot, tea"]
FILLERS = ["ssh build-host", "man tessaly-pick", "python3", "git log --oneline",
           "cargo build --release", "top", "less /var/log/syslog", "ranger ~/Downloads",
           "nvim src/lib.cpp", "cmus", "weechat"]

children = []


def spawn(argv):
    children.append(subprocess.Popen(argv, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))


def wait_titled(title, count=1):
    """The addresses of the windows with this title, once there are `count`."""
    def probe():
        found = [c["address"] for c in hypr.clients() if c["title"] == title]
        return found if len(found) >= count else None
    return hypr.wait_until(f"{count} window(s) titled {title!r}", probe)


def window(address):
    return next(c for c in hypr.clients() if c["address"] == address)


def hide_special():
    for monitor in json.loads(hypr.request("j/monitors")):
        name = (monitor.get("specialWorkspace") or {}).get("name", "")
        if name.startswith("special:"):
            hypr.dispatch("hl.dsp.workspace.toggle_special(%s)"
                          % hypr.lua_string(name[len("special:"):]))


def foot(*titles):
    """Opens one terminal per title and gives their addresses in the same
    order. One at a time: several windows mapping at once under emulation
    have hung the compositor."""
    addresses = []
    for title in titles:
        spawn(["foot", HOLD, title])
        addresses.append(wait_titled(title)[0])
    return addresses


def main():
    out_dir = sys.argv[1]
    made = []
    checks = hypr.Checks("scene")

    def keep(role, address, workspace="1"):
        w = window(address)
        made.append({"role": role, "address": address, "title": w["title"], "class": w["class"],
                     "workspace": workspace})
        return w

    hypr.focus_workspace(1)
    for (role, _), address in zip(TERMINALS, foot(*(title for _, title in TERMINALS))):
        keep(role, address)

    # One terminal server, two windows with the same title: one process, two
    # windows that only their address tells apart.
    spawn(["foot", "--server"])
    hypr.wait_until("the foot server's socket", lambda: any(
        n.startswith("foot-") for n in os.listdir(os.environ["XDG_RUNTIME_DIR"])))
    spawn(["footclient", HOLD, "~"])
    wait_titled("~")
    spawn(["footclient", HOLD, "~"])
    first, second = wait_titled("~", 2)
    keep("same-title-first", first)
    keep("same-title-second", second)

    # X11 programs under Xwayland, started by the compositor, which gives them
    # its X display.
    for program in ("xeyes", "xclock"):
        hypr.dispatch("hl.dsp.exec_cmd(%s)" % hypr.lua_string(program))
        w = keep(program, wait_titled(program)[0])
        checks.record(w["xwayland"] is True, f"{program} runs under Xwayland")

    # An X11 title in ISO-8859-1, as older X programs set one: in the C
    # locale the toolkit writes the title's bytes into WM_NAME as they are,
    # and the compositor copies them into its reply, where they are not UTF-8.
    hypr.dispatch("hl.dsp.exec_cmd(%s)" % hypr.lua_string(
        "LC_ALL=C xclock -title \"$(printf '%s')\"" % LATIN1_TITLE_PRINTF))
    [latin1] = wait_titled(LATIN1_TITLE)
    w = keep("latin1", latin1)
    raw = hypr.clients_raw()
    checks.record(LATIN1_TITLE_BYTES in raw and w["xwayland"] is True,
                  "an Xwayland window titled in Latin-1, its byte E9 in the reply as it is",
                  f"title {w['title']!r}")

    # Three windows opened here, then each moved or changed through the
    # focus, as a user does with a key binding.
    floating, mail, scratch = foot("floating calculator", "mutt: inbox (3 new)",
                                   "scratchpad notes")
    hypr.focus_window(floating)
    hypr.dispatch('hl.dsp.window.float({ action = "toggle" })')
    w = keep("floating", floating)
    checks.record(w["floating"] is True, "a floating window")

    hypr.focus_window(mail)
    hypr.dispatch('hl.dsp.window.move({ workspace = "name:mail" })')
    w = keep("named-workspace", mail, "mail")
    checks.record(w["workspace"].get("name") == "mail",
                  "a window on the named workspace 'mail'", json.dumps(w["workspace"]))

    hypr.focus_window(scratch)
    hypr.dispatch('hl.dsp.window.move({ workspace = "special:scratch" })')
    w = keep("special-workspace", scratch, "special:scratch")
    checks.record(w["workspace"].get("name") == "special:scratch",
                  "a window on the special workspace 'scratch'", json.dumps(w["workspace"]))
    # Moving a window there shows the special workspace, and new windows
    # would open on it until it is hidden again.
    hide_special()

    # A group: the second window opens into the group the focused one made.
    hypr.focus_workspace(2)
    [left] = foot("group left: make test")
    hypr.focus_window(left)
    hypr.dispatch("hl.dsp.group.toggle()")
    [right] = foot("group right: journalctl -f")
    keep("group-left", left, "2")
    w = keep("group-right", right, "2")
    checks.record(sorted(w["grouped"]) == sorted([left, right]), "a group of two windows",
                  json.dumps(w["grouped"]))

    hypr.focus_workspace(3)
    [address] = foot("maximized: vim README.md")
    hypr.focus_window(address)
    hypr.dispatch("hl.dsp.window.fullscreen({ mode = 1 })")
    w = keep("maximized", address, "3")
    checks.record(w["fullscreen"] == 1, "a maximized window",
                  f"fullscreen {w['fullscreen']!r}")

    # Two titles for the best match first: "spot" lies whole in the first and
    # scattered over the second, which is opened later and so focused more
    # recently.
    hypr.focus_workspace(5)
    for role, address in zip(("spot-whole", "spot-scattered"), foot(*SPOT_TITLES)):
        keep(role, address, "5")

    hypr.focus_workspace(4)
    for i, address in enumerate(foot(*FILLERS)):
        keep(f"filler-{i}", address, "4")

    hypr.focus_workspace(1)
    hypr.focus_window(made[0]["address"])

    placed = {c["address"]: c["workspace"].get("name") for c in hypr.clients()}
    astray = [f"{w['role']} on {placed.get(w['address'])!r}" for w in made
              if placed.get(w["address"]) != w["workspace"]]
    checks.record(not astray, "every window on its workspace", ", ".join(astray))
    raw = hypr.clients_raw()
    checks.record(len(hypr.clients()) >= 30, "30 windows or more", f"{len(hypr.clients())}")
    checks.record(len(raw) > 8192, "the window list is longer than 8192 bytes", f"{len(raw)}")
    with open(os.path.join(out_dir, "windows.json"), "w", encoding="utf-8") as f:
        json.dump(made, f, ensure_ascii=False, indent=1)
    with open(os.path.join(out_dir, "pids"), "w") as f:
        f.write("\n".join(str(c.pid) for c in children) + "\n")


if __name__ == "__main__":
    main()
