"""The window's browser keys: reload, back and forward, find in page, print
and zoom; and the keys that are not ours, which reach the page untouched.

Keys are real key presses into the activated window: X key presses
(xdotool), and on Wayland those of a virtual keyboard (wtype). What they
did is read the way a user or the page would see it: a new document (its
driver token), the page's own address and scroll position, the page's
viewport (the find bar takes room from the top; zoom shrinks the viewport in
CSS pixels), the screen's pixels, and the window list.
"""

import re
import subprocess
import time
import unittest

import harness
import rig
from fixture import NoAnswer, Response, page

# Every keydown the page sees, as "ctrl+alt+shift+key" (modifier keys on their
# own left out); keys named in window.__prevent are cancelled, the way a web
# application takes a key for itself.
KEY_LOG = """<script>
window.__keys = [];
window.__prevent = [];
addEventListener('keydown', function (e) {
  if (['Control', 'Alt', 'Shift', 'Meta'].indexOf(e.key) >= 0) return;
  var name = (e.ctrlKey ? 'ctrl+' : '') + (e.altKey ? 'alt+' : '') + (e.shiftKey ? 'shift+' : '') + e.key;
  window.__keys.push(name);
  if (window.__prevent.indexOf(name) >= 0) e.preventDefault();
}, true);
</script>"""

# Three matches of the word, far apart: at most one is in view at a time.
NEEDLES = "".join("<div style='height:2000px'></div><p class='needle'>needle %d</p>" % i for i in range(3))
IN_VIEW_JS = """(function () {
  var found = document.querySelectorAll('.needle');
  for (var i = 0; i < found.length; i++) {
    var r = found[i].getBoundingClientRect();
    if (r.top >= 0 && r.bottom <= innerHeight) return i;
  }
  return -1;
})()"""


class KeysTest(harness.OrvanelTest):

    def start(self, body="<h1>Dashboard</h1>"):
        self.server.route("/dashboard", page(body, title="Dashboard", head=KEY_LOG))
        for path in ("/second", "/third"):
            self.server.route(path, page("<h1>%s</h1>" % path, title=path, head=KEY_LOG))
        self.prog, self.wid = self.start_app()
        self.session.activate(self.wid)
        rig.wait_for(lambda: self.session.active_window() == self.wid, 5, "the window to be active")

    def js(self, code):
        return self.server.eval(code)

    def number(self, code):
        return float(self.js(code))

    def token(self):
        return self.js("window.__fixtureToken")

    def type(self, text):
        self.session.type(text)

    def page_keys(self):
        return self.js("window.__keys.join(' ')").split()

    def wait_page_keys(self, want):
        """Waits until the page's key log ends with `want`; returns the whole log."""
        seen = []
        def ended():
            seen[:] = self.page_keys()
            return seen if seen[-len(want):] == want else None
        try:
            return rig.wait_for(ended, 5, "the page to see %s" % want, 0.2)
        except TimeoutError as e:
            raise AssertionError("%s; the page saw %s" % (e, seen))

    def wait_number(self, code, pred, what, timeout=5):
        last = []
        def ok():
            last[:] = [self.number(code)]
            return pred(last[0])
        try:
            rig.wait_for(ok, timeout, what, 0.2)
        except TimeoutError as e:
            raise AssertionError("%s; last value %s" % (e, last))
        return last[0]

    def wait_path(self, path, timeout=10):
        """Waits until a page at `path` answers the driver (a new load or one
        brought back from the engine's page cache alike)."""
        seen = []
        def ok():
            try:
                r = self.server.run_js("location.pathname", timeout=2)
            except TimeoutError:
                return False
            seen.append(r["value"]["text"])
            return r["value"]["text"] == path
        try:
            rig.wait_for(ok, timeout, "the page %s" % path, 0.1)
        except TimeoutError as e:
            raise AssertionError("%s; last pages seen %s" % (e, seen[-3:]))

    def go(self, path):
        mark = self.server.report_count()
        self.server.run_js("location.href = %r" % path, wait=False)
        return self.server.wait_loaded(path, after=mark)

    def other_windows(self):
        return [w for w, _, _ in self.session.windows() if w != self.wid]


