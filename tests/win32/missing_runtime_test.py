#!/usr/bin/env python3
"""Process tests of the missing-runtime path under Wine, on a private X
display (Xvfb) with a window manager (openbox), driven with xdotool.

The probe (missing_runtime_probe.exe) carries the program's resources and
takes the program's path on a machine without the web engine's runtime: the
task dialog, then the setup hook's failure. For each way of closing the
dialog, the test checks:

- a window titled exactly "Error" appears, and the probe waits for it (it
  is still running while the dialog is up): attacks a dialog that is not
  shown, is shown under another title, or does not block;
- the way of closing ends it: the close box (a click on the title bar's
  button that openbox draws, which reaches the dialog as a close request)
  and Return (the default OK button). Escape is not tried: Wine 8's task
  dialog ignores it, though Windows honours it through
  TDF_ALLOW_DIALOG_CANCELLATION;
- the probe then exits with a non-zero status and writes exactly
  "Failed to setup app: error encountered during setup hook: Could not find
  the webview runtime, make sure it is installed" to standard error (Wine's
  CRT ends it with CR LF; Wine's own diagnostic lines are left out): attacks a
  changed text or a path that goes on as if nothing failed;
- the comctl32 it loaded is version 6 (the probe reports it): attacks a lost
  side-by-side manifest, with which Wine would still show a version 5 dialog.

And the link: Tab moves the focus to it and Return follows it, as a click
would. The address reaches the desktop's default handler (Wine's browser
launcher runs xdg-open, here a stand-in on PATH that writes down what it was
given), and the dialog stays open: attacks a dead link, a wrong address and
a link that closes the dialog.

The class Installer tests the Windows installer and uninstaller, silent and
with their dialogs answered by dialog_driver.exe (see its tests' comments).

The Wine prefix is this test's own (ROOT/prefix, made on first use): a
prefix whose desktop was started by the display-less unit tests would put
the dialog on no screen. Everything started here is stopped at the end.

    missing_runtime_test.py --wine WINE --wineserver WINESERVER --probe PROBE.exe --root DIR [OPTIONS] [CLASS]
"""

import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
EXPECTED_STDERR = ("Failed to setup app: error encountered during setup hook: "
                   "Could not find the webview runtime, make sure it is installed\n")
# Wine's own diagnostics ("0024:err:module:..."), which WINEDEBUG leaves on.
WINE_DIAGNOSTIC = re.compile(r"^[0-9a-f]{4}:(err|fixme|warn|trace):")
# The dialog's link: Microsoft's download page of the WebView2 runtime.
RUNTIME_PAGE = "https://developer.microsoft.com/en-us/microsoft-edge/webview2/#download-section"
DIALOG_TIMEOUT = 60      # a cold Wine process can take a while to show a window
# The installer's and uninstaller's windows, and their buttons' ids: a message
# box's Retry/Cancel and Yes/No; a wizard's Next (Install, Uninstall, Close),
# Cancel and Back.
SETUP = "Orvanel Setup"
UNINSTALL = "Orvanel Uninstall"
IDCANCEL, IDRETRY, IDYES, IDNO = 2, 4, 6, 7
RETRY_CANCEL = (IDRETRY, IDCANCEL)
YES_NO = (IDYES, IDNO)
NEXT = 1
WIZARD = (NEXT, IDCANCEL, 3)
RUNNING_QUESTION = "Orvanel is running and must close first."
USER_DATA_QUESTION = "Also remove your Orvanel window state and web data"
RUNTIME_QUESTION = "Orvanel needs the Microsoft Edge WebView2 Runtime"
EXIT_TIMEOUT = 30


def wait_for(condition, timeout, interval=0.2):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    return condition()


class WineProcess:
    """A Wine program started with its standard output and error going to
    files, and whose end is its process's end. The first Wine process of a
    session starts the wineserver and the system's own processes (the
    desktop's among them), which keep that process's output open until the
    session ends: read through pipes to their end, it would wait for every
    other Wine process too (an installer's wizard left open, say)."""

    def __init__(self, argv, env):
        self.out, self.err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        self.output = None
        self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=self.out, stderr=self.err)

    @property
    def returncode(self):
        return self.process.returncode

    def poll(self):
        return self.process.poll()

    def kill(self):
        self.process.kill()

    def communicate(self, timeout=None):
        """Waits for the end (TimeoutExpired, as Popen's, if it does not come);
        what it wrote on standard output and error."""
        self.process.wait(timeout)
        if self.output is None:
            self.output = []
            for f in (self.out, self.err):
                f.seek(0)
                self.output.append(f.read())
                f.close()
        return tuple(self.output)


def run_wine(argv, env, timeout):
    """Runs a Wine program to its end (killed after `timeout`, and
    TimeoutExpired); its status and output, as subprocess.run's."""
    program = WineProcess(argv, env)
    try:
        out, err = program.communicate(timeout)
    except subprocess.TimeoutExpired:
        program.kill()
        program.communicate()
        raise
    return subprocess.CompletedProcess(argv, program.returncode, out, err)


