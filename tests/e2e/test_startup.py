"""Start, exit, the state file's layout, the profile folder, developer tools."""

import json
import os
import re
import shutil
import time
import unittest

import fixture
import harness
import rig
from harness import APP_HOST, APP_ID, TITLE

# The written layout of a one-window state file, line by line.
STATE_LAYOUT = [
    r"\{",
    r'  "main": \{',
    r'    "width": \d+,',
    r'    "height": \d+,',
    r'    "x": -?\d+,',
    r'    "y": -?\d+,',
    r'    "prev_x": -?\d+,',
    r'    "prev_y": -?\d+,',
    r'    "maximized": (true|false),',
    r'    "visible": (true|false),',
    r'    "decorated": (true|false),',
    r'    "fullscreen": (true|false),',
    r'    "scale": [1-9]\d*',   # Linux: the numbers are logical pixels at this scale
    r"  \}",
    r"\}",
]


def assert_state_layout(test, text):
    """The file holds one "main" record in the exact layout: the fourteen lines of
    the home platform's file, and the line of the scale its logical pixels were
    measured at."""
    test.assertFalse(text.endswith("\n"), "the file ends with a line break")
    lines = text.split("\n")
    test.assertEqual(len(lines), 15, text)
    for line, pattern in zip(lines, STATE_LAYOUT):
        test.assertRegex(line, "^%s$" % pattern)
    return json.loads(text)["main"]


class StartAndExitTest(harness.OrvanelTest):

    def test_first_start_opens_the_dashboard_and_exit_writes_the_state_file(self):
        # Arguments are not options: none of these may change anything.
        args = ["--url=http://args.example.test/", "--devtools", "http://args.example.test/x", "--maximized"]
        prog, wid = self.start_app(args)
        app_requests = self.server.seen(lambda r: r["host"] == APP_HOST and r["method"] == "GET")
        self.assertEqual((app_requests[0]["path"], app_requests[0]["port"]), ("/dashboard", harness.PORT))
        self.assertEqual(self.server.eval("location.href"), harness.APP_ORIGIN + "/dashboard")
        self.assert_nobody_saw("args.example.test")
        self.assertEqual(len(self.session.windows(TITLE)), 1)
        self.assertEqual(self.session.title(wid), TITLE)
        self.assertNotIn("_NET_WM_STATE_MAXIMIZED_VERT", self.session.wm_state(wid))
        g = self.session.geometry(wid)
        self.assertEqual((g["width"], g["height"]), (1280, 840))
        self.assertFalse(os.path.exists(self.state_path), "the state file exists before the first exit")

        self.close_app(prog, wid)
        record = assert_state_layout(self, self.read_state())
        self.assertEqual({k: record[k] for k in ("width", "height", "x", "y")},
                         {"width": 1280, "height": 840, "x": g["x"], "y": g["y"]})
        self.assertEqual({k: record[k] for k in ("maximized", "visible", "decorated", "fullscreen")},
                         {"maximized": False, "visible": True, "decorated": True, "fullscreen": False})
        self.assertEqual(self.session.windows(TITLE), [])

    def test_the_profile_folder_is_created_under_the_data_home(self):
        prog, wid = self.start_app()
        profile = os.path.join(self.session.data, APP_ID)
        rig.wait_for(lambda: os.path.isdir(profile) and os.listdir(profile), 10, "the profile folder")
        self.close_app(prog, wid)
        self.assertTrue(os.path.isdir(profile))

    def test_a_read_only_data_home_ends_the_start_naming_the_folder(self):
        # The data home is read-only (a read-only home, a full disk): the
        # profile folder cannot be made and the start fails. Attacks a message
        # that gave only the system's words, "Read-only file system (os error
        # 30)", and left the user to guess which folder.
        profile = os.path.join(self.session.data, APP_ID)
        prog = self.launch(read_only=[self.session.data])
        status = prog.wait(harness.START_TIMEOUT)
        err = prog.stderr()
        self.assertNotEqual(status, 0, err)
        lines = [line for line in err.splitlines() if line.startswith(harness.SETUP_FAILURE)]
        self.assertEqual(lines, [harness.SETUP_FAILURE + "could not create the folder %s: "
                                 "Read-only file system (os error 30)" % profile], err)
        self.assertFalse(os.path.exists(profile))