@harness.also_on_wayland("test_each_reload_key_loads_a_new_document_and_the_forced_ones_skip_the_cache")
class ReloadTest(KeysTest):

    def test_each_reload_key_loads_a_new_document_and_the_forced_ones_skip_the_cache(self):
        # Attacks: a key that reloads nothing, or a forced reload that sends
        # what a plain reload sends (the cache headers of the request tell).
        self.start()
        for keys, forced in (("F5", False), ("ctrl+r", False), ("shift+F5", True), ("ctrl+shift+r", True),
                             ("ctrl+F5", True)):
            with self.subTest(keys=keys):
                before = self.token()
                mark, since = self.server.report_count(), time.monotonic()
                self.session.key(keys)
                loaded = self.server.wait_loaded("/dashboard", after=mark)
                self.assertNotEqual(loaded["token"], before)
                request = self.server.seen(lambda r: r["path"] == "/dashboard" and r["time"] >= since)[-1]
                self.assertEqual(request["headers"].get("pragma") == "no-cache", forced, request["headers"])
        self.close_app(self.prog, self.wid)

    def test_reload_recovers_from_the_engine_error_page_once_the_server_answers(self):
        # Attacks: a reload that does nothing on the engine's own error page,
        # which a failed load of the application leaves in the window.
        self.start()
        up = []
        self.server.route("/flaky", lambda req: Response(page("<h1>back</h1>", title="Flaky")) if up else NoAnswer())
        mark = self.server.report_count()
        self.server.run_js("location.href = '/flaky'", wait=False)
        self.server.wait_request(lambda r: r["path"] == "/flaky", what="the request for /flaky")
        self.settle(2.0)
        self.assertFalse([r for r in self.server.reports[mark:] if r["kind"] == "loaded"],
                         "a page loaded although the server answered nothing")
        up.append(True)
        self.session.key("F5")
        self.server.wait_loaded("/flaky", after=mark)
        self.close_app(self.prog, self.wid)


class HistoryTest(KeysTest):

    def test_back_and_forward_by_keys_and_mouse_buttons(self):
        # Attacks: keys or buttons that do nothing, go the wrong way, or load
        # something other than the neighbouring page in the history.
        self.start()
        self.go("/second")
        g = self.session.geometry(self.wid)
        steps = [
            (lambda: self.session.key("alt+Left"), "/dashboard"),
            (lambda: self.session.key("alt+Right"), "/second"),
            (lambda: self.session.click(g["inner_x"] + 600, g["inner_y"] + 400, button=8), "/dashboard"),
            (lambda: self.session.click(g["inner_x"] + 600, g["inner_y"] + 400, button=9), "/second"),
        ]
        for n, (press, path) in enumerate(steps):
            with self.subTest(step=n):
                press()
                self.wait_path(path)
        self.assertEqual([w[0] for w in self.session.windows()], [self.wid])
        self.close_app(self.prog, self.wid)


