"""Shared ground for the end-to-end tests: configuration and a TestCase base.

Configuration comes from the environment that CTest sets:
  ORV_E2E_PROGRAM      the test build of Orvanel (its ORVAN_URL is APP_ORIGIN)
  ORV_E2E_PORT         the fixture port compiled into that build
  ORV_E2E_BARE_ENGINE  the plain engine window, for the rig's own checks
  ORV_E2E_ARTIFACTS    where a failing test leaves a screenshot and stderr
  ORV_E2E_DRAG_SOURCE  another GTK program, with a window titled "Drag source"
  ORV_E2E_ACTIVATION_TOKEN  prints an activation token from the Wayland compositor
  ORV_E2E_ROOT_WATCH   prints the X root window's activation and startup messages
"""

import json
import os
import shutil
import sys
import time
import unittest

import fixture
import rig

PROGRAM = os.environ.get("ORV_E2E_PROGRAM", "")
BARE_ENGINE = os.environ.get("ORV_E2E_BARE_ENGINE", "")
DRAG_SOURCE = os.environ.get("ORV_E2E_DRAG_SOURCE", "")
ACTIVATION_TOKEN = os.environ.get("ORV_E2E_ACTIVATION_TOKEN", "")
ROOT_WATCH = os.environ.get("ORV_E2E_ROOT_WATCH", "")
PORT = int(os.environ.get("ORV_E2E_PORT", "47613"))
APP_HOST = "app.orvan.test"
APP_ORIGIN = "http://%s:%d" % (APP_HOST, PORT)
APP_ID = "pt.orvan.desktop"
TITLE = "Orvanel"
STATE_FILE = os.path.join(APP_ID, ".window-state.json")   # under XDG_CONFIG_HOME

# The fixed start of the line a failed start writes to standard error.
SETUP_FAILURE = "Failed to setup app: error encountered during setup hook: "

# A page script that waits for the page bridge, asks it for the command
# "greet" and answers what came back: "resolved: ..." or the refusal's text,
# "no bridge" when the page was never given one.
INVOKE_GREET = """(async () => {
  for (let i = 0; i < 100 && !window.__ORVAN_BRIDGE__; i++) await new Promise(r => setTimeout(r, 50));
  if (!window.__ORVAN_BRIDGE__) return 'no bridge';
  try { return 'resolved: ' + JSON.stringify(await window.__ORVAN_BRIDGE__.invoke('greet', {})); }
  catch (e) { return e && e.message !== undefined ? String(e.message) : String(e); }
})()"""

START_TIMEOUT = 30    # process start to page load, generous for a loaded machine
EXIT_TIMEOUT = 15


class SessionTest(unittest.TestCase):
    """Each test gets a fixture server and a private desktop session."""

    port = 0              # 0: any free port
    downloads = True      # write user-dirs.dirs with a download folder
    session_class = rig.Session

    @property
    def wayland(self):
        return getattr(self.session_class, "wayland", False)

    def setUp(self):
        if self.wayland and not shutil.which("sway"):
            self.skipTest("sway is not installed")
        self.server = fixture.FixtureServer(self.port).start()
        self.addCleanup(self.server.stop)
        self.session = self.session_class(proxy_port=self.server.port, downloads=self.downloads,
                                          name=self.id().rsplit(".", 1)[-1][:24])
        self.session.__enter__()
        self.addCleanup(self._close_session)

    def _close_session(self):
        outcome = getattr(self, "_outcome", None)
        if outcome is not None and not getattr(outcome, "success", True):
            self._keep_artifacts()
        self.session.close()

    def _keep_artifacts(self):
        where = os.environ.get("ORV_E2E_ARTIFACTS")
        if not where:
            return
        target = os.path.join(where, self.id())
        os.makedirs(target, exist_ok=True)
        try:
            self.session.screenshot(os.path.join(target, "screen.png"))
        except Exception:       # the display may be gone; the logs still help
            pass
        for name in os.listdir(self.session.dir):
            if name.endswith((".err", ".out", ".txt", ".log")):
                shutil.copy(os.path.join(self.session.dir, name), target)
        with open(os.path.join(target, "requests.json"), "w") as f:
            json.dump({"requests": [{k: v for k, v in r.items() if k != "body"} for r in self.server.requests],
                       "reports": self.server.reports}, f, indent=1, default=repr)

    # -- observations shared by several tests -------------------------------
    def assert_nobody_saw(self, text, recorder=True, proxy=True):
        """Neither the recorder nor the proxy/server was given `text`."""
        if recorder:
            self.assertFalse([u for u in self.session.recorded() if text in u],
                             "the recorder was given %s" % text)
        if proxy:
            hits = self.server.seen(lambda r: text in r["target"] or text in r["host"])
            self.assertFalse(hits, "the proxy saw %s" % text)


def also_on_wayland(*names):
    """Runs the tests `names` of the decorated class on Wayland as well: as the
    class <name>OnWayland beside it, in the same module, whose other tests
    are left out. Each must use only what both sessions offer."""
    def add(cls):
        attributes = {"session_class": rig.WaylandSession, "__module__": cls.__module__}
        for attribute in dir(cls):
            if attribute.startswith("test") and attribute not in names:
                attributes[attribute] = None      # not collected
        missing = [n for n in names if not hasattr(cls, n)]
        if missing:
            raise AttributeError("no test %s in %s" % (", ".join(missing), cls.__name__))
        twin = type(cls.__name__ + "OnWayland", (cls,), attributes)
        setattr(sys.modules[cls.__module__], twin.__name__, twin)
        return cls
    return add


class OrvanelTest(SessionTest):
    """Runs the test build of Orvanel on the fixture application."""

    port = PORT

    def setUp(self):
        if not PROGRAM:
            self.skipTest("ORV_E2E_PROGRAM is not set")
        super().setUp()

    @property
    def state_path(self):
        return os.path.join(self.session.config, STATE_FILE)

    def launch(self, args=(), name=None, read_only=(), env=None):
        return self.session.launch([PROGRAM] + list(args), name=name, read_only=read_only, env=env)

    def start_app(self, args=(), wait_load=True, read_only=(), env=None):
        """Starts a first copy; returns (program, window id) once its window exists
        and, unless told otherwise, the dashboard has loaded in it."""
        mark = self.server.report_count()
        prog = self.launch(args, read_only=read_only, env=env)
        try:
            wid = self.session.wait_window(TITLE, START_TIMEOUT, pid=prog.pid)
            if wait_load:
                self.server.wait_loaded("/dashboard", APP_HOST, after=mark, timeout=START_TIMEOUT)
        except TimeoutError as e:
            raise AssertionError("%s; running=%s stderr=%s" % (e, prog.running(), prog.stderr()[-2000:]))
        return prog, wid

    def close_app(self, prog, wid):
        """Closes the window as a user would; the process must end with status 0."""
        self.session.close_window(wid)
        status = prog.wait(EXIT_TIMEOUT)
        self.assertEqual(status, 0, "exit status; stderr: %s" % prog.stderr()[-2000:])

    def read_state(self):
        with open(self.state_path, encoding="utf-8") as f:
            return f.read()

    def write_state(self, text):
        os.makedirs(os.path.dirname(self.state_path), exist_ok=True)
        with open(self.state_path, "w", encoding="utf-8") as f:
            f.write(text)

    def settle(self, seconds=0.5):
        """For negative observations: lets events that should not happen have
        their chance to happen. Used only after a positive event was awaited."""
        time.sleep(seconds)
