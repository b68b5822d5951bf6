"""What the scenario shares: the tools' places, the compositor's control
socket as the scenario uses it, and the check log.

Every request is one connection, as Hyprland serves them: the request text,
then the reply until the compositor closes. The scenario reaches the socket
where the compositor made it (TESSALY_SOCKET), whatever place a session lets
the plugin find it at.
"""

import json
import os
import socket
import time

RESULTS = "/share/results"
PAYLOAD = "/share/payload"
HOST = os.path.join(PAYLOAD, "bin", "tessaly-host")
PICK = os.path.join(PAYLOAD, "bin", "tessaly-pick")
# The plugin and the tools were built on another release, so they bring the
# JSON library they were linked with.
TOOL_ENV = dict(os.environ, LD_LIBRARY_PATH=os.path.join(PAYLOAD, "lib"))

# A compositor busy mapping a window under emulation has reset a control
# connection now and then (seen at a load of 60): such a request is asked
# again, a few times, before the scene gives up.
RETRIES = 5
TRANSIENT = (ConnectionResetError, ConnectionRefusedError, BrokenPipeError)


def socket_path():
    return os.environ["TESSALY_SOCKET"]


def exchange(text, timeout):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(timeout)
        s.connect(socket_path())
        sent = False
        try:
            s.sendall(text.encode())
            sent = True
            reply = bytearray()
            while chunk := s.recv(65536):
                reply += chunk
        except TRANSIENT as e:
            e.sent = sent
            raise
    return bytes(reply)


def request(text, timeout=30.0):
    """The reply to `text`. A reset connection is asked again; a dispatch
    only when the reset came before the request was sent whole, so that no
    command runs twice."""
    for attempt in range(RETRIES + 1):
        try:
            return exchange(text, timeout)
        except TRANSIENT as e:
            reads = text.startswith("j/") and not text.startswith("j/dispatch")
            if attempt == RETRIES or not (reads or not getattr(e, "sent", False)):
                raise
            print(f"hypr: {text[:40]!r}: {e}; asking again", flush=True)
            time.sleep(0.5 * (attempt + 1))
    raise AssertionError("unreachable")


def decoded(raw):
    """The compositor's JSON as the plugin's rows show it: bytes that are not
    UTF-8 (an X11 title in Latin-1) stand for U+FFFD, one per maximal
    invalid subpart, which is what Python's own decoder does."""
    return json.loads(raw.decode("utf-8", errors="replace"))


def clients_raw():
    return request("j/clients")


def clients():
    return decoded(clients_raw())


def active_address():
    reply = request("j/activewindow")
    window = decoded(reply) if reply.strip() else {}
    return window.get("address")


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