class FindTest(KeysTest):

    def start_finding(self, body):
        self.start(body)
        self.height = self.number("innerHeight")
        self.session.key("ctrl+f")
        self.wait_number("innerHeight", lambda h: h < self.height, "the find bar to take its room")

    def test_typing_in_the_find_bar_finds_and_the_keys_walk_the_matches_with_wrap_around(self):
        # Attacks: a bar that does not open or does not take the typing, a
        # search that is case-sensitive or does not wrap, next and previous swapped.
        self.start_finding(NEEDLES)
        self.assertEqual(self.number(IN_VIEW_JS), -1)
        self.type("NEEDLE")
        self.wait_number(IN_VIEW_JS, lambda i: i == 0, "the first match in view")
        for keys, match in (("Return", 1), ("F3", 2), ("F3", 0), ("shift+F3", 2), ("shift+Return", 1),
                            ("ctrl+g", 2), ("ctrl+shift+g", 1)):
            with self.subTest(keys=keys):
                self.session.key(keys)
                self.wait_number(IN_VIEW_JS, lambda i: i == match, "match %d in view" % match)
        self.assertEqual(self.page_keys(), ["ctrl+f"], "the page saw keys typed into the find bar")
        self.close_app(self.prog, self.wid)   # with the bar open

    def bar_count(self):
        """What the bar says of the matches, read off the screen: "2 of 3",
        "No matches", or None while it says neither."""
        g = self.session.geometry(self.wid)
        strip = int(self.height - self.number("innerHeight"))
        self.read = self.session.read_text(g["inner_x"], g["inner_y"], g["width"], strip, pieces=True,
                                           chars="0123456789 ofNmatches")
        for piece in self.read:
            # (Spaces are not always read, and "o" may be read as "0".)
            place = re.fullmatch(r"(\d+?) ?[o0]f ?(\d+)", piece)
            if place:
                return "%s of %s" % place.groups()
            if piece.replace(" ", "") == "Nomatches":
                return "No matches"
        return None

    def wait_count(self, want):
        last = []
        def ok():
            last[:] = [self.bar_count()]
            return last[0] == want
        try:
            rig.wait_for(ok, 10, "the bar to say %r" % want, 0.3)
        except TimeoutError:
            raise AssertionError("the bar says %r, not %r (read: %r)" % (last[0] if last else None, want,
                                                                         getattr(self, "read", None)))

    def test_the_bar_counts_the_match_in_focus_through_steps_wraps_and_new_texts(self):
        # Attacks: the engine's own count shown ("3 matches", then "1 match"
        # after a step); a place that does not wrap, or wraps to the wrong end;
        # a place that is not the match shown (each step is checked against
        # the match in view); a new text, or the same text searched again
        # after the bar reopens, that starts from the match found last instead
        # of the first one while the bar says "1 of".
        self.start_finding(NEEDLES)
        self.type("needle")
        self.wait_count("1 of 3")
        self.wait_number(IN_VIEW_JS, lambda i: i == 0, "the first match in view")
        for keys, count, match in (("Return", "2 of 3", 1), ("F3", "3 of 3", 2), ("F3", "1 of 3", 0),
                                   ("shift+F3", "3 of 3", 2), ("shift+Return", "2 of 3", 1), ("ctrl+g", "3 of 3", 2)):
            with self.subTest(keys=keys):
                self.session.key(keys)
                self.wait_count(count)
                self.wait_number(IN_VIEW_JS, lambda i: i == match, "match %d in view" % match)
        self.type(" 1")                                    # "needle 1": one match
        self.wait_count("1 of 1")
        self.wait_number(IN_VIEW_JS, lambda i: i == 1, "the one match in view")
        self.session.key("BackSpace", "BackSpace")          # "needle" again, from the top
        self.wait_count("1 of 3")
        self.wait_number(IN_VIEW_JS, lambda i: i == 0, "the first match in view")
        self.session.key("Return")
        self.wait_count("2 of 3")
        self.type("q")
        self.wait_count("No matches")
        self.session.key("BackSpace")
        self.wait_count("1 of 3")
        # Closed on the second match (left selected) and opened again: the
        # same text is searched afresh from the top, not from that match.
        self.session.key("Return")
        self.wait_count("2 of 3")
        self.session.key("Escape")
        self.wait_number("innerHeight", lambda h: h == self.height, "the find bar to close")
        self.session.key("ctrl+f")
        self.wait_number("innerHeight", lambda h: h < self.height, "the find bar to open again")
        self.type("needle")
        self.wait_count("1 of 3")
        self.wait_number(IN_VIEW_JS, lambda i: i == 0, "the first match in view")
        self.assertNotIn("Gtk-CRITICAL", self.prog.stderr())
        self.close_app(self.prog, self.wid)

    def test_the_first_find_of_a_session_leaves_standard_error_clean(self):
        # Attacks: the bar's entry given the focus before it is realized (the
        # bar slides in, and shows it only at its first frame), so that keys
        # right after the first Ctrl+F (letters typed at once) reach a widget
        # that cannot take them: each one dropped, with a Gtk-CRITICAL line
        # on standard error. (Failed before: three to seven such lines.)
        self.start(NEEDLES)
        height = self.number("innerHeight")
        self.session.run(["xdotool", "key", "--clearmodifiers", "--delay", "1", "ctrl+f", "n", "e", "e"])
        self.wait_number("innerHeight", lambda h: h < height, "the find bar to take its room")
        self.settle(1.0)
        self.assertEqual([l for l in self.prog.stderr().splitlines() if "Gtk-CRITICAL" in l or "Gtk-WARNING" in l],
                         [])
        self.type("dle")
        self.wait_number(IN_VIEW_JS, lambda i: i == 0, "the bar to search what was typed")
        self.close_app(self.prog, self.wid)

    def test_escape_closes_the_bar_clears_the_highlight_and_gives_the_keys_back_to_the_page(self):
        # Attacks: a bar that stays, the other matches left highlighted (the
        # engine paints them yellow), focus left in a hidden entry (the page
        # would not see the typing that follows), a page scrolled back.
        self.start_finding("<div style='height:3000px'></div>"
                           "<p style='font-size:30px'>needle hay needle hay needle</p>"
                           "<div style='height:3000px'></div>")
        self.type("needle")
        self.wait_number("scrollY", lambda y: y > 2000, "the page to scroll to the matches")
        rig.wait_for(lambda: self.yellow() > 500, 5, "the other matches to be highlighted")
        scrolled = self.number("scrollY")
        self.session.key("Escape")
        self.wait_number("innerHeight", lambda h: h == self.height, "the find bar to close")
        rig.wait_for(lambda: self.yellow() == 0, 5, "the highlight to go")
        self.assertEqual(self.number("scrollY"), scrolled)
        self.assertEqual(self.js("getSelection().toString()"), "needle", "the match is left selected")
        self.type("ab")
        self.assertEqual(self.wait_page_keys(["a", "b"]), ["ctrl+f", "a", "b"])
        # With the bar closed, Escape is the page's again.
        self.session.key("Escape")
        self.wait_page_keys(["Escape"])
        self.close_app(self.prog, self.wid)

    def test_the_bar_shows_when_nothing_matches(self):
        # Attacks: a bar that looks the same whether its text is found or not.
        self.start_finding(NEEDLES)
        self.type("needle")
        self.wait_number(IN_VIEW_JS, lambda i: i == 0, "the first match in view")
        found = self.bar_red()
        self.type("q")
        rig.wait_for(lambda: self.bar_red() > found + 20, 5, "the bar to show that nothing matches")
        self.session.key("BackSpace")
        rig.wait_for(lambda: self.bar_red() <= found, 5, "the bar to show matches again")
        self.close_app(self.prog, self.wid)

    # -- pixels ----------------------------------------------------------------
    def grab(self, top=0, height=None):
        """RGB triples of the window's inside from `top` down, row by row."""
        g = self.session.geometry(self.wid)
        height = g["height"] - top if height is None else height
        out = subprocess.run(["import", "-window", "root", "-crop",
                              "%dx%d+%d+%d" % (g["width"], height, g["inner_x"], g["inner_y"] + top),
                              "-depth", "8", "rgb:-"], env=self.session.env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=20, check=True).stdout
        return [tuple(out[i:i + 3]) for i in range(0, len(out), 3)]

    def yellow(self):
        return sum(1 for r, g, b in self.grab() if r > 200 and g > 200 and b < 80)

    def bar_red(self):
        """How many clearly red pixels the strip above the page holds."""
        strip = int(self.height - self.number("innerHeight"))
        return sum(1 for r, g, b in self.grab(0, strip) if r > 150 and g < 90 and b < 90)


