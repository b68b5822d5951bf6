"""What the scenario shares: the tools' places, the compositor's control
socket as the scenario uses it, and the check log.

Every request is one connection, as Hyprland serves them: the request text,
then the reply until the compositor closes.
"""

import json
import os
import socket
import time

RESULTS = "/share/results"
PAYLOAD = "/share/payload"
HOST = os.path.join(PAYLOAD, "bin", "tessaly-host")
PICK = os.path.join(PAYLOAD, "bin", "tessaly-pick")
FILTER = os.path.join(PAYLOAD, "bin", "tessaly-filter")
# The plugin and the tools were built on another release, so they bring the
# JSON library they were linked with.
TOOL_ENV = dict(os.environ, LD_LIBRARY_PATH=os.path.join(PAYLOAD, "lib"))


def socket_path():
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], "hypr",
                        os.environ["HYPRLAND_INSTANCE_SIGNATURE"], ".socket.sock")


def request(text, timeout=30.0):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(timeout)
        s.connect(socket_path())
        s.sendall(text.encode())
        reply = bytearray()
        while chunk := s.recv(65536):
            reply += chunk
    return bytes(reply)


def clients_raw():
    return request("j/clients")


def clients():
    return json.loads(clients_raw())


def active_address():
    reply = request("j/activewindow")
    window = json.loads(reply) if reply.strip() else {}
    return window.get("address")


def described(clients):
    """The windows the plugin makes a row for, each with the row's description."""
    return [(c, f"{c['class']}: {c['title']}") for c in clients if c["class"] or c["title"]]


def lua_string(text):
    return json.dumps(text)  # a JSON string literal is a valid Lua string here


def dispatch(lua):
    reply = request("dispatch " + lua).decode(errors="replace")
    if reply.strip() != "ok":
        raise RuntimeError(f"dispatch {lua}: {reply.strip()}")


def focus_window(address):
    dispatch("hl.dsp.focus({ window = %s })" % lua_string("address:" + address))


def focus_workspace(workspace):
    dispatch("hl.dsp.focus({ workspace = %s })" % (
        workspace if isinstance(workspace, int) else lua_string(workspace)))


def wait_until(what, probe, timeout=120.0):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout:.0f} s for {what}")
        time.sleep(0.25)


class Checks:
    """Appends one line per check to results/checks: PASS or FAIL, the session, the name."""

    def __init__(self, session):
        self.session = session
        self.failed = 0

    def record(self, ok, name, why=""):
        line = f"{'PASS' if ok else 'FAIL'} {self.session}: {name}"
        if not ok and why:
            line += f": {why}"
        if not ok:
            self.failed += 1
        print(line, flush=True)
        with open(os.path.join(RESULTS, "checks"), "a", encoding="utf-8") as log:
            log.write(line + "\n")
        return ok
