"""Things dragged onto the window from another program.

A drop is judged exactly like a link click: a foreign web, mail or telephone
address goes to the default program, anything else does nothing, and nothing
dropped ever runs script in the page (where the page bridge is in reach) or
puts a document the navigation rule refuses into the window. A page's own drop
zone still gets the files dropped onto it.

The other program is tests/e2e/drag_source.c; the drag is made with the
pointer, as a user makes it.
"""

import json
import os
import time
import unittest

import harness
import rig
from fixture import page
from harness import APP_ORIGIN, APP_HOST

DRAG_SOURCE = os.environ.get("ORV_E2E_DRAG_SOURCE", "")

# The left half of the page is plain; the right half is an upload area that
# takes files dropped onto it and reports their names.
DASHBOARD = """
<div id="plain" style="position:fixed;left:0;top:0;width:50%;height:100%"></div>
<div id="zone" style="position:fixed;right:0;top:0;width:50%;height:100%;background:#dde">drop files here</div>
<script>
  const zone = document.getElementById('zone');
  zone.addEventListener('dragover', e => e.preventDefault());
  zone.addEventListener('drop', e => {
    e.preventDefault();
    const names = Array.from(e.dataTransfer.files, f => f.name);
    const types = Array.from(e.dataTransfer.types);
    const uris = e.dataTransfer.getData('text/uri-list');
    fetch('/__report', {method: 'POST',
                        body: JSON.stringify({kind: 'zone-drop', names: names, types: types, uris: uris})});
  });
</script>"""

# What a dropped script would do if it ran: tell the fixture, and reach for the bridge.
SCRIPT = ("javascript:fetch('/__report',{method:'POST',body:JSON.stringify("
          "{kind:'dropped-script',bridge:typeof window.__ORVAN_BRIDGE__})});void 0")


class DropTest(harness.OrvanelTest):

    def setUp(self):
        if not DRAG_SOURCE:
            self.skipTest("ORV_E2E_DRAG_SOURCE is not set")
        super().setUp()
        self.server.route("/dashboard", page(DASHBOARD, title="Dashboard"))
        self.prog, self.wid = self.start_app()
        self.session.move(self.wid, 300, 40)
        self.session.resize(self.wid, 900, 600)
        rig.wait_for(lambda: self.session.geometry(self.wid)["inner_x"] >= 300, 5, "the window to move")
        self.token = self.server.eval("window.__fixtureToken")

    def drag(self, payload, onto, as_file=False, form=None):
        """Drags `payload` from the other program onto the window; `onto` is
        'plain' or 'zone'; `form` offers it in that one type only."""
        argv = [DRAG_SOURCE] + (["--file"] if as_file else []) + (["--as", form] if form else []) + [payload]
        source = self.session.launch(argv, name="drag-source")
        self.addCleanup(source.kill)
        sid = self.session.wait_window("Drag source", pid=source.pid)
        self.session.move(sid, 20, 40)
        rig.wait_for(lambda: self.session.geometry(sid)["inner_x"] < 100, 5, "the drag source to move")
        s = self.session.geometry(sid)
        g = self.session.geometry(self.wid)
        sx, sy = s["inner_x"] + s["width"] // 2, s["inner_y"] + s["height"] // 2
        tx = g["inner_x"] + g["width"] * (1 if onto == "plain" else 3) // 4
        ty = g["inner_y"] + g["height"] // 2
        self.session.run(["xdotool", "mousemove", str(sx), str(sy), "sleep", "0.3", "mousedown", "1",
                          "sleep", "0.2", "mousemove", str(sx + 15), str(sy + 5), "sleep", "0.2",
                          "mousemove", str(sx + 40), str(sy + 10), "sleep", "0.3",
                          "mousemove", str(tx - 20), str(ty), "sleep", "0.5",
                          "mousemove", str(tx), str(ty), "sleep", "0.5",
                          # The engine answers each motion only once its page has seen the last.
                          "mousemove", str(tx + 5), str(ty + 5), "sleep", "0.5",
                          "mousemove", str(tx + 10), str(ty + 5), "sleep", "0.5", "mouseup", "1", "sleep", "0.5"])
        source.kill()

    def control(self, n):
        """A navigation that must reach the mail program: once it has, what the
        drop set off has had its chance to happen."""
        address = "mailto:control-%d@orvan.test" % n
        self.server.run_js("location.href = %r" % address, wait=False)
        self.session.wait_recorded(address)

    def assert_page_stayed(self):
        self.assertEqual(self.server.eval("location.href"), APP_ORIGIN + "/dashboard")
        self.assertEqual(self.server.eval("window.__fixtureToken"), self.token)

    def test_a_dropped_script_address_never_runs(self):
        # Today's break: dropped as a link or a URI list onto the page, the
        # script ran in the dashboard with the bridge in reach.
        cases = [(form, onto) for form in (None, "text/uri-list", "_NETSCAPE_URL", "text/plain")
                 for onto in ("plain", "zone")]
        for n, (form, onto) in enumerate(cases):
            with self.subTest(form=form or "a browser's link", onto=onto):
                self.drag(SCRIPT, onto, form=form)
                self.control(n)
                self.assertEqual([r for r in self.server.reports if r.get("kind") == "dropped-script"], [])
                self.assert_page_stayed()
        self.close_app(self.prog, self.wid)

    def test_dropped_addresses_are_judged_like_link_clicks(self):
        foreign = "https://elsewhere.example/dropped?x=1"
        self.drag(foreign, "plain")
        self.session.wait_recorded(foreign)
        self.assert_page_stayed()
        for n, address in enumerate(("data:text/html,<h1>dropped</h1>", "file:///etc/hostname",
                                     "orvan-test-scheme://launch/something")):
            with self.subTest(address=address):
                self.drag(address, "plain")
                self.control(n)
                self.assert_page_stayed()
                self.assert_nobody_saw(address.split(",")[0], proxy=False)
        self.close_app(self.prog, self.wid)

    def test_the_pages_own_drop_zone_still_gets_files(self):
        path = os.path.join(self.session.dir, "quarterly-report.csv")
        with open(path, "w") as f:
            f.write("a,b\n1,2\n")
        self.drag(path, "zone", as_file=True)
        hit = self.server.wait_report(lambda r: r.get("kind") == "zone-drop", timeout=10)
        # The drop reaches the page's own handler as a drop of a URI list. (The
        # File objects stay empty here with or without the program's filter:
        # the sandboxed web process is given no way into the rig's folders.)
        self.assertIn("text/uri-list", hit["types"])
        self.assert_page_stayed()
        # The same file dropped beside the zone is not shown in the window.
        self.drag(path, "plain", as_file=True)
        self.control(0)
        self.assert_page_stayed()
        self.close_app(self.prog, self.wid)


if __name__ == "__main__":
    unittest.main()