class PrintTest(KeysTest):

    def test_ctrl_p_opens_the_print_dialog_and_escape_closes_it(self):
        # Attacks: no dialog, or one that cannot be dismissed from the keyboard
        # and leaves the window unusable.
        self.start()
        self.session.key("ctrl+p")
        dialog = rig.wait_for(self.other_windows, 20, "the print dialog")[0]
        self.assertEqual(self.session.title(dialog), "Print")
        self.session.activate(dialog)
        self.session.key("Escape")
        rig.wait_for(lambda: not self.other_windows(), 10, "the print dialog to close")
        self.assertEqual(self.js("location.pathname"), "/dashboard")
        self.close_app(self.prog, self.wid)


class ZoomTest(KeysTest):

    def test_zoom_keys_and_ctrl_wheel_step_along_the_ladder_and_ctrl_0_resets(self):
        # Attacks: keys that do not zoom, steps off the ladder, a wheel that
        # zooms the wrong way, a reset that does not go back to 100%; and a
        # zoom lost when the page changes.
        self.start()
        width = self.number("innerWidth")
        g = self.session.geometry(self.wid)
        wheel = lambda button: lambda: self.session.click(g["inner_x"] + 600, g["inner_y"] + 400, button=button,
                                                          modifiers=("ctrl",))
        key = lambda keys: lambda: self.session.key(keys)
        steps = [
            (key("ctrl+plus"), 1.1), (key("ctrl+equal"), 1.25), (key("ctrl+KP_Add"), 1.5),
            (key("ctrl+0"), 1.0),
            (key("ctrl+minus"), 0.9), (key("ctrl+KP_Subtract"), 0.8), (key("ctrl+minus"), 0.75),
            (key("ctrl+KP_0"), 1.0),
            (wheel(4), 1.1), (wheel(4), 1.25), (wheel(5), 1.1),
        ]
        for n, (press, zoom) in enumerate(steps):
            with self.subTest(step=n, zoom=zoom):
                press()
                self.wait_number("innerWidth", lambda w: abs(w - width / zoom) <= 1.5, "zoom %s" % zoom)
        self.go("/second")
        self.assertLessEqual(abs(self.number("innerWidth") - width / 1.1), 1.5, "the zoom after a new page")
        self.close_app(self.prog, self.wid)

    def test_the_ladder_stops_at_its_ends(self):
        # Attacks: zoom that runs past 500% or below 25%.
        self.start()
        width = self.number("innerWidth")
        for keys, zoom in (("ctrl+minus", 0.25), ("ctrl+plus", 5.0)):
            with self.subTest(keys=keys):
                for _ in range(18):
                    self.session.key(keys)
                self.wait_number("innerWidth", lambda w: abs(w - width / zoom) <= 1.5, "zoom %s" % zoom)
                self.settle()       # it may only be passing through
                self.assertLessEqual(abs(self.number("innerWidth") - width / zoom), 1.5)
        self.close_app(self.prog, self.wid)