@harness.also_on_wayland("test_the_window_class_is_the_programs_however_it_was_started")
class WindowClassTest(harness.OrvanelTest):

    def test_the_window_class_is_the_programs_however_it_was_started(self):
        # Started through a link of another name, the class used to follow
        # that name ("Orvan"), so the desktop could not match the window to
        # the program's entry. The desktop entry is pt.orvan.desktop.desktop
        # with StartupWMClass=Orvanel: a Wayland desktop matches the window by
        # its app id, which was "orvanel", to the entry's id; an X11 one by
        # the WM_CLASS's class.
        link = os.path.join(self.session.dir, "orvan")
        os.symlink(harness.PROGRAM, link)
        prog = self.session.launch([link], name="via-link")
        wid = self.session.wait_window(TITLE, harness.START_TIMEOUT, pid=prog.pid)
        if self.wayland:
            self.assertEqual(self.session.app_id(wid), APP_ID)
        else:
            out = self.session.run(["xprop", "-id", str(wid), "WM_CLASS"])
            self.assertEqual(re.findall(r'"([^"]*)"', out), [APP_ID, TITLE])
        self.close_app(prog, wid)


class WindowIconTest(harness.OrvanelTest):
    """The window's icon reaches the window manager (the title bar and the task
    switcher), from the files of a build tree and from an installed program's
    icon theme. The icon is loaded while the window is already on its way to
    the screen; X11 only, as GTK sends no icon on Wayland."""

    ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "icons")

    def icon_sizes(self, wid):
        out = self.session.run(["xprop", "-id", str(wid), "_NET_WM_ICON"], check=False)
        return sorted((int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", out))

    def expect_icons(self, prog, wid, sizes):
        try:
            rig.wait_for(lambda: self.icon_sizes(wid) == sizes, 5, "window icons %s" % (sizes,))
        except TimeoutError:
            self.fail("the window's icons are %s, not %s" % (self.icon_sizes(wid), sizes))
        self.close_app(prog, wid)

    def test_a_build_trees_icon_files_reach_the_window(self):
        # Attacks: icons handed to GTK after the window was realized, which
        # GTK gives only to windows that took a default icon when they were
        # realized (so this window kept none), and the doubled sizes sent on a
        # display that does not use them.
        prog, wid = self.start_app()
        self.expect_icons(prog, wid, [(32, 32), (128, 128)])

    def test_an_installed_programs_icon_comes_from_the_icon_theme(self):
        # Attacks the same late hand-over on the other path: a program with
        # no icon files beside it takes the icon named by its identifier from
        # the user's icon theme, at the sizes the theme has.
        program_dir = os.path.join(self.session.dir, "program")
        os.makedirs(program_dir)
        here = os.path.dirname(harness.PROGRAM)
        for name in (os.path.basename(harness.PROGRAM), "orvanel-app.so"):
            shutil.copy2(os.path.join(here, name), program_dir)
        shutil.copytree(os.path.join(here, "web-extensions"), os.path.join(program_dir, "web-extensions"))
        for size in ("32x32", "128x128"):
            apps = os.path.join(self.session.data, "icons", "hicolor", size, "apps")
            os.makedirs(apps)
            shutil.copy(os.path.join(self.ICONS, size + ".png"), os.path.join(apps, APP_ID + ".png"))
        mark = self.server.report_count()
        prog = self.session.launch([os.path.join(program_dir, os.path.basename(harness.PROGRAM))])
        wid = self.session.wait_window(TITLE, harness.START_TIMEOUT, pid=prog.pid)
        self.server.wait_loaded("/dashboard", harness.APP_HOST, after=mark, timeout=harness.START_TIMEOUT)
        self.expect_icons(prog, wid, [(32, 32), (128, 128)])


class StartupIdTest(harness.OrvanelTest):
    """What the desktop gave this launch is this launch's: the programs it
    starts for links are launches of their own."""

    def test_a_first_launchs_ids_end_its_startup_and_are_not_passed_on(self):
        # Attacks: a browser started for a link that inherits the program's
        # startup id or token (the desktop then takes the browser's window
        # for the program's, or refuses a token used twice), the engine's
        # processes inheriting them, and a first launch whose feedback never
        # ends.
        if not harness.ROOT_WATCH:
            self.skipTest("ORV_E2E_ROOT_WATCH is not set")
        watch = self.session.watch_root(harness.ROOT_WATCH)
        startup_id = "orvan-launcher/orvanel/%d-0-test_TIME%d" % (os.getpid(), watch.started_at)
        prog, wid = self.start_app(env={"DESKTOP_STARTUP_ID": startup_id, "XDG_ACTIVATION_TOKEN": "token-1"})
        rig.wait_for(lambda: 'remove: ID="%s"' % startup_id in watch.startup_messages(), 5,
                     "the end of the launch's startup; seen %s" % watch.startup_messages())
        for pid in rig.web_processes(prog.pid):
            with open("/proc/%d/environ" % pid, "rb") as f:
                names = {item.split(b"=", 1)[0] for item in f.read().split(b"\0")}
            self.assertFalse(names & {b"DESKTOP_STARTUP_ID", b"XDG_ACTIVATION_TOKEN"}, "a web process has them")
        self.server.run_js("location.href = 'mailto:someone@orvan.test'", wait=False)
        self.session.wait_recorded("mailto:someone@orvan.test")
        self.assertEqual(self.session.recorded_environment(), [[]])
        self.close_app(prog, wid)


class SignInSurvivesRestartTest(harness.OrvanelTest):
    """A user signed in yesterday is signed in today: cookies with a lifetime
    outlive the program; session cookies end with it, as in a browser."""

    def test_a_lasting_cookie_is_sent_after_a_restart_and_a_session_cookie_is_not(self):
        def dashboard(request):
            return fixture.Response(fixture.page("<h1>dashboard</h1>"), headers=[
                ("Set-Cookie", "sid=signed-in; Max-Age=86400; Path=/; HttpOnly"),
                ("Set-Cookie", "tab=session-only; Path=/")])
        self.server.route("/dashboard", dashboard)
        prog, wid = self.start_app()
        self.assertEqual(self.server.eval("document.cookie"), "tab=session-only")
        self.close_app(prog, wid)

        mark = len(self.server.requests)
        prog, wid = self.start_app()
        first = [r for r in self.server.requests[mark:] if r["path"] == "/dashboard"][0]
        cookies = sorted(c.strip() for c in first["headers"].get("cookie", "").split(";") if c.strip())
        self.assertEqual(cookies, ["sid=signed-in"])
        self.close_app(prog, wid)


class DeveloperToolsTest(harness.OrvanelTest):

    def webkit_processes(self, prog):
        names = []
        for pid in rig.process_tree(prog.pid):
            try:
                with open("/proc/%d/comm" % pid) as f:
                    names.append(f.read().strip())
            except OSError:
                pass
        return sorted(n for n in names if n.startswith("WebKit"))

    def test_the_inspector_cannot_be_opened(self):
        # With developer extras on, the inspector opens inside the window and
        # brings its own web and network processes; the last entry of the
        # engine's context menu is "Inspect Element". Neither may happen here.
        prog, wid = self.start_app()
        before = self.webkit_processes(prog)
        g = self.session.geometry(wid)
        self.session.click(g["inner_x"] + 640, g["inner_y"] + 500)
        for keys in (("ctrl+shift+i",), ("F12",), ("ctrl+shift+c",)):
            self.session.key(*keys)
        self.session.click(g["inner_x"] + 640, g["inner_y"] + 500, button=3)
        time.sleep(1.0)
        self.session.key("Up")
        self.session.key("Return")
        self.settle(3.0)
        self.assertEqual(self.webkit_processes(prog), before)
        self.assertEqual([w[0] for w in self.session.windows()], [wid])
        self.close_app(prog, wid)


if __name__ == "__main__":
    unittest.main()
