"""One copy per user: a second launch hands off to the first and exits."""

import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import harness
import rig
from harness import APP_ID, TITLE

HIDDEN = ["_NET_WM_STATE_HIDDEN"]
OTHER_UID = 65534      # "nobody": the second local user of these tests
HANDOFF_TIMEOUT = 20   # how long a launch waits for the running copy, in seconds

# A listener of another user: holds the instance lock "<base>-sim" and listens
# on "<base>-siw" with that user's credentials. It answers every connection
# with the one-byte acknowledgement, as if it had taken the hand-off, and
# prints "got N" for every N bytes it is sent, so a test can see that nothing
# reached it. With "bind-first" the socket is bound before the user is changed
# (only root can plant it so in a folder of ours); otherwise the folder must be
# writable by that user.
_PLANTED_LISTENER = r"""
import fcntl, os, socket, sys
base, uid, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if mode != "bind-first":
    os.setgid(uid); os.setuid(uid)
os.umask(0)
lock = os.open(base + "-sim", os.O_RDWR | os.O_CREAT, 0o666)
fcntl.flock(lock, fcntl.LOCK_EX)
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(base + "-siw")
if mode == "bind-first":
    os.setgid(uid); os.setuid(uid)
s.listen(8)
print("ready", flush=True)
while True:
    c, _ = s.accept()
    c.settimeout(2)
    try:
        while True:
            b = c.recv(65536)
            if not b:
                break
            print("got", len(b), flush=True)
            c.sendall(b"\x01")
    except OSError:
        pass
    c.close()
"""



def wait_stopped(pid, timeout=10.0):
    """Waits until every thread of `pid` has stopped: a stop signal is only
    taken by each thread when it next runs, which on a busy machine can be
    after a launch has already been answered."""
    def states():
        out = []
        for tid in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                    out.append(f.read().rpartition(")")[2].split()[0])
            except FileNotFoundError:
                pass
        return out
    rig.wait_for(lambda: all(state == "T" for state in states()), timeout, "process %d to stop" % pid)