class PageKeysTest(KeysTest):

    # Keys the window does not use, developer-tools keys among them: each
    # must reach the page, as the page names it, and do nothing else.
    NOT_OURS = [
        ("a", "a"), ("ctrl+k", "ctrl+k"), ("alt+x", "alt+x"), ("ctrl+alt+r", "ctrl+alt+r"),
        ("ctrl+Left", "ctrl+ArrowLeft"), ("alt+Up", "alt+ArrowUp"), ("shift+Left", "shift+ArrowLeft"),
        ("ctrl+1", "ctrl+1"), ("F1", "F1"), ("Escape", "Escape"),
        ("F12", "F12"), ("ctrl+shift+i", "ctrl+shift+I"), ("ctrl+shift+j", "ctrl+shift+J"),
        ("ctrl+shift+c", "ctrl+shift+C"),
    ]

    def test_keys_that_are_not_ours_reach_the_page_and_do_nothing_else(self):
        # Attacks: a key table that matches too much (a modifier ignored, any
        # arrow taken for history), and developer tools opening. The page has
        # history both ways, so a key wrongly taken for back or forward shows.
        self.start()
        self.go("/second")
        self.go("/third")
        self.server.run_js("history.back()", wait=False)
        self.wait_path("/second")
        token, width, height = self.token(), self.number("innerWidth"), self.number("innerHeight")
        for keys, _ in self.NOT_OURS:
            self.session.key(keys)
        self.wait_page_keys([self.NOT_OURS[-1][1]])
        self.settle(1.0)
        self.assertEqual(self.page_keys(), [name for _, name in self.NOT_OURS])
        self.assertEqual((self.token(), self.number("innerWidth"), self.number("innerHeight")),
                         (token, width, height))
        self.assertEqual(self.other_windows(), [])
        self.close_app(self.prog, self.wid)

    def test_a_page_that_takes_a_browser_key_for_itself_keeps_it(self):
        # Attacks: browser keys taken before the page could cancel them (the
        # home platform's engine hands them to the page first), and a page
        # that keeps keys it did not cancel.
        self.start()
        taken = ["ctrl+f", "F3", "F5", "ctrl+=", "ctrl+p"]
        self.js("window.__prevent = %r" % taken)
        token, width, height = self.token(), self.number("innerWidth"), self.number("innerHeight")
        for keys in ("ctrl+f", "F3", "F5", "ctrl+equal", "ctrl+p"):
            self.session.key(keys)
        self.wait_page_keys(["ctrl+p"])
        self.settle(1.0)
        self.assertEqual(self.page_keys(), taken)
        self.assertEqual((self.token(), self.number("innerWidth"), self.number("innerHeight")),
                         (token, width, height))
        self.assertEqual(self.other_windows(), [])
        mark = self.server.report_count()
        self.session.key("ctrl+r")
        self.assertNotEqual(self.server.wait_loaded("/dashboard", after=mark)["token"], token)
        self.close_app(self.prog, self.wid)

if __name__ == "__main__":
    unittest.main()
