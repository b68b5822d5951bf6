#!/usr/bin/env python3
"""A picture of tessaly-pick at work on the real compositor: the picker in a
foot window of its own, on an empty workspace, with a text typed and its rows
shown, taken by grim from the compositor's screen:
   screenshot.py PNG
"""

import os
import subprocess
import sys
import time

import hypr
from hypr import PICK, TOOL_ENV

# A text that lists many of the scene's windows, none of them with
# characters the guest's one font cannot draw (emoji, CJK).
TYPED = "e"
TITLE = "tessaly-pick"


def main():
    png = sys.argv[1]
    checks = hypr.Checks("scene")
    hypr.focus_workspace(9)
    picker = subprocess.Popen(
        # The picker starts once the compositor has tiled the window to its
        # size, so its first drawing is its last.
        ["foot", "--title", TITLE, "--override", "font=DejaVu Sans Mono:size=11",
         "sh", "-c", f"sleep 2; exec {PICK} --query {TYPED} --height 16"],
        env=TOOL_ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    try:
        hypr.wait_until("the picker's window", lambda: any(
            c["title"] == TITLE for c in hypr.clients()), timeout=60)
        # The picker draws its first rows within 100 ms of its start; the
        # software renderer needs a moment more to put them on the screen.
        time.sleep(5)
        done = subprocess.run(["grim", png], capture_output=True, timeout=60)
        ok = done.returncode == 0 and os.path.getsize(png) > 0
        checks.record(ok, f"a screenshot of tessaly-pick with {TYPED!r} typed",
                      done.stderr.decode(errors="replace").strip())
    finally:
        picker.terminate()
        picker.wait(timeout=10)
        hypr.focus_workspace(1)


if __name__ == "__main__":
    main()
