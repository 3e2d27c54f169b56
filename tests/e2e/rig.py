"""A private desktop session for one end-to-end test.

Each Session owns: a fresh Xvfb on a free display (-displayfd), openbox on
it, a session D-Bus, private HOME and XDG folders (runtime folder 0700), a
user-dirs.dirs naming the download folder, and a recorder registered as the
default program for http, https, mailto and tel. Everything it starts is
stopped and its folder removed when the session ends. Every wait is bounded.

Only the Python standard library and the X tools (xdotool, xprop, xwininfo,
wmctrl, ImageMagick's import) are used, and tesseract to read text off the
screen.

WaylandSession is the same desktop on Wayland: sway on its headless backend
(no GPU, no input devices), which honours activation tokens, in place of Xvfb
and openbox; it is asked through swaymsg.
"""

import ctypes
import glob
import json
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RECORDER = os.path.join(HERE, "recorder.py")
SCREEN = (1920, 1080)

# Variables passed through from the caller's environment when set.
_PASS_THROUGH = ("PATH", "LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                 "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "G_DEBUG", "G_MESSAGES_DEBUG")


def _become_subreaper():
    """Orphaned grandchildren (the engine's helper processes) come back to us,
    so that they can be reaped and killed instead of lingering."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(36, 1, 0, 0, 0)   # PR_SET_CHILD_SUBREAPER
    except (OSError, AttributeError):
        pass


_become_subreaper()


def wait_for(cond, timeout, what, interval=0.05):
    """Polls cond() until it returns something truthy; raises TimeoutError."""
    deadline = time.monotonic() + timeout
    while True:
        value = cond()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError("timed out after %.1fs waiting for %s" % (timeout, what))
        time.sleep(interval)


def _children_of(pid):
    kids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as f:
                stat = f.read().decode("latin-1")
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == pid:
            kids.append(int(entry))
    return kids


def process_tree(pid):
    """pid and all its live descendants."""
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(_children_of(p))
    return tree


def web_processes(pid):
    """The engine's web processes among pid's descendants."""
    found = []
    for p in process_tree(pid):
        try:
            with open("/proc/%d/comm" % p) as f:
                if f.read().strip() == "WebKitWebProces":     # the name, cut to 15 bytes
                    found.append(p)
        except OSError:
            pass
    return found


def _reap_orphans(known):
    """Kills and reaps children of this process that no Popen owns."""
    for pid in _children_of(os.getpid()):
        if pid in known:
            continue
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass


def _stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(3)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(3)


def read_only_argv(folders, argv):
    """argv run in a mount namespace of its own in which each of `folders` is
    bound onto itself read-only. Root needs nothing more; another user gets
    the namespace through a user namespace of its own. The program keeps the
    pid (unshare and sh exec it)."""
    binds = " && ".join("mount --bind -o ro %s %s" % (shlex.quote(f), shlex.quote(f)) for f in folders)
    user = [] if os.geteuid() == 0 else ["--map-root-user"]
    return (["unshare", "--mount", "--propagation", "private"] + user
            + ["sh", "-c", '%s || exit 125; exec "$@"' % binds, "sh"] + argv)


class Program:
    """A process started in a session: output captured, bounded waits."""

    def __init__(self, session, argv, name, env=None):
        """`env`: variables set for this program alone, over the session's."""
        self.argv = argv
        self.out_path = os.path.join(session.dir, "%s.out" % name)
        self.err_path = os.path.join(session.dir, "%s.err" % name)
        self.started = time.monotonic()
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen(argv, env=dict(session.env, **(env or {})), cwd=session.home,
                                         stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=err, start_new_session=True)
        self.pid = self.proc.pid
        self.ended = None

    def wait(self, timeout):
        """The exit status; raises TimeoutError when the process is still running."""
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError("%s still running after %.1fs" % (os.path.basename(self.argv[0]), timeout))
        if self.ended is None:
            self.ended = time.monotonic()
        return status

    def running(self):
        return self.proc.poll() is None

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def kill(self):
        if self.proc.poll() is None:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(self.pid, sig)
                except ProcessLookupError:
                    break
                try:
                    self.proc.wait(2)
                    break
                except subprocess.TimeoutExpired:
                    continue
        # helpers left in the program's process group
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass


class RootMessages:
    """Client messages sent to the root window, as xev reports them: the
    requests of the EWMH (activate, change state, close) that clients make of
    the window manager."""

    _MESSAGE = re.compile(r"ClientMessage event.*?window (0x[0-9a-f]+),\s+message_type 0x[0-9a-f]+ \((\w+)\)", re.S)

    def __init__(self, session):
        self.prog = Program(session, ["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                            "xev-%d" % len(session._programs))
        # Once xev reports a request of our own, it sees every later one.
        def listening():
            session.run(["wmctrl", "-s", "0"])
            return any(name == "_NET_CURRENT_DESKTOP" for name, _ in self.seen())
        wait_for(listening, 5, "xev to listen", 0.2)

    def seen(self):
        """[(message type, window id)] in the order they were sent."""
        with open(self.prog.out_path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        return [(name, int(window, 16)) for window, name in self._MESSAGE.findall(text)]


class RootWatch:
    """root_watch.c's lines: the server's time when it started listening, the
    _NET_ACTIVE_WINDOW requests and the startup-notification messages."""

    def __init__(self, session, helper):
        self.prog = Program(session, [helper], "root-watch-%d" % len(session._programs))
        self.started_at = int(wait_for(lambda: self._first("now"), 5, "root_watch to listen")[0])

    def _lines(self):
        with open(self.prog.out_path, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n").split(" ", 1) for line in f if line.endswith("\n")]

    def _first(self, kind):
        for line in self._lines():
            if line[0] == kind and len(line) > 1:
                return line[1:]
        return None

    def activations(self):
        """[(window id, source, timestamp)] of the _NET_ACTIVE_WINDOW requests."""
        out = []
        for line in self._lines():
            if line[0] == "active":
                window, source, time_ = line[1].split()
                out.append((int(window, 16), int(source), int(time_)))
        return out

    def startup_messages(self):
        """The startup-notification messages, whole, such as 'remove: ID="x"'."""
        return [line[1] for line in self._lines() if line[0] == "startup" and len(line) > 1]


class Session:
    """One private desktop. Use as a context manager."""

    def __init__(self, proxy_port=None, downloads=True, name="session", home=None):
        """`home`: a home folder of the caller's to use and keep (a profile that
        outlives the session); by default a new, empty one that goes with it."""
        self.dir = tempfile.mkdtemp(prefix="orv-e2e-%s-" % name)
        self.home = home or self._mkdir("home")
        os.makedirs(self.home, exist_ok=True)
        self.config = self._mkdir(os.path.join(self.home, ".config"))
        self.data = self._mkdir(os.path.join(self.home, ".local/share"))
        self.cache = self._mkdir(os.path.join(self.home, ".cache"))
        self.runtime = self._mkdir("runtime", 0o700)
        self.record_path = os.path.join(self.dir, "recorded.txt")
        self.downloads = os.path.join(self.home, "Downloads") if downloads else None
        self.proxy_port = proxy_port
        self._daemons = []
        self._programs = []
        self.display = None
        self.env = {}

    # -- set-up ------------------------------------------------------------
    def __enter__(self):
        try:
            self._write_user_dirs()
            self._register_recorder()
            self._start_display()
            self._start_dbus()
            self._start_wm()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _mkdir(self, rel, mode=0o755):
        path = os.path.join(self.dir, rel)
        os.makedirs(path, exist_ok=True)
        os.chmod(path, mode)
        return path

    def _write_user_dirs(self):
        if self.downloads:
            os.makedirs(self.downloads, exist_ok=True)
            with open(os.path.join(self.config, "user-dirs.dirs"), "w") as f:
                f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')

    def _register_recorder(self):
        apps = os.path.join(self.data, "applications")
        os.makedirs(apps, exist_ok=True)
        schemes = ("http", "https", "mailto", "tel")
        with open(os.path.join(apps, "orvan-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Orvan recorder\nNoDisplay=true\n"
                    "Exec=%s %s %s %%u\n" % (sys.executable, RECORDER, self.record_path)
                    + "MimeType=%s;\n" % ";".join("x-scheme-handler/" + s for s in schemes))
        with open(os.path.join(self.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for s in schemes:
                f.write("x-scheme-handler/%s=orvan-recorder.desktop\n" % s)

    def record_types(self, *mime_types, without=()):
        """Makes the recorder the default program for these content types as
        well (a file type, "inode/directory" for folders), and leaves the
        schemes in `without` with no program at all. Before the program starts."""
        apps = os.path.join(self.data, "applications")
        schemes = [s for s in ("http", "https", "mailto", "tel") if s not in without]
        types = ["x-scheme-handler/" + s for s in schemes] + list(mime_types)
        with open(os.path.join(apps, "orvan-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Orvan recorder\nNoDisplay=true\n"
                    "Exec=%s %s %s %%u\n" % (sys.executable, RECORDER, self.record_path)
                    + "MimeType=%s;\n" % ";".join(types))
        with open(os.path.join(self.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for t in types:
                f.write("%s=orvan-recorder.desktop\n" % t)

    def _base_env(self):
        env = {k: os.environ[k] for k in _PASS_THROUGH if k in os.environ}
        env.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin")
        env.update({
            "LANG": "C.UTF-8",
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": self.data,
            "XDG_CACHE_HOME": self.cache,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_CONFIG_DIRS": "/etc/xdg",
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",              # no accessibility bus
            "GSETTINGS_BACKEND": "memory",    # no dconf; the proxy then comes from the environment
            "LIBGL_ALWAYS_SOFTWARE": "1",
        })
        if self.proxy_port:
            proxy = "http://127.0.0.1:%d" % self.proxy_port
            for k in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"):
                env[k] = proxy
            env["no_proxy"] = env["NO_PROXY"] = ""
        return env

    def _start_x(self):
        self.env = self._base_env()
        for _attempt in range(3):
            xvfb, number = self._spawn_xvfb()
            if number and self._display_ready(xvfb, ":" + number):
                self.display = ":" + number
                self.env["DISPLAY"] = self.display
                self._daemons.append(xvfb)
                return
            _stop(xvfb)
        raise RuntimeError("Xvfb did not start; see %s" % os.path.join(self.dir, "xvfb.log"))

    def _spawn_xvfb(self):
        """Starts Xvfb on a display of its own choosing; returns it and the display number."""
        r, w = os.pipe()
        with open(os.path.join(self.dir, "xvfb.log"), "ab") as log:
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % SCREEN,
                                     "-nolisten", "tcp", "-noreset"],
                                    pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=log,
                                    start_new_session=True)
        os.close(w)
        # Xvfb writes the number and the line break separately, and dies if the
        # pipe is closed in between: read up to the line break.
        text, deadline = b"", time.monotonic() + 10
        try:
            while not text.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([r], [], [], max(0.0, deadline - time.monotonic()))
                chunk = os.read(r, 64) if ready else b""
                if not chunk:
                    break
                text += chunk
        finally:
            os.close(r)
        return xvfb, text.decode().strip() if text.endswith(b"\n") else ""

    def _display_ready(self, xvfb, display):
        env = dict(self.env, DISPLAY=display)
        def answers():
            if xvfb.poll() is not None:
                return "dead"
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTED"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=5)
            return "up" if r.returncode == 0 else None
        try:
            return wait_for(answers, 10, "display %s" % display) == "up"
        except TimeoutError:
            return False

    def _start_dbus(self):
        address = "unix:path=%s/bus" % self.runtime
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                "--address=" + address, "--print-address=1"],
                               env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               start_new_session=True)
        self._daemons.append(bus)
        ready, _, _ = select.select([bus.stdout], [], [], 10)
        started = bool(ready) and bool(bus.stdout.readline())
        bus.stdout.close()
        if not started:
            raise RuntimeError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_display(self):
        self._start_x()

    def _start_wm(self):
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
        self._daemons.append(wm)
        wait_for(lambda: self._root_prop("_NET_SUPPORTING_WM_CHECK"), 10, "openbox")

    # -- tear-down -----------------------------------------------------------
    def close(self):
        for prog in self._programs:
            prog.kill()
        for d in reversed(self._daemons):
            _stop(d)
        known = {p.pid for p in self._programs} | {d.pid for d in self._daemons}
        _reap_orphans(known)
        if os.environ.get("ORV_E2E_KEEP"):
            print("kept session folder", self.dir, file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    # -- programs ------------------------------------------------------------
    def launch(self, argv, name=None, read_only=(), env=None):
        """`read_only`: folders that this program alone sees mounted read-only,
        as on a read-only home or a full disk: writes there fail with EROFS,
        whoever the user (root included), while the test itself still writes.
        `env`: variables for this program alone."""
        name = name or "%s-%d" % (os.path.basename(argv[0]), len(self._programs))
        argv = list(argv)
        if read_only:
            argv = read_only_argv(read_only, argv)
        prog = Program(self, argv, name, env)
        self._programs.append(prog)
        return prog

    def run(self, argv, timeout=10, check=True):
        """Runs a short tool in the session; returns its stdout as text."""
        r = subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=timeout)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (argv[0], r.returncode, r.stderr.decode()[-500:]))
        return r.stdout.decode("utf-8", "replace")

    # -- the recorder ----------------------------------------------------------
    def recorded(self):
        try:
            with open(self.record_path, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def recorded_environment(self):
        """The engine's variables (WEBKIT_*) and startup ids each recorder
        launch was given, one list of "NAME=value" a launch."""
        try:
            with open(self.record_path + ".env", encoding="utf-8") as f:
                return [line.split() for line in f]
        except FileNotFoundError:
            return []

    def wait_recorded(self, url, timeout=20):   # a loaded machine starts the recorder slowly
        return wait_for(lambda: url in self.recorded(), timeout, "the recorder to receive %s" % url)

    # -- windows -------------------------------------------------------------
    def _root_prop(self, name):
        out = self.run(["xprop", "-root", name], check=False)
        return None if "not found" in out or "no such atom" in out else out

    def windows(self, title=None, pid=None):
        """Managed top-level windows as (id, pid, title), in stacking order."""
        out = self.run(["wmctrl", "-lp"], check=False)
        found = []
        for line in out.splitlines():
            parts = line.split(None, 4)
            if len(parts) < 4:
                continue
            wid, wpid = int(parts[0], 16), int(parts[2])
            name = parts[4] if len(parts) > 4 else ""
            if (title is None or name == title) and (pid is None or wpid == pid):
                found.append((wid, wpid, name))
        return found

    def wait_window(self, title, timeout=20, pid=None):
        hits = wait_for(lambda: self.windows(title, pid), timeout, "a window titled %r" % title)
        return hits[0][0]

    def title(self, wid):
        out = self.run(["xprop", "-id", str(wid), "_NET_WM_NAME"], check=False)
        m = re.search(r'= "(.*)"$', out.strip())
        return m.group(1) if m else None

    def wm_state(self, wid):
        """The set of _NET_WM_STATE atoms, e.g. {'_NET_WM_STATE_HIDDEN'}."""
        out = self.run(["xprop", "-id", str(wid), "_NET_WM_STATE"], check=False)
        return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out))

    def active_window(self):
        out = self._root_prop("_NET_ACTIVE_WINDOW") or ""
        m = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(m.group(1), 16) if m else None

    def frame_extents(self, wid):
        out = self.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], check=False)
        nums = [int(n) for n in re.findall(r"-?\d+", out.split("=", 1)[1])] if "=" in out else []
        return tuple(nums) if len(nums) == 4 else (0, 0, 0, 0)   # left, right, top, bottom

    def geometry(self, wid):
        """Inner size and outer (frame) position: {x, y, width, height, inner_x, inner_y}."""
        out = self.run(["xwininfo", "-id", str(wid)])
        val = {k: int(re.search(r"%s:\s+(-?\d+)" % k, out).group(1))
               for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
        left, _, top, _ = self.frame_extents(wid)
        ax, ay = val["Absolute upper-left X"], val["Absolute upper-left Y"]
        return {"x": ax - left, "y": ay - top, "width": val["Width"], "height": val["Height"],
                "inner_x": ax, "inner_y": ay}

    def wait_geometry(self, wid, timeout=5, **want):
        def ok():
            g = self.geometry(wid)
            return g if all(g[k] == v for k, v in want.items()) else None
        try:
            return wait_for(ok, timeout, "geometry %s" % want, 0.1)
        except TimeoutError as e:
            raise TimeoutError("%s; last %s" % (e, self.geometry(wid)))

    def wait_state(self, wid, present=(), absent=(), timeout=5):
        def ok():
            s = self.wm_state(wid)
            return s or True if set(present) <= s and not (set(absent) & s) else None
        return wait_for(ok, timeout, "window state +%s -%s" % (list(present), list(absent)), 0.1)

    def move(self, wid, x, y):
        """Moves the outer frame's top-left corner to (x, y)."""
        self.run(["xdotool", "windowmove", str(wid), str(x), str(y)])

    def resize(self, wid, width, height):
        """Sets the inner size."""
        self.run(["xdotool", "windowsize", str(wid), str(width), str(height)])

    def maximize(self, wid, on=True):
        self.run(["wmctrl", "-i", "-r", hex(wid), "-b",
                  ("add" if on else "remove") + ",maximized_vert,maximized_horz"])

    def fullscreen(self, wid, on=True):
        """Full screen on or off, as the window manager's key does it."""
        self.run(["wmctrl", "-i", "-r", hex(wid), "-b", ("add" if on else "remove") + ",fullscreen"])

    def minimize(self, wid):
        self.run(["xdotool", "windowminimize", str(wid)])

    def activate(self, wid):
        self.run(["wmctrl", "-i", "-a", hex(wid)])

    def close_window(self, wid):
        self.run(["wmctrl", "-i", "-c", hex(wid)])

    def key(self, *keys):
        self.run(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def type(self, text):
        """Types `text` into the focused window, one key after another."""
        self.run(["xdotool", "type", "--delay", "40", text])

    def click(self, x, y, button=1, modifiers=()):
        # (no --sync: it waits for motion, and never returns when the pointer is already there)
        cmd = ["xdotool", "mousemove", str(x), str(y), "sleep", "0.1"]
        for m in modifiers:
            cmd += ["keydown", m]
        cmd += ["click", str(button)]
        for m in reversed(modifiers):
            cmd += ["keyup", m]
        self.run(cmd)

    def watch_root_messages(self):
        """Starts recording the requests that clients send to the window
        manager (client messages on the root window) from now on."""
        watch = RootMessages(self)
        self._programs.append(watch.prog)
        return watch

    def watch_root(self, helper):
        """Starts `helper` (root_watch.c), which records the activation
        requests and startup-notification messages sent on the root window
        with their data, from now on."""
        watch = RootWatch(self, helper)
        self._programs.append(watch.prog)
        return watch

    def pixels(self, x, y, width, height):
        """RGB triples of a rectangle of the screen, row by row."""
        out = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                              "-depth", "8", "rgb:-"], env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=20, check=True).stdout
        return [tuple(out[i:i + 3]) for i in range(0, len(out), 3)]

    def screenshot(self, path):
        self.run(["import", "-window", "root", path], timeout=20)
        return path

    def popups(self):
        """Geometry (x, y, width, height) of each shown window that the window
        manager does not manage (override-redirect: menus, tooltips)."""
        tree = self.run(["xwininfo", "-root", "-children"])
        out = []
        for wid in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.M):
            info = self.run(["xwininfo", "-id", wid], check=False)
            if "Map State: IsViewable" not in info or "Override Redirect State: yes" not in info:
                continue
            field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
            out.append((field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                        field("Height")))
        return out

    def read_text(self, x, y, width, height, pieces=False, chars=None):
        """The text a user reads in a rectangle of the screen, line by line, as
        tesseract makes it out (grey, enlarged three times: a menu's or a
        label's small print reads reliably then). Empty lines are left out.
        With `pieces`, the rectangle is first cut where a band of at least 12
        columns holds nothing dark, and each piece (a label, a button, a text
        field) is read on its own, left to right: read together, a row of
        controls runs their text into one line of guesses. `chars`, when
        given, are the only characters read (a "1" is then not taken for an
        "l")."""
        if not pieces:
            return self._ocr(x, y, width, height, "6", chars)
        rgb = self.pixels(x, y, width, height)
        dark = [any(sum(rgb[r * width + c]) < 3 * 110 for r in range(height)) for c in range(width)]
        out, start, blank = [], None, 0
        for c in range(width + 12):
            if c < width and dark[c]:
                if start is None:
                    start = c
                blank = 0
            elif start is not None:
                blank += 1
                if blank >= 12 or c >= width:
                    end = c - blank + 1
                    text = " ".join(self._ocr(x + max(start - 4, 0), y, end - start + 8, height, "7", chars))
                    if text:
                        out.append(text)
                    start, blank = None, 0
        return out

    def _ocr(self, x, y, width, height, mode, chars=None):
        shot = os.path.join(self.dir, "read-text.png")
        self.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                  "-colorspace", "Gray", "-resize", "300%", shot], timeout=20)
        only = ["-c", "tessedit_char_whitelist=" + chars] if chars else []
        out = subprocess.run(["tesseract", shot, "-", "--psm", mode] + only, env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=30, check=True, text=True).stdout
        return [line.strip() for line in out.splitlines() if line.strip()]