class PlantedListener:
    """_PLANTED_LISTENER, run as OTHER_UID."""

    def __init__(self, test, folder, mode):
        self.output = None
        self.proc = subprocess.Popen([sys.executable, "-c", _PLANTED_LISTENER, os.path.join(folder, APP_ID),
                                      str(OTHER_UID), mode],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        test.addCleanup(self.stop)
        line = self.proc.stdout.readline()
        if line.strip() != b"ready":
            _, err = self.proc.communicate(timeout=5)
            self.output = ""
            test.fail("the planted listener did not start: %s" % err.decode())

    def stop(self):
        """Ends the listener; what it printed after "ready"."""
        if self.output is None:
            self.proc.kill()
            out, _ = self.proc.communicate(timeout=5)
            self.output = out.decode()
        return self.output


def handoff_frame(payload):
    """A hand-off frame: the tag 1542 (64 bits), the length (32 bits), the payload."""
    return struct.pack("<QI", 1542, len(payload)) + payload


@harness.also_on_wayland("test_a_launch_while_the_first_copy_is_still_loading_is_answered_before_its_window_opens")
class SingleInstanceTest(harness.OrvanelTest):

    def test_a_second_launch_exits_at_once_and_brings_the_first_window_back(self):
        first, wid = self.start_app()
        self.session.minimize(wid)
        self.session.wait_state(wid, present=["_NET_WM_STATE_HIDDEN"])
        requests_before = len(self.server.seen())

        second = self.launch(["--second", "a|b", "c"], name="second")
        status = second.wait(5)
        took = second.ended - second.started
        self.assertEqual(status, 0, second.stderr())
        self.assertLess(took, 1.0, "the hand-off took %.2fs" % took)

        self.session.wait_state(wid, absent=["_NET_WM_STATE_HIDDEN"])
        rig.wait_for(lambda: self.session.active_window() == wid, 5, "the first window to be active")
        self.assertEqual([w[0] for w in self.session.windows(TITLE)], [wid])
        self.assertTrue(first.running())
        # the second copy loaded nothing and did not touch the state file
        self.assertEqual(len(self.server.seen()), requests_before)
        self.assertFalse(os.path.exists(self.state_path))

        self.close_app(first, wid)
        # with the first copy gone, the next launch is a first copy again
        third, wid3 = self.start_app()
        self.assertEqual(len(self.session.windows(TITLE)), 1)
        self.close_app(third, wid3)

    def test_a_launch_while_the_first_copy_is_still_loading_is_answered_before_its_window_opens(self):
        # The running copy answers from a thread of its own, started before
        # it loads the toolkit: a launch must not wait for the first copy's
        # main loop, which is busy opening the window and the web view.
        socket_path = os.path.join(self.session.runtime, APP_ID + "-siw")
        mark = self.server.report_count()
        first = self.launch(name="first")
        rig.wait_for(lambda: os.path.exists(socket_path) or not first.running(), 10, "the hand-off socket",
                     interval=0.002)
        second = self.launch(["early"], name="second")
        self.assertEqual(second.wait(10), 0, second.stderr())
        took = second.ended - second.started
        self.assertEqual(self.session.windows(TITLE), [], "the launch waited for the first copy's window")
        self.assertLess(took, 1.0, "the hand-off took %.2fs" % took)

        # The first copy still opens its one window; the early launch opened none.
        wid = self.session.wait_window(TITLE, harness.START_TIMEOUT, pid=first.pid)
        self.server.wait_loaded("/dashboard", harness.APP_HOST, after=mark, timeout=harness.START_TIMEOUT)
        time.sleep(0.5)
        self.assertEqual([w[0] for w in self.session.windows(TITLE)], [wid])
        self.close_app(first, wid)

    def test_a_second_launch_while_the_window_is_behind_another_brings_it_to_the_front(self):
        first, wid = self.start_app()
        other = self.session.launch([harness.BARE_ENGINE, harness.APP_ORIGIN + "/elsewhere"], name="other") \
            if harness.BARE_ENGINE else None
        if other is None:
            self.skipTest("ORV_E2E_BARE_ENGINE is not set")
        other_wid = self.session.wait_window("Bare engine", harness.START_TIMEOUT, pid=other.pid)
        self.session.activate(other_wid)
        rig.wait_for(lambda: self.session.active_window() == other_wid, 5, "the other window to be active")
        second = self.launch(name="second")
        self.assertEqual(second.wait(5), 0)
        rig.wait_for(lambda: self.session.active_window() == wid, 5, "the first window to be active")
        time.sleep(0.2)
        self.close_app(first, wid)

    def test_a_second_launch_asks_for_the_focus_of_a_minimized_window(self):
        # Openbox happens to activate a window that comes back from the
        # taskbar; most window managers do not, and give the focus only to a
        # window that asks for it (_NET_ACTIVE_WINDOW, the request every pager
        # and task bar sends). The program must ask after un-minimizing.
        if not harness.BARE_ENGINE:
            self.skipTest("ORV_E2E_BARE_ENGINE is not set")
        first, wid = self.start_app()
        other = self.session.launch([harness.BARE_ENGINE, harness.APP_ORIGIN + "/elsewhere"], name="other")
        other_wid = self.session.wait_window("Bare engine", harness.START_TIMEOUT, pid=other.pid)
        self.session.minimize(wid)
        self.session.wait_state(wid, present=HIDDEN)
        self.session.activate(other_wid)
        rig.wait_for(lambda: self.session.active_window() == other_wid, 5, "the other window to be active")

        requests = self.session.watch_root_messages()
        second = self.launch(name="second")
        self.assertEqual(second.wait(10), 0, second.stderr())
        self.session.wait_state(wid, absent=HIDDEN)
        rig.wait_for(lambda: self.session.active_window() == wid, 5, "the first window to be active")
        rig.wait_for(lambda: ("_NET_ACTIVE_WINDOW", wid) in requests.seen(), 5,
                     "the program to ask for the focus of its window")
        self.close_app(first, wid)


class LaunchFromTheDesktop:
    """A launch made from the desktop (a menu, a dock, a file manager) while
    the window is behind another program's: what the desktop gave the launch
    must reach the running copy, so that the window comes forward and the
    desktop's "starting..." feedback ends."""

    def focus_another_window(self):
        """Another program's window, which has the focus: the one the user was in."""
        if not harness.DRAG_SOURCE:
            self.skipTest("ORV_E2E_DRAG_SOURCE is not set")
        other = self.session.launch([harness.DRAG_SOURCE, "x"], name="other")
        wid = self.session.wait_window("Drag source", harness.START_TIMEOUT, pid=other.pid)
        self.session.activate(wid)
        rig.wait_for(lambda: self.session.active_window() == wid, 5, "the other window to have the focus")
        return wid


class X11LaunchTest(LaunchFromTheDesktop, harness.OrvanelTest):

    def test_a_launch_with_a_startup_id_asks_for_the_focus_at_its_time_and_ends_its_startup(self):
        # The launch's id was dropped: the request went with timestamp 0 (a
        # window manager that prevents focus stealing keeps such a window
        # behind), and the desktop's feedback for the launch never ended.
        if not harness.ROOT_WATCH:
            self.skipTest("ORV_E2E_ROOT_WATCH is not set")
        first, wid = self.start_app()
        self.focus_another_window()
        watch = self.session.watch_root(harness.ROOT_WATCH)
        launched = watch.started_at       # the time of the user's click, as a launcher writes it
        startup_id = "orvan-launcher/orvanel/%d-0-test_TIME%d" % (os.getpid(), launched)
        second = self.launch(name="second", env={"DESKTOP_STARTUP_ID": startup_id})
        self.assertEqual(second.wait(10), 0, second.stderr())
        rig.wait_for(lambda: self.session.active_window() == wid, 5, "the window to have the focus")
        rig.wait_for(lambda: 'remove: ID="%s"' % startup_id in watch.startup_messages(), 5,
                     "the end of the launch's startup; seen %s" % watch.startup_messages())
        asked = [timestamp for window, source, timestamp in watch.activations() if window == wid and source == 1]
        self.assertTrue(asked, "the program did not ask for the focus: %s" % watch.activations())
        self.assertEqual(asked[-1], launched, "the focus was asked for at another time than the launch's")
        self.close_app(first, wid)


class WaylandLaunchTest(LaunchFromTheDesktop, harness.OrvanelTest):
    session_class = rig.WaylandSession

    def test_a_launch_with_the_compositors_token_brings_the_window_forward(self):
        # The running copy asked for a token of its own, which the compositor
        # refuses to a program the user is not in, and stayed behind. A
        # launcher passes the token as XDG_ACTIVATION_TOKEN, or, as GTK 3
        # reads it, as DESKTOP_STARTUP_ID.
        if not harness.ACTIVATION_TOKEN:
            self.skipTest("ORV_E2E_ACTIVATION_TOKEN is not set")
        first, wid = self.start_app()
        for variable in ("XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"):
            with self.subTest(variable):
                self.focus_another_window()
                token = self.session.run([harness.ACTIVATION_TOKEN, APP_ID]).strip()
                second = self.launch(name="second-" + variable, env={variable: token})
                self.assertEqual(second.wait(10), 0, second.stderr())
                rig.wait_for(lambda: self.session.active_window() == wid, 5, "the window to have the focus")
                self.assertEqual([w[0] for w in self.session.windows(TITLE)], [wid])
        self.close_app(first, wid)

    def test_a_first_launch_asks_the_compositor_with_the_launchers_token(self):
        # GTK 3 takes a token only as DESKTOP_STARTUP_ID: one given as
        # XDG_ACTIVATION_TOKEN alone was never used, and the new window came
        # up behind on a compositor that keeps unasked windows back. What
        # the program asks of the compositor is read from the protocol log
        # the Wayland library writes (WAYLAND_DEBUG).
        if not harness.ACTIVATION_TOKEN:
            self.skipTest("ORV_E2E_ACTIVATION_TOKEN is not set")
        token = self.session.run([harness.ACTIVATION_TOKEN, APP_ID]).strip()
        prog, wid = self.start_app(env={"XDG_ACTIVATION_TOKEN": token, "WAYLAND_DEBUG": "client"})
        asked = re.findall(r'xdg_activation_v1@\d+\.activate\("([^"]*)", wl_surface@', prog.stderr())
        self.assertIn(token, asked, "the program asked with other tokens than the launcher's")
        self.close_app(prog, wid)


class HandOffBoundsTest(harness.OrvanelTest):
    """A launch never hangs, and what it sends always reaches the window."""

    @property
    def socket_path(self):
        return os.path.join(self.session.runtime, APP_ID + "-siw")

    def connect(self):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(self.socket_path)
        self.addCleanup(s.close)
        return s

    def test_launches_against_a_stopped_copy_end_within_the_deadline_and_start_nothing(self):
        # More launches than the listening socket's backlog holds: the ones
        # past it wait in connect(), which must be bounded as well.
        first, wid = self.start_app()
        os.kill(first.pid, signal.SIGSTOP)
        self.addCleanup(lambda: first.running() and os.kill(first.pid, signal.SIGCONT))
        wait_stopped(first.pid)
        launches = [self.launch(name="late-%d" % i) for i in range(20)]
        started = time.monotonic()
        for prog in launches:
            left = HANDOFF_TIMEOUT + 5 - (time.monotonic() - started)
            try:
                status = prog.wait(max(left, 0.1))
            except TimeoutError:
                self.fail("a launch still runs %.0fs after the running copy stopped answering"
                          % (time.monotonic() - started))
            self.assertNotEqual(status, 0, "a launch that was not taken ended as if it had been")
            lines = prog.stderr().strip().splitlines()
            self.assertEqual(len(lines), 1, prog.stderr())
        self.assertEqual([w[0] for w in self.session.windows(TITLE)], [wid])

        os.kill(first.pid, signal.SIGCONT)
        self.assertTrue(first.running())
        self.close_app(first, wid)
        self.assertEqual(self.session.windows(TITLE), [])

    def test_a_launch_with_an_argument_over_the_frame_bound_still_brings_the_window_back(self):
        first, wid = self.start_app()
        self.session.minimize(wid)
        self.session.wait_state(wid, present=HIDDEN)
        second = self.launch(["\u00e9" * 60000], name="second")   # 120 000 bytes of two-byte characters
        self.assertEqual(second.wait(10), 0, second.stderr())
        self.session.wait_state(wid, absent=HIDDEN)
        self.assertEqual([w[0] for w in self.session.windows(TITLE)], [wid])
        self.close_app(first, wid)

    def test_connections_that_send_nothing_or_too_slowly_do_not_lock_launches_out(self):
        # Eight connections fill every slot of the running copy; each must be
        # given up after a while so that a real launch is served.
        cases = {"idle": b"", "trickling": handoff_frame(b"/d|x\0")}
        first, wid = self.start_app()
        for name, trickle in cases.items():
            with self.subTest(name):
                self.session.minimize(wid)
                self.session.wait_state(wid, present=HIDDEN)
                held = [self.connect() for _ in range(8)]
                stop = time.monotonic() + 30
                second = self.launch(name="second-" + name)
                # A trickling sender gives one byte every half second.
                for i in range(len(trickle)):
                    if second.proc.poll() is not None or time.monotonic() > stop:
                        break
                    for s in held:
                        try:
                            s.send(trickle[i:i + 1])
                        except OSError:
                            pass
                    time.sleep(0.5)
                self.assertEqual(second.wait(HANDOFF_TIMEOUT + 5), 0, second.stderr())
                self.session.wait_state(wid, absent=HIDDEN, timeout=5)
                for s in held:
                    s.settimeout(15)
                    try:
                        self.assertEqual(s.recv(1), b"", "a held connection was answered")
                    except ConnectionResetError:
                        pass
        self.close_app(first, wid)

    def test_a_broken_frame_is_hung_up_at_once_and_the_next_launch_is_served(self):
        first, wid = self.start_app()
        idle = self.connect()
        broken = self.connect()
        broken.sendall(struct.pack("<QI", 7, 1) + b"x")     # not the hand-off tag
        ended = {}
        for name, s in (("broken", broken), ("idle", idle)):
            s.settimeout(20)
            try:
                self.assertEqual(s.recv(1), b"")
            except ConnectionResetError:
                pass
            except socket.timeout:
                self.fail("the %s connection was never closed" % name)
            ended[name] = time.monotonic()
        self.assertLess(ended["broken"], ended["idle"], "the broken frame was kept as long as an idle connection")

        self.session.minimize(wid)
        self.session.wait_state(wid, present=HIDDEN)
        second = self.launch(name="second")
        self.assertEqual(second.wait(10), 0, second.stderr())
        self.session.wait_state(wid, absent=HIDDEN)
        self.close_app(first, wid)


class RuntimeFolderTest(harness.OrvanelTest):
    """Where the copies meet: only a folder of the user's own, never one
    another user can reach; and a launch that cannot meet safely still runs."""

    def use_folders(self, runtime):
        """Points XDG_RUNTIME_DIR at `runtime` and the temporary folder at one
        of this session's own (the fallback lives there)."""
        tmp = os.path.join(self.session.dir, "tmp")
        os.makedirs(tmp, exist_ok=True)
        self.session.env["XDG_RUNTIME_DIR"] = runtime
        self.session.env["TMPDIR"] = tmp

    def assert_single_instance_works(self):
        first, wid = self.start_app()
        self.session.minimize(wid)
        self.session.wait_state(wid, present=HIDDEN)
        second = self.launch(name="second")
        self.assertEqual(second.wait(10), 0, second.stderr())
        self.session.wait_state(wid, absent=HIDDEN)
        self.assertEqual([w[0] for w in self.session.windows(TITLE)], [wid])
        self.close_app(first, wid)

    def test_a_runtime_folder_that_does_not_exist_falls_back_to_the_private_folder(self):
        self.use_folders(os.path.join(self.session.dir, "no-such-folder"))
        self.assert_single_instance_works()

    def test_a_runtime_folder_another_user_can_write_is_not_used(self):
        # Like /tmp: anybody may write, and it must be reachable by the other
        # user (the session's own folder is not).
        shared = tempfile.mkdtemp(prefix="orv-e2e-shared-")
        self.addCleanup(shutil.rmtree, shared, True)
        os.chmod(shared, 0o1777)
        planted = PlantedListener(self, shared, "as-other-user")
        self.use_folders(shared)
        self.assert_single_instance_works()
        self.assertNotIn("got", planted.stop(), "the other user's listener was sent something")

    def test_a_listener_of_another_user_in_our_folder_is_not_handed_the_launch(self):
        # Only root can do this to a private folder of ours; the peer check
        # is what must catch it. The launch cannot know whether a copy of its
        # own runs, so it runs, and says so.
        planted = PlantedListener(self, self.session.runtime, "bind-first")
        prog, wid = self.start_app()
        lines = prog.stderr().strip().splitlines()
        self.assertEqual(len(lines), 1, prog.stderr())
        self.assertIn("another user", lines[0])
        self.assertNotIn("got", planted.stop(), "the other user's listener was sent something")
        self.close_app(prog, wid)


if __name__ == "__main__":
    unittest.main()