class Desktop:
    """Xvfb on a display it picks itself, openbox on it, and a Wine prefix."""

    def __init__(self):
        self.processes = []
        for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop"):
            if not shutil.which(tool):
                raise RuntimeError("%s is not installed (scripts/setup installs it)" % tool)
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.x_env = dict(os.environ, DISPLAY=self.display)
        self.processes.append(subprocess.Popen(["openbox"], env=self.x_env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_for(lambda: b"window id" in self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), 20):
            raise RuntimeError("openbox did not start on %s" % self.display)

        # The stand-in for the desktop's default handler, which Wine's browser
        # launcher (winebrowser) finds on PATH.
        bin_dir = os.path.join(ARGS.root, "bin")
        self.opened = os.path.join(ARGS.root, "opened.txt")
        os.makedirs(bin_dir, exist_ok=True)
        handler = os.path.join(bin_dir, "xdg-open")
        with open(handler, "w") as f:
            f.write('#!/bin/sh\nprintf \'%%s\\n\' "$@" >> \'%s\'\n' % self.opened)
        os.chmod(handler, 0o755)

        self.wine_env = dict(self.x_env,
                             PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""),
                             WINEPREFIX=os.path.join(ARGS.root, "prefix"),
                             HOME=os.path.join(ARGS.root, "home"),
                             WINEDEBUG="-all,err+module",
                             WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d",
                             WINEARCH="win64")
        os.makedirs(self.wine_env["HOME"], exist_ok=True)
        subprocess.run([ARGS.wine, "wineboot", "--init"], env=self.wine_env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)

    def x(self, argv):
        return subprocess.run(argv, env=self.x_env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout

    def windows_named(self, name):
        out = self.x(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(name)])
        return [int(w) for w in out.split()]

    def window_name(self, window):
        return self.x(["xdotool", "getwindowname", str(window)]).decode().strip()

    def screenshot(self, name):
        path = os.path.join(ARGS.root, name + ".png")
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", path], env=self.x_env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def close(self):
        subprocess.run([ARGS.wineserver, "-k"], env=self.wine_env, stderr=subprocess.DEVNULL)
        subprocess.run([ARGS.wineserver, "-w"], env=self.wine_env, stderr=subprocess.DEVNULL)
        for p in reversed(self.processes):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


# --- ways of closing the dialog --------------------------------------------