# sway refuses to run as root; as root the compositor runs as this user.
COMPOSITOR_UID = 65534     # "nobody"

SWAY_CONFIG = """\
output HEADLESS-1 resolution %dx%d position 0 0
xwayland disable
# A window that asks with a token the compositor gave out comes forward.
focus_on_window_activation focus
# Windows keep the size they ask for, with no border, as on a stacking desktop.
for_window [app_id=".*"] floating enable
default_border none
default_floating_border none
""" % SCREEN


class WaylandSession(Session):
    """The desktop on Wayland: sway, headless. Windows are sway's containers,
    named by their con_id; a window's place is the compositor's alone."""

    wayland = True

    def _start_display(self):
        self.env = self._base_env()
        self.env["GDK_BACKEND"] = "wayland"
        self.env["XDG_SESSION_TYPE"] = "wayland"
        # The compositor's own folder: its user's when it runs as another one.
        self.sway_dir = tempfile.mkdtemp(prefix="orv-e2e-sway-")
        os.chmod(self.sway_dir, 0o700)
        config = os.path.join(self.sway_dir, "config")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG)
        argv = ["sway", "--config", config]
        if os.geteuid() == 0:
            os.chown(self.sway_dir, COMPOSITOR_UID, COMPOSITOR_UID)
            os.chown(config, COMPOSITOR_UID, COMPOSITOR_UID)
            argv = ["setpriv", "--reuid=%d" % COMPOSITOR_UID, "--regid=%d" % COMPOSITOR_UID,
                    "--clear-groups"] + argv
        env = {"PATH": self.env["PATH"], "HOME": self.sway_dir, "XDG_RUNTIME_DIR": self.sway_dir,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
               "WLR_HEADLESS_OUTPUTS": "1", "LANG": "C.UTF-8"}
        with open(os.path.join(self.dir, "sway.log"), "ab") as log:
            sway = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    start_new_session=True)
        self._daemons.append(sway)

        def sockets():
            if sway.poll() is not None:
                raise RuntimeError("sway ended (%d); see %s" % (sway.returncode, os.path.join(self.dir, "sway.log")))
            display = [p for p in glob.glob(os.path.join(self.sway_dir, "wayland-*")) if not p.endswith(".lock")]
            ipc = glob.glob(os.path.join(self.sway_dir, "sway-ipc.*.sock"))
            return (display[0], ipc[0]) if display and ipc else None
        display, ipc = wait_for(sockets, 10, "sway's sockets")
        # The programs find the display in their own runtime folder, as in a
        # real session (the engine's sandbox binds it from there).
        name = os.path.basename(display)
        os.link(display, os.path.join(self.runtime, name))
        self.env["WAYLAND_DISPLAY"] = name
        self.env["SWAYSOCK"] = ipc
        self.display = name
        wait_for(lambda: self.run(["swaymsg", "-t", "get_version"], check=False), 10, "sway to answer")

    def _start_wm(self):
        pass

    def close(self):
        super().close()
        shutil.rmtree(getattr(self, "sway_dir", ""), ignore_errors=True)

    # -- windows -------------------------------------------------------------
    def tree(self):
        return json.loads(self.run(["swaymsg", "-r", "-t", "get_tree"]))

    def views(self):
        """Every window (view) of the tree, as sway describes it."""
        found, todo = [], [self.tree()]
        while todo:
            node = todo.pop(0)
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(node)
            todo.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return found

    def view(self, wid):
        for node in self.views():
            if node["id"] == wid:
                return node
        raise RuntimeError("no window %d" % wid)

    def windows(self, title=None, pid=None):
        return [(v["id"], v["pid"], v.get("name") or "") for v in self.views()
                if (title is None or v.get("name") == title) and (pid is None or v["pid"] == pid)]

    def title(self, wid):
        return self.view(wid).get("name")

    def app_id(self, wid):
        return self.view(wid).get("app_id")

    def active_window(self):
        for v in self.views():
            if v.get("focused"):
                return v["id"]
        return None

    def wm_state(self, wid):
        """The window's states, named as on X11 where there is one."""
        v = self.view(wid)
        return {"_NET_WM_STATE_FULLSCREEN"} if v.get("fullscreen_mode") else set()

    def geometry(self, wid):
        """The window's size; its place is the compositor's (x and y are where
        sway put it)."""
        r = self.view(wid)["rect"]
        return {"x": r["x"], "y": r["y"], "width": r["width"], "height": r["height"],
                "inner_x": r["x"], "inner_y": r["y"]}

    def _command(self, wid, command):
        self.run(["swaymsg", "[con_id=%d] %s" % (wid, command)])

    def move(self, wid, x, y):
        self._command(wid, "move position %d %d" % (x, y))

    def resize(self, wid, width, height):
        self._command(wid, "resize set width %d px height %d px" % (width, height))

    def activate(self, wid):
        self._command(wid, "focus")

    def close_window(self, wid):
        self._command(wid, "kill")

    # Each wtype is a new keyboard: the client takes its keymap first, and a
    # key sent at once is lost.
    _WTYPE = ["wtype", "-s", "150"]
    # xdotool's modifier names as wtype (a virtual keyboard) takes them.
    _MODIFIERS = {"ctrl": "ctrl", "shift": "shift", "alt": "alt", "super": "logo"}

    def key(self, *keys):
        """Presses each of `keys` (xdotool's form: "ctrl+shift+r", "F5")."""
        argv = self._WTYPE[:]
        for combo in keys:
            *modifiers, name = combo.split("+")
            mods = [self._MODIFIERS[m.lower()] for m in modifiers]
            for m in mods:
                argv += ["-M", m]
            argv += ["-k", name]
            for m in reversed(mods):
                argv += ["-m", m]
        self.run(argv)

    def type(self, text):
        self.run(self._WTYPE + ["-d", "40", text])

    def _unsupported(self, *args, **kwargs):
        raise unittest.SkipTest("not on a Wayland desktop")

    maximize = minimize = click = watch_root_messages = pixels = screenshot = _unsupported
    popups = read_text = _ocr = _unsupported