def click_close_box(desktop, window):
    """Clicks the close button at the right end of the title bar that openbox
    draws around the dialog (openbox's default theme puts it last)."""
    info = desktop.x(["xwininfo", "-id", str(window)]).decode()
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
    width = int(re.search(r"Width:\s+(\d+)", info).group(1))
    extents = desktop.x(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"]).decode()
    _left, right, top, _bottom = (int(v) for v in re.findall(r"\d+", extents.split("=", 1)[1]))
    # The button is about as tall as the title bar and sits at its right end.
    desktop.x(["xdotool", "mousemove", "--sync", str(x + width + right - top // 2), str(y - top // 2)])
    desktop.x(["xdotool", "click", "1"])


def press_return(desktop, window):
    """Return on the dialog: its default button is OK. Keys reach a window
    under Xvfb only once the window manager has activated it."""
    desktop.x(["xdotool", "windowactivate", "--sync", str(window)])
    desktop.x(["xdotool", "key", "--clearmodifiers", "Return"])


def follow_link_then_close(desktop, window):
    """Tab to the link and Return to follow it; the dialog must stay; then the
    close box."""
    if os.path.exists(desktop.opened):
        os.remove(desktop.opened)
    desktop.x(["xdotool", "windowactivate", "--sync", str(window)])
    desktop.x(["xdotool", "key", "--clearmodifiers", "Tab"])
    desktop.x(["xdotool", "key", "--clearmodifiers", "Return"])
    def opened():
        try:
            with open(desktop.opened) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    desktop.link_opened = wait_for(opened, 30)
    desktop.still_shown = desktop.windows_named("Error") == [window]
    click_close_box(desktop, window)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


class InstallerRig:
    """The installer's and the installed program's steps, for the tests of
    installing and uninstalling."""

    key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\pt.orvan.desktop"
    shortcut = os.path.join("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", "Orvanel.lnk")

    def __init__(self, test, desktop):
        self.test, self.desktop = test, desktop
        self.env = desktop.wine_env
        self.drive_c = os.path.join(self.env["WINEPREFIX"], "drive_c")
        self.users = os.path.join(self.drive_c, "users")

    def reg(self, *argv):
        r = run_wine([ARGS.wine, "reg"] + list(argv), self.env, 180)
        return r.returncode, r.stdout.decode(errors="replace").replace("\r\n", "\n")

    def reg_query(self):
        return self.reg("query", self.key)

    def entry_value(self, name):
        status, entry = self.reg_query()
        found = re.search(r"\n\s+%s\s+REG_\w+\s+([^\n]*)\n" % name, entry) if status == 0 else None
        return found[1] if found else None

    def one(self, pattern):
        found = glob.glob(os.path.join(self.users, "*", pattern))
        return found[0] if len(found) == 1 else None

    def run(self, argv, timeout=180):
        return run_wine([ARGS.wine] + argv, self.env, timeout)

    def install(self):
        installed = self.run([ARGS.installer, "/S"])
        self.test.assertEqual(installed.returncode, 0, installed.stderr.decode(errors="replace"))
        return self.one(os.path.join("AppData", "Local", "Programs", "Orvanel"))

    # An older copy: another program file (bytes after a PE image are not
    # read) under another version's entry, without its size; its bytes.
    def make_older(self, exe):
        with open(exe, "ab") as f:
            f.write(b"an older copy")
        self.reg("add", self.key, "/v", "DisplayVersion", "/t", "REG_SZ", "/d", "0.9.0", "/f")
        self.reg("delete", self.key, "/v", "EstimatedSize", "/f")
        return read_file(exe)

    # The user's data, where the program keeps it (README), with a mark of
    # this test's own in the profile.
    def put_user_data(self, folder):
        home = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(folder))))
        self.window_state = os.path.join(home, "AppData", "Roaming", "pt.orvan.desktop", ".window-state.json")
        self.profile_mark = os.path.join(home, "AppData", "Local", "pt.orvan.desktop", "kept.txt")
        for path in (self.window_state, self.profile_mark):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("{}")
        return self.window_state, self.profile_mark

    def user_data_kept(self, when):
        self.test.assertTrue(os.path.exists(self.window_state), "the window state is gone %s" % when)
        self.test.assertEqual(read_file(self.profile_mark), b"{}", "the web profile is gone %s" % when)

    def remove_user_data(self):
        for path in (self.window_state, self.profile_mark):
            shutil.rmtree(os.path.dirname(path), ignore_errors=True)

    # A copy with a window: the fake loader put beside the installed program.
    # Its end is its process's end (its standard error goes to a file).
    def start_with_a_window(self, folder):
        shutil.copy(ARGS.fake_loader, os.path.join(folder, "WebView2Loader.dll"))
        program = WineProcess([ARGS.wine, os.path.join(folder, "orvanel.exe")], self.env)
        if not wait_for(lambda: self.desktop.windows_named("Orvanel"), DIALOG_TIMEOUT):
            self.stop(program)
            self.test.fail("no window titled 'Orvanel' (screen: %s)" % self.desktop.screenshot("installed-window"))
        return program

    def closed(self, program):
        try:
            _out, err = program.communicate(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            shot = self.desktop.screenshot("not-ended")
            self.stop(program)
            self.test.fail("the running copy did not end (screen: %s)" % shot)
        self.test.assertEqual(program.returncode, 0, err.decode(errors="replace"))
        self.test.assertEqual(self.desktop.windows_named("Orvanel"), [])

    def close(self, program):
        """Closes the copy's window as its close box would, and waits for its end."""
        for window in self.desktop.windows_named("Orvanel"):
            self.desktop.x(["wmctrl", "-i", "-c", hex(window)])
        self.closed(program)

    def unchanged(self, exe, old, when, version="0.9.0"):
        folder = os.path.dirname(exe)
        self.test.assertTrue(read_file(exe) == old, "the program file was replaced %s" % when)
        self.test.assertEqual(sorted(os.listdir(folder)), ["Uninstall.exe", "WebView2Loader.dll", "orvanel.exe"], when)
        self.test.assertEqual(self.entry_value("DisplayVersion"), version, when)
        self.test.assertIsNotNone(self.one(self.shortcut), "the Start-menu entry was removed %s" % when)

    def upgraded(self, exe):
        self.test.assertTrue(read_file(exe) == read_file(ARGS.installed_exe), "the old program file is left")
        self.test.assertEqual(self.entry_value("DisplayVersion"), "1.0.0")
        self.test.assertIsNotNone(self.entry_value("EstimatedSize"), "the upgraded entry has no size")

    def finish_install(self, wizard):
        """The end of an install with its dialogs: this prefix has no runtime
        registered, so the installer offers Microsoft's page (No), then Close."""
        self.test.assertIn(RUNTIME_QUESTION, self.answer(SETUP, YES_NO, IDNO))
        self.answer(SETUP, WIZARD, NEXT, "Close")
        self.ended(wizard, 0)

    def uninstall(self):
        """Uninstalls silently, in place, and removes what the uninstaller does not know."""
        folder = self.one(os.path.join("AppData", "Local", "Programs", "Orvanel"))
        windows_folder = "C:\\" + os.path.relpath(folder, self.drive_c).replace("/", "\\")
        done = self.run([os.path.join(folder, "Uninstall.exe"), "/S", "_?=" + windows_folder])
        self.test.assertEqual(done.returncode, 0)
        shutil.rmtree(folder)

    def still_running(self, program, when):
        self.test.assertIsNone(program.poll(), "the running copy ended %s" % when)
        self.test.assertEqual(len(self.desktop.windows_named("Orvanel")), 1, "its window is gone %s" % when)

    # The installer's and uninstaller's dialogs, answered from inside the
    # prefix (dialog_driver): waits for the window titled `title` (or
    # "title: page") with exactly the buttons `buttons` (their ids), and
    # clicks `button` once it is enabled (and labelled `label`). What the
    # window showed, as text.
    def answer(self, title, buttons, button, label=None, click=True):
        argv = [ARGS.driver, "press" if click else "find", title, ",".join(map(str, buttons)), str(button)]
        if label:
            argv.append(label)
        done = self.run(argv)
        shown = done.stdout.decode(errors="replace").replace("\r\n", "\n")
        if done.returncode != 0:
            self.test.fail("no %s window with buttons %s to click %d%s (screen: %s)\n%s" % (
                title, buttons, button, " (%s)" % label if label else "", self.desktop.screenshot("no-dialog"), shown))
        return shown

    def start_wizard(self, argv):
        """Starts an installer or uninstaller with its dialogs; its process."""
        return WineProcess([ARGS.wine] + argv, self.env)

    def ended(self, wizard, status):
        try:
            wizard.communicate(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            shot = self.desktop.screenshot("wizard-not-ended")
            self.stop(wizard)
            self.test.fail("the wizard did not end (screen: %s)" % shot)
        self.test.assertEqual(wizard.returncode, status)

    # After an uninstall over a copy with a window: what is left is the fake
    # loader, which the uninstaller does not know; the test removes it.
    def uninstalled_beside_the_loader(self, folder):
        self.test.assertTrue(wait_for(lambda: os.listdir(folder) == ["WebView2Loader.dll"], 30), os.listdir(folder))
        self.test.assertIsNone(self.one(self.shortcut), "the Start-menu entry is left")
        self.test.assertNotEqual(self.reg_query()[0], 0, "the uninstall entry is left")
        os.remove(os.path.join(folder, "WebView2Loader.dll"))
        os.rmdir(folder)

    @staticmethod
    def stop(program):
        if program.poll() is None:
            program.kill()
            program.communicate()


class OnADesktop(unittest.TestCase):
    """A desktop of its own for the tests of one class."""
    desktop = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()

    @classmethod
    def tearDownClass(cls):
        if cls.desktop:
            cls.desktop.close()

    def run_probe_and_close(self, close, what, exe=None, while_shown=None):
        d = self.desktop
        self.assertEqual(d.windows_named("Error"), [], "a dialog is up before the probe runs")
        probe = WineProcess([ARGS.wine, exe or ARGS.probe], d.wine_env)
        try:
            windows = wait_for(lambda: d.windows_named("Error"), DIALOG_TIMEOUT)
            self.assertTrue(windows, "no window titled 'Error' appeared (screen: %s)" % d.screenshot(what))
            self.assertEqual(len(windows), 1)
            self.assertEqual(d.window_name(windows[0]), "Error")
            # The dialog holds the probe until it is closed.
            time.sleep(1)
            self.assertIsNone(probe.poll(), "the probe did not wait for the dialog")
            if while_shown:
                while_shown(d)

            close(d, windows[0])
            out, err = probe.communicate(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            shot = d.screenshot(what)
            probe.kill()
            probe.communicate()
            self.fail("%s did not end the dialog (screen: %s)" % (what, shot))
        finally:
            if probe.poll() is None:
                probe.kill()
                probe.communicate()

        self.assertNotEqual(probe.returncode, 0)
        lines = err.decode().replace("\r\n", "\n").splitlines(keepends=True)
        self.assertEqual("".join(l for l in lines if not WINE_DIAGNOSTIC.match(l)), EXPECTED_STDERR)
        if exe is None:
            report = out.decode().replace("\r\n", "\n")
            self.assertRegex(report, r"^common controls 6\.\d+\.\d+\n$")
        self.assertTrue(wait_for(lambda: not d.windows_named("Error"), 5), "the dialog is still shown")


class MissingRuntimeDialog(OnADesktop):
    def test_the_close_box_ends_the_dialog_and_the_setup_fails(self):
        self.run_probe_and_close(click_close_box, "close-box")

    def test_return_ends_the_dialog_and_the_setup_fails(self):
        self.run_probe_and_close(press_return, "return")

    def test_the_link_opens_with_the_default_handler_and_leaves_the_dialog_open(self):
        self.run_probe_and_close(follow_link_then_close, "link")
        self.assertEqual(self.desktop.link_opened, RUNTIME_PAGE + "\n")
        self.assertTrue(self.desktop.still_shown, "following the link closed the dialog")

    # Escape: Wine 8's task dialog ignores it, so it is not pressed here.

    # The program with a runtime: the fake loader (which answers every call
    # the binding makes) beside a copy of it. The window opens at its logical
    # size, closing it ends the program with 0 and keeps its place and size,
    # the next start comes back with them, and a second launch brings the
    # minimised window back and exits 0. Attacks: geometry reports lost or
    # taken from the program's own restore, a launch that opens a second
    # window, a hand-off that leaves the window minimised.
    def program_with_a_runtime(self):
        """A copy of the program with the fake loader beside it, and no saved
        state in the prefix; its path."""
        if not (ARGS.program and ARGS.fake_loader):
            self.skipTest("no --program and --fake-loader given")
        folder = os.path.join(ARGS.root, "with-runtime")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        exe = os.path.join(folder, "orvanel.exe")
        shutil.copy(ARGS.program, exe)
        shutil.copy(ARGS.fake_loader, os.path.join(folder, "WebView2Loader.dll"))
        for old in glob.glob(os.path.join(self.users(), "*", "AppData", "Roaming", "pt.orvan.desktop")):
            shutil.rmtree(old)
        return exe

    def users(self):
        return os.path.join(self.desktop.wine_env["WINEPREFIX"], "drive_c", "users")

    def start_program(self, exe):
        """Starts `exe` and waits for its one window; the process and the window."""
        d = self.desktop
        program = WineProcess([ARGS.wine, exe], d.wine_env)
        windows = wait_for(lambda: d.windows_named("Orvanel"), DIALOG_TIMEOUT)
        if not windows:
            program.kill()
            program.communicate()
            self.fail("no window titled 'Orvanel' (screen: %s)" % d.screenshot("with-runtime"))
        self.assertEqual(len(windows), 1)
        return program, windows[0]

    def close_program(self, program, window):
        """Closes the window as its close box would; the program must end with 0."""
        self.desktop.x(["wmctrl", "-i", "-c", hex(window)])
        out, err = program.communicate(timeout=EXIT_TIMEOUT)
        self.assertEqual(program.returncode, 0, err.decode(errors="replace"))
        return err.decode(errors="replace")

    def state_files(self):
        return glob.glob(os.path.join(self.users(), "*", "AppData", "Roaming", "pt.orvan.desktop",
                                      ".window-state.json"))

    # At a log-off or a shutdown the system asks each window (WM_QUERYENDSESSION),
    # tells it the session ends (WM_ENDSESSION) and ends the process once the
    # window has answered: the message loop never returns. wineboot
    # --end-session sends both messages as the system would; the program is
    # then killed as the system kills it. Attacks a window whose place is
    # saved only after the loop returns, and so not at all.
    def test_the_end_of_the_session_saves_the_window_s_place(self):
        exe = self.program_with_a_runtime()
        d = self.desktop
        program, window = self.start_program(exe)
        try:
            d.x(["xdotool", "windowsize", str(window), "900", "700"])
            d.x(["xdotool", "windowmove", str(window), "200", "150"])
            self.assertTrue(wait_for(lambda: b"900x700" in d.x(["xdotool", "getwindowgeometry", str(window)]), 10))
            time.sleep(1.5)  # the window comes to rest before it is reported
            self.assertEqual(self.state_files(), [], "the state was saved before the session ended")
            subprocess.run([ARGS.wine, "wineboot", "--end-session"], env=d.wine_env, timeout=EXIT_TIMEOUT,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            program.kill()
            program.communicate()
        state = self.state_files()
        self.assertEqual(len(state), 1, "no window-state file after the session ended")
        with open(state[0], encoding="utf-8") as f:
            record = json.load(f)["main"]
        self.assertEqual((record["width"], record["height"]), (900, 700), record)

    # A start that fails once its window exists (the engine's profile folder
    # cannot be made: a file stands where it should be) ends with the
    # failure's status, names the folder it could not make and leaves the
    # saved file as it was. Attacks a failed start that still takes the exit
    # path, which saved the place of a window that never worked over the one
    # the user left, and a message with only the system's words, which left
    # the user to guess the folder.
    def test_a_start_that_fails_leaves_the_saved_file_as_it_was(self):
        exe = self.program_with_a_runtime()
        d = self.desktop
        homes = [h for h in glob.glob(os.path.join(self.users(), "*"))
                 if os.path.basename(h) != "Public" and os.path.isdir(os.path.join(h, "AppData", "Local"))]
        self.assertEqual(len(homes), 1, homes)
        state = os.path.join(homes[0], "AppData", "Roaming", "pt.orvan.desktop", ".window-state.json")
        saved = json.dumps({"main": {"width": 810, "height": 640, "x": 120, "y": 90, "prev_x": 120, "prev_y": 90,
                                     "maximized": False, "visible": True, "decorated": True, "fullscreen": False}})
        os.makedirs(os.path.dirname(state))
        with open(state, "w", encoding="utf-8") as f:
            f.write(saved)
        profile = os.path.join(homes[0], "AppData", "Local", "pt.orvan.desktop")
        shutil.rmtree(profile, ignore_errors=True)
        with open(profile, "w") as f:
            f.write("not a folder")
        try:
            ended = run_wine([ARGS.wine, exe], d.wine_env, DIALOG_TIMEOUT)
        finally:
            os.remove(profile)
        err = ended.stderr.decode(errors="replace")
        self.assertEqual(ended.returncode, 1, err)
        # The folder as the program knows it: the user's LocalAppData on drive C.
        folder = "C:\\users\\%s\\AppData\\Local\\pt.orvan.desktop" % os.path.basename(homes[0])
        lines = [line for line in err.splitlines()
                 if line.startswith("Failed to setup app: error encountered during setup hook: ")]
        self.assertEqual(len(lines), 1, err)
        told = lines[0][len("Failed to setup app: error encountered during setup hook: "):]
        self.assertTrue(told.lower().startswith(("could not create the folder %s: " % folder).lower()), told)
        self.assertRegex(told, r" \(os error \d+\)$")
        with open(state, encoding="utf-8") as f:
            self.assertEqual(f.read(), saved)

    # The window-state file cannot be written (a file stands where its folder
    # should be, as a read-only or full disk refuses it): the window closes
    # as usual with 0, and one line on standard error says the place was not
    # kept and where it would have been. Attacks a save that failed in
    # silence, a line for every attempt, and a line still queued when the
    # process ended.
    def test_a_save_that_fails_at_exit_is_told_once_with_the_path(self):
        exe = self.program_with_a_runtime()
        homes = [h for h in glob.glob(os.path.join(self.users(), "*"))
                 if os.path.basename(h) != "Public" and os.path.isdir(os.path.join(h, "AppData", "Roaming"))]
        self.assertEqual(len(homes), 1, homes)
        blocked = os.path.join(homes[0], "AppData", "Roaming", "pt.orvan.desktop")
        with open(blocked, "w") as f:
            f.write("not a folder")
        try:
            program, window = self.start_program(exe)
            try:
                err = self.close_program(program, window)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.communicate()
        finally:
            os.remove(blocked)
        path = "C:\\users\\%s\\AppData\\Roaming\\pt.orvan.desktop\\.window-state.json" % os.path.basename(homes[0])
        lines = [line for line in err.splitlines() if path.lower() in line.lower()]
        self.assertEqual(len(lines), 1, err)
        self.assertTrue(lines[0].lower().startswith(
            ("the window's size and place could not be saved to %s: " % path).lower()), lines[0])

    # A window keeps the DPI awareness its thread had when it was made, so the
    # program asks for per-monitor awareness before its launch makes the
    # hand-off window. Wine makes every process per-monitor aware from the start
    # unless the desktop's DpiScalingVer is set, as Windows sets it; with it set,
    # a process starts unaware, as on Windows, and only its own call changes
    # that. (Wine 8 knows no per-monitor v2 context: the program falls back to
    # per-monitor.) Attacks the awareness asked for after the hand-off window
    # was made, which left that window unaware.
    def test_the_hand_off_and_main_windows_are_per_monitor_dpi_aware(self):
        if not ARGS.awareness_probe:
            self.skipTest("no --awareness-probe given")
        exe = self.program_with_a_runtime()
        d = self.desktop
        desktop_key = r"HKCU\Control Panel\Desktop"
        reg = lambda *argv: subprocess.run([ARGS.wine, "reg"] + list(argv), env=d.wine_env, timeout=EXIT_TIMEOUT,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(reg("add", desktop_key, "/v", "DpiScalingVer", "/t", "REG_DWORD", "/d", "0x1018", "/f")
                         .returncode, 0)
        try:
            program, window = self.start_program(exe)
            try:
                probe = run_wine([ARGS.wine, ARGS.awareness_probe, "Orvanel"], d.wine_env, EXIT_TIMEOUT)
                self.close_program(program, window)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.communicate()
        finally:
            reg("delete", desktop_key, "/v", "DpiScalingVer", "/f")
        self.assertEqual(probe.returncode, 0)
        windows = [line.split("\t") for line in probe.stdout.decode().splitlines() if line.count("\t") == 2]
        hand_off = [w for w in windows if w[0].endswith("-sic") and w[1].endswith("-siw")]
        main = [w for w in windows if w[1] == "Orvanel"]
        self.assertEqual(len(hand_off), 1, windows)
        self.assertEqual(len(main), 1, windows)
        self.assertEqual(hand_off[0][2], "per-monitor", "the hand-off window: %s" % windows)
        self.assertEqual(main[0][2], "per-monitor", "the main window: %s" % windows)

    def test_the_program_with_a_runtime_keeps_its_window_and_takes_a_second_launch(self):
        exe = self.program_with_a_runtime()
        d = self.desktop
        users = self.users()
        start = lambda: self.start_program(exe)
        close = self.close_program

        def geometry(window):
            out = d.x(["xdotool", "getwindowgeometry", str(window)]).decode()
            size = re.search(r"Geometry: (\d+)x(\d+)", out)
            place = re.search(r"Position: (-?\d+),(-?\d+)", out)
            return (int(size[1]), int(size[2])), (int(place[1]), int(place[2]))

        program, window = start()
        try:
            self.assertEqual(geometry(window)[0], (1280, 840))  # 96 dpi: logical is physical
            d.x(["xdotool", "windowsize", str(window), "900", "700"])
            d.x(["xdotool", "windowmove", str(window), "200", "150"])
            self.assertTrue(wait_for(lambda: geometry(window)[0] == (900, 700), 10))
            time.sleep(1.5)  # the window comes to rest before it is reported
            moved = geometry(window)
            close(program, window)
        finally:
            if program.poll() is None:
                program.kill()
        state = glob.glob(os.path.join(users, "*", "AppData", "Roaming", "pt.orvan.desktop", ".window-state.json"))
        self.assertEqual(len(state), 1, "no window-state file in the roaming application data")

        program, window = start()
        try:
            self.assertTrue(wait_for(lambda: geometry(window) == moved, 10),
                            "came back at %s, not %s" % (geometry(window), moved))
            d.x(["xdotool", "windowminimize", str(window)])
            self.assertTrue(wait_for(lambda: b"Iconic" in d.x(["xprop", "-id", str(window), "WM_STATE"]), 10))
            second = run_wine([ARGS.wine, exe], d.wine_env, EXIT_TIMEOUT)
            self.assertEqual(second.returncode, 0, second.stderr.decode(errors="replace"))
            self.assertTrue(wait_for(lambda: b"Normal" in d.x(["xprop", "-id", str(window), "WM_STATE"]), 10),
                            "the running copy's window stayed minimised")
            self.assertEqual(d.windows_named("Orvanel"), [window], "a second window was opened")
            close(program, window)
        finally:
            if program.poll() is None:
                program.kill()

    # The program itself, on a machine without the runtime (no loader beside
    # it, none registered): the same dialog and the same failure.
    def test_the_program_without_a_runtime_shows_the_dialog_and_fails(self):
        if not ARGS.program:
            self.skipTest("no --program given")
        self.run_probe_and_close(press_return, "program", exe=ARGS.program)

    # Attacks: a launch while the first copy still shows the dialog opening a
    # second dialog or window, or waiting for the first copy to end.
    def test_a_second_launch_while_the_dialog_shows_hands_over_and_exits_0(self):
        if not ARGS.program:
            self.skipTest("no --program given")

        def second_launch(d):
            started = time.monotonic()
            second = run_wine([ARGS.wine, ARGS.program, "--from-a-second-launch"], d.wine_env, EXIT_TIMEOUT)
            self.assertEqual(second.returncode, 0, second.stderr.decode(errors="replace"))
            self.assertLess(time.monotonic() - started, EXIT_TIMEOUT)
            time.sleep(1)
            self.assertEqual(len(d.windows_named("Error")), 1, "the second launch showed a dialog of its own")
            self.assertEqual(d.windows_named("Orvanel"), [], "a window was opened")

        self.run_probe_and_close(press_return, "second-launch", exe=ARGS.program, while_shown=second_launch)


class Installer(OnADesktop):
    def setUp(self):
        if not (ARGS.installer and ARGS.fake_loader and ARGS.driver):
            self.skipTest("no --installer, --fake-loader and --driver given")

    def fresh_rig(self):
        """The rig, with nothing installed (what an earlier run that failed
        may have left in this prefix is removed)."""
        rig = InstallerRig(self, self.desktop)
        for left in glob.glob(os.path.join(rig.users, "*", "AppData", "Local", "Programs", "Orvanel")):
            shutil.rmtree(left)
        rig.reg("delete", rig.key, "/f")
        return rig

    # The installer, silent, for this user: the files, the Start-menu entry and
    # the uninstall entry; the installed program runs (and takes the
    # missing-runtime path, as there is none); the silent uninstaller leaves
    # nothing behind. Attacks: a per-machine install that needs rights, an
    # entry left in the registry or the Start menu, a folder left over.
    #
    # Then over a running copy (one with a window: the fake loader put beside
    # the installed program): an upgrade closes it and replaces every file and
    # the uninstall entry, and an uninstall closes it and removes the program.
    # A copy that does not close (it shows the missing-runtime dialog, which
    # no close request reaches) makes both fail with a non-zero status and
    # change nothing. The user's window state and web profile stay through
    # upgrades, uninstalls and a reinstall. Attacks: an old program file left
    # under the new version's entry, a file replaced or removed while the
    # copy still runs, a failure reported as success, an installer that
    # waits for ever, an entry without its size, the user's data (the
    # sign-in) removed or overwritten.
    def test_the_installer_installs_runs_and_uninstalls_for_this_user(self):
        rig = self.fresh_rig()
        folder = rig.install()
        self.assertIsNotNone(folder, "not installed under the user's LocalAppData\\Programs")
        self.assertEqual(sorted(os.listdir(folder)), ["Uninstall.exe", "orvanel.exe"])
        exe = os.path.join(folder, "orvanel.exe")
        uninstaller = os.path.join(folder, "Uninstall.exe")
        self.assertTrue(read_file(exe) == read_file(ARGS.installed_exe), "the installed program is not the built one")
        self.assertIsNotNone(rig.one(rig.shortcut), "no Start-menu entry")
        status, entry = rig.reg_query()
        self.assertEqual(status, 0, "no uninstall entry under HKCU")
        for name, value in (("DisplayName", "Orvanel"), ("DisplayVersion", "1.0.0")):
            self.assertRegex(entry, r"\n\s+%s\s+REG_SZ\s+%s\n" % (name, re.escape(value)))
        self.assertRegex(entry, r'UninstallString\s+REG_SZ\s+"C:\\users\\[^\n"]*\\Uninstall\.exe"\n')
        # In KiB: the two files, rounded down.
        size = sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder)) // 1024
        self.assertEqual(rig.entry_value("EstimatedSize"), "0x%x" % size)

        self.run_probe_and_close(press_return, "installed", exe=exe)

        rig.put_user_data(folder)
        old = rig.make_older(exe)
        windows_folder = "C:\\" + os.path.relpath(folder, rig.drive_c).replace("/", "\\")

        def neither_goes_ahead(_desktop):
            started = time.monotonic()
            refused = rig.run([ARGS.installer, "/S"])
            self.assertNotEqual(refused.returncode, 0, "an install over a copy that did not close succeeded")
            self.assertLess(time.monotonic() - started, 60)
            # The uninstaller in place (_?=): its own status, not a copy's.
            refused = rig.run([uninstaller, "/S", "_?=" + windows_folder])
            self.assertNotEqual(refused.returncode, 0, "an uninstall with a copy that did not close succeeded")
            self.assertTrue(read_file(exe) == old, "the program file was replaced while its copy ran")
            self.assertEqual(sorted(os.listdir(folder)), ["Uninstall.exe", "orvanel.exe"])
            self.assertEqual(rig.entry_value("DisplayVersion"), "0.9.0")
            self.assertIsNotNone(rig.one(rig.shortcut), "the Start-menu entry was removed")

        self.run_probe_and_close(press_return, "not-closing", exe=exe, while_shown=neither_goes_ahead)

        program = rig.start_with_a_window(folder)
        try:
            rig.install()
            rig.closed(program)
        finally:
            rig.stop(program)
        self.assertTrue(read_file(exe) == read_file(ARGS.installed_exe), "the old program file is left")
        self.assertEqual(rig.entry_value("DisplayVersion"), "1.0.0")
        self.assertIsNotNone(rig.entry_value("EstimatedSize"), "the upgraded entry has no size")
        rig.user_data_kept("after an upgrade")

        program = rig.start_with_a_window(folder)
        try:
            uninstalled = rig.run([uninstaller, "/S"])
            self.assertEqual(uninstalled.returncode, 0)
            # The silent uninstaller hands over to a copy of itself and returns
            # before that copy has finished.
            self.assertTrue(wait_for(lambda: not os.path.exists(exe), 120), "the program file is left")
            rig.closed(program)
        finally:
            rig.stop(program)
        rig.uninstalled_beside_the_loader(folder)
        rig.user_data_kept("after an uninstall")

        folder = rig.install()
        rig.user_data_kept("after a reinstall")
        uninstalled = rig.run([uninstaller, "/S"])
        self.assertEqual(uninstalled.returncode, 0)
        self.assertTrue(wait_for(lambda: not os.path.exists(folder), 120), "the program's folder is left")
        self.assertIsNone(rig.one(rig.shortcut), "the Start-menu entry is left")
        self.assertNotEqual(rig.reg_query()[0], 0, "the uninstall entry is left")
        rig.user_data_kept("after a second uninstall")
        rig.remove_user_data()
    # The installer with its dialogs, over a running copy that has a window
    # (the fake loader beside it), while another program's window of the
    # program's class is open. The installer asks first, saying why
    # (Retry/Cancel): Cancel ends it with status 2 and nothing changed, the
    # copy still running; Retry closes the copy (its process ends with 0, as
    # after its close button), and the upgrade replaces the program file and
    # the entry and keeps the user's data. Then the copy is started while the
    # wizard is open, after its first look: the wizard asks again before it
    # writes anything, with the same two outcomes. The other program's window
    # is never closed. Attacks: a wizard that goes ahead over a running copy,
    # a Cancel that changes something or closes the copy, a Retry that does
    # not close it or does not wait for its end (the old file left), a look
    # taken only at the start, another program's window closed by its class.
    def test_the_wizard_asks_before_it_closes_a_running_copy_and_upgrades(self):
        rig = self.fresh_rig()
        folder = rig.install()
        exe = os.path.join(folder, "orvanel.exe")
        rig.put_user_data(folder)
        other = rig.start_wizard([ARGS.driver, "window", "Orvanel", "Another program"])
        program = None
        try:
            self.assertTrue(wait_for(lambda: self.desktop.windows_named("Another program"), DIALOG_TIMEOUT))
            program = rig.start_with_a_window(folder)
            old = rig.make_older(exe)
            wizard = rig.start_wizard([ARGS.installer])
            shown = rig.answer(SETUP, RETRY_CANCEL, IDCANCEL)
            self.assertIn(RUNNING_QUESTION, shown)
            self.assertIn("Retry closes it", shown)
            rig.ended(wizard, 2)
            rig.unchanged(exe, old, "after Cancel")
            rig.still_running(program, "after Cancel")

            wizard = rig.start_wizard([ARGS.installer])
            rig.answer(SETUP, RETRY_CANCEL, IDRETRY)
            rig.closed(program)
            rig.answer(SETUP, WIZARD, NEXT, "Install")
            rig.finish_install(wizard)
            rig.upgraded(exe)

            for answer in (IDCANCEL, IDRETRY):
                old = rig.make_older(exe)
                wizard = rig.start_wizard([ARGS.installer])
                rig.answer(SETUP, WIZARD, NEXT, "Install", click=False)
                program = rig.start_with_a_window(folder)
                rig.answer(SETUP, WIZARD, NEXT, "Install")
                self.assertIn(RUNNING_QUESTION, rig.answer(SETUP, RETRY_CANCEL, answer))
                if answer == IDCANCEL:
                    rig.ended(wizard, 2)
                    rig.unchanged(exe, old, "after Cancel in the wizard")
                    rig.still_running(program, "after Cancel in the wizard")
                    rig.close(program)
                else:
                    rig.closed(program)
                    rig.finish_install(wizard)
                    rig.upgraded(exe)
            rig.user_data_kept("after the upgrades")
            self.assertIsNone(other.poll(), "the other program's window was closed")
        finally:
            if program:
                rig.stop(program)
            other_window = self.desktop.windows_named("Another program")
            if other_window:
                self.desktop.x(["wmctrl", "-i", "-c", hex(other_window[0])])
            try:
                other.communicate(EXIT_TIMEOUT)
            finally:
                rig.stop(other)
        rig.uninstall()
        rig.remove_user_data()

    # The uninstaller with its dialogs, over a running copy: it asks first
    # (Cancel: status 2, nothing removed, the copy still running). Retry
    # closes the copy, and the program's folder, its Start-menu entry and its
    # uninstall entry go; asked whether to remove the user's window state and
    # web data too, No (the default) keeps them. Then the copy is started
    # while the uninstaller's confirmation page is shown: it asks again
    # before it removes anything (Cancel: status 2, nothing removed), and
    # after Retry, Yes to the second question removes the user's data.
    # Attacks: an uninstall that leaves the program's folder behind a running
    # copy, a Cancel that removes something, a look taken only at the start,
    # the user's data removed unasked or kept when the user asked for its
    # removal.
    def test_the_uninstall_wizard_asks_before_it_closes_a_running_copy(self):
        rig = self.fresh_rig()
        folder = rig.install()
        exe = os.path.join(folder, "orvanel.exe")
        uninstaller = os.path.join(folder, "Uninstall.exe")
        windows_folder = "C:\\" + os.path.relpath(folder, rig.drive_c).replace("/", "\\")
        rig.put_user_data(folder)
        program = rig.start_with_a_window(folder)
        try:
            # In place (_?=), so that its status is its own, not a copy's.
            wizard = rig.start_wizard([uninstaller, "_?=" + windows_folder])
            shown = rig.answer(UNINSTALL, RETRY_CANCEL, IDCANCEL)
            self.assertIn(RUNNING_QUESTION, shown)
            rig.ended(wizard, 2)
            rig.unchanged(exe, read_file(ARGS.installed_exe), "after Cancel", version="1.0.0")
            rig.still_running(program, "after Cancel")

            rig.start_wizard([uninstaller]).communicate(EXIT_TIMEOUT)  # it hands over to a copy of itself
            rig.answer(UNINSTALL, RETRY_CANCEL, IDRETRY)
            rig.closed(program)
            rig.answer(UNINSTALL, WIZARD, NEXT, "Uninstall")
            shown = rig.answer(UNINSTALL, YES_NO, IDNO)
            self.assertIn(USER_DATA_QUESTION, shown)
            rig.answer(UNINSTALL, WIZARD, NEXT, "Close")
            rig.uninstalled_beside_the_loader(folder)
            rig.user_data_kept("after an uninstall")

            folder = rig.install()
            for answer in (IDCANCEL, IDRETRY):
                if answer == IDCANCEL:
                    wizard = rig.start_wizard([uninstaller, "_?=" + windows_folder])
                else:
                    rig.start_wizard([uninstaller]).communicate(EXIT_TIMEOUT)
                rig.answer(UNINSTALL, WIZARD, NEXT, "Uninstall", click=False)
                program = rig.start_with_a_window(folder)
                rig.answer(UNINSTALL, WIZARD, NEXT, "Uninstall")
                self.assertIn(RUNNING_QUESTION, rig.answer(UNINSTALL, RETRY_CANCEL, answer))
                if answer == IDCANCEL:
                    rig.ended(wizard, 2)
                    rig.unchanged(exe, read_file(ARGS.installed_exe), "after Cancel in the wizard", version="1.0.0")
                    rig.still_running(program, "after Cancel in the wizard")
                    rig.close(program)
            rig.closed(program)
            rig.answer(UNINSTALL, YES_NO, IDYES)
            rig.answer(UNINSTALL, WIZARD, NEXT, "Close")
        finally:
            rig.stop(program)
        rig.uninstalled_beside_the_loader(folder)
        self.assertFalse(os.path.exists(rig.window_state), "the window state is left")
        self.assertFalse(os.path.exists(os.path.dirname(rig.profile_mark)), "the web profile is left")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--wineserver", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--program", help="the program itself, run without a runtime as the probe is")
    parser.add_argument("--installer", help="the Windows installer, installed, run and uninstalled")
    parser.add_argument("--fake-loader", help="the fake engine loader, put beside a copy of the program")
    parser.add_argument("--installed-exe", help="the program as the installer carries it")
    parser.add_argument("--awareness-probe", help="the probe that reports a running program's DPI awareness")
    parser.add_argument("--driver", help="dialog_driver.exe, which answers the installer's dialogs")
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.root, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
