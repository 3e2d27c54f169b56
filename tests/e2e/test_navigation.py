"""Which top-level navigations stay in the window, which reach the desktop's
default programs, and which reach nobody; frames, new windows, link clicks."""

import unittest

import fixture
import harness
import rig
from fixture import page
from harness import APP_HOST, PORT

OTHER_PORT = PORT + 1


class NavigationTest(harness.OrvanelTest):

    def setUp(self):
        super().setUp()
        self.prog, self.wid = self.start_app()
        self.token = self.server.eval("window.__fixtureToken")

    def go(self, url):
        self.server.run_js("location.href = %r" % url, wait=False)

    def assert_page_stayed(self):
        """The dashboard is still the page shown: same address, same page load."""
        self.assertEqual(self.server.eval("location.href"), harness.APP_ORIGIN + "/dashboard")
        self.assertEqual(self.server.eval("window.__fixtureToken"), self.token)

    def assert_left_for(self, path, host=APP_HOST, port=PORT):
        loaded = self.server.wait_loaded(path, host)
        self.assertEqual(self.server.seen(lambda r: r["path"] == path and r["host"] == host)[0]["port"], port)
        return loaded


class InWindowTest(NavigationTest):

    def test_the_app_host_stays_in_the_window_whatever_the_path_port_or_scheme(self):
        self.go(harness.APP_ORIGIN + "/reports/2024?tab=open#top")
        self.assert_left_for("/reports/2024")
        self.go("http://%s:%d/other-port" % (APP_HOST, OTHER_PORT))
        self.assert_left_for("/other-port", port=OTHER_PORT)
        self.go("HTTP://APP.ORVAN.TEST:%d/upper-case" % PORT)
        self.assert_left_for("/upper-case")
        # https on the app host: tried in the window, so the proxy sees a CONNECT
        self.go("https://%s/secure" % APP_HOST)
        self.server.wait_request(lambda r: r["method"] == "CONNECT" and r["host"] == APP_HOST and r["port"] == 443)
        self.settle()
        self.assertEqual(self.session.recorded(), [])

    def test_the_three_fixed_hosts_load_in_the_window(self):
        # Over plain http the fixture can serve them, so they are seen loaded.
        self.go("http://accounts.google.com/signin/v2?continue=x")
        self.assert_left_for("/signin/v2", "accounts.google.com", 80)
        self.go("http://billing.stripe.com/p/session/test_123")
        self.assert_left_for("/p/session/test_123", "billing.stripe.com", 80)
        # In real use they are https: the proxy sees the engine try them.
        self.go("https://checkout.stripe.com/c/pay/cs_test_1")
        self.server.wait_request(lambda r: r["method"] == "CONNECT" and r["host"] == "checkout.stripe.com"
                                 and r["port"] == 443)
        self.settle()
        self.assertEqual(self.session.recorded(), [])


class OpenedOutsideTest(NavigationTest):

    # (address the page navigates to, address the recorder must be given)
    CASES = [
        ("https://example.com/path/page?q=1&r=2#frag", "https://example.com/path/page?q=1&r=2#frag"),
        ("http://sub.%s:%d/x" % (APP_HOST, PORT), "http://sub.%s:%d/x" % (APP_HOST, PORT)),
        ("http://orvan.test:%d/" % PORT, "http://orvan.test:%d/" % PORT),
        ("https://checkout.stripe.com.evil.test/c", "https://checkout.stripe.com.evil.test/c"),
        ("https://stripe.com/pricing", "https://stripe.com/pricing"),
        ("https://www.google.com/search?q=orvan", "https://www.google.com/search?q=orvan"),
        ("HTTPS://EXAMPLE.ORG/Mixed/Case", "https://example.org/Mixed/Case"),
        ("mailto:suporte@orvan.test?subject=Ol%C3%A1", "mailto:suporte@orvan.test?subject=Ol%C3%A1"),
        ("tel:+351210000000", "tel:+351210000000"),
    ]

    def test_foreign_web_mail_and_phone_addresses_reach_the_default_program(self):
        for target, expected in self.CASES:
            with self.subTest(target=target):
                self.go(target)
                self.session.wait_recorded(expected)
                self.assert_page_stayed()
        self.assertEqual(self.session.recorded(), [e for _, e in self.CASES])
        for host in ("example.com", "sub.app.orvan.test", "orvan.test", "stripe.com", "google.com", "example.org"):
            self.assertFalse(self.server.seen(lambda r, h=host: r["host"] == h), "the proxy saw %s" % host)

    def test_other_schemes_reach_nobody(self):
        cases = [("file:///etc/hostname", "hostname"), ("ftp://ftp.example.test/pub/file.txt", "ftp.example.test"),
                 ("orvan-unknown-scheme:whatever", "orvan-unknown-scheme")]
        for n, (target, needle) in enumerate(cases):
            with self.subTest(target=target):
                self.go(target)
                control = "mailto:control-%d@orvan.test" % n       # a later event that must arrive
                self.go(control)
                self.session.wait_recorded(control)
                self.assert_nobody_saw(needle)
                self.assert_page_stayed()
        self.assertEqual(self.session.recorded(), ["mailto:control-%d@orvan.test" % n for n in range(len(cases))])


class FramesAndWindowsTest(NavigationTest):

    def test_a_frame_on_a_foreign_host_is_not_subject_to_the_rule(self):
        self.server.eval("for (const u of ['http://frame.example.test/inner', 'https://frame2.example.test/x'])"
                         "{ const f = document.createElement('iframe'); f.src = u; document.body.appendChild(f); } 'ok'")
        self.server.wait_request(lambda r: r["host"] == "frame.example.test" and r["path"] == "/inner")
        self.server.wait_request(lambda r: r["method"] == "CONNECT" and r["host"] == "frame2.example.test")
        self.settle(1.0)
        self.assertEqual(self.session.recorded(), [])
        self.assert_page_stayed()

    def test_window_open_opens_nothing_and_reaches_nobody(self):
        self.server.eval("window.open('https://popup.example.test/a'); window.open('/popup-same-host', '_blank');"
                         "window.open('mailto:popup@orvan.test'); 'ok'")
        control = "mailto:control@orvan.test"
        self.go(control)
        self.session.wait_recorded(control)
        self.settle(1.0)
        self.assert_nobody_saw("popup")
        self.assertEqual([w[0] for w in self.session.windows()], [self.wid])
        self.assert_page_stayed()


LINK = ("<a id='%s' href='%s' %s style='position:fixed;left:0;top:%dpx;width:900px;height:90px;"
        "display:block;font-size:40px;background:#ddd'>%s</a>")


class LinkClickTest(harness.OrvanelTest):
    """Real clicks (xdotool) on big links placed at known spots of the page.

    A link meant for a new window (target _blank, or clicked with Ctrl, Shift
    or the middle button) is taken as a click on the window itself: an outside
    web, mail or telephone address opens once in its default program, an
    address the window keeps loads in it, any other opens nothing. (These
    clicks used to open nothing at all: the page's link script cancelled them
    and the page bridge refused its call.)"""

    def links_page(self, links, path="/dashboard", head=""):
        body = "".join(LINK % (i, href, extra, 100 * n, i) for n, (i, href, extra) in enumerate(links))
        self.server.route(path, page(body, title="Links", head=head))

    def start_on(self, links, head=""):
        self.links_page(links, head=head)
        self.prog, self.wid = self.start_app()
        self.token = self.server.eval("window.__fixtureToken")

    def click_link(self, index, modifiers=(), button=1):
        g = self.session.geometry(self.wid)
        self.session.click(g["inner_x"] + 450, g["inner_y"] + 100 * index + 45, button=button, modifiers=modifiers)

    def assert_dashboard_stayed(self):
        self.assertEqual(self.server.eval("location.href"), harness.APP_ORIGIN + "/dashboard")
        self.assertEqual(self.server.eval("window.__fixtureToken"), self.token)
        self.assertEqual([w[0] for w in self.session.windows()], [self.wid])

    def assert_no_request_for(self, text):
        # (The engine may open a connection to a clicked link's host before it
        # asks where the click may go; no request is ever sent through it.)
        self.assertFalse(self.server.seen(lambda r: text in r["host"] + r["target"] and r["method"] != "CONNECT"),
                         "the proxy saw a request for %s" % text)

    def test_outside_links_meant_for_a_new_window_open_once_in_the_default_program(self):
        # Attacks: the click cancelled and nothing opened (as before); the
        # address opened twice (by two roads); the window following the link
        # as well, or a second window opening; the address altered on its way.
        cases = [  # id, href, extra attributes, how it is clicked
            ("blank", "https://blank.example.test/a?q=1#f", "target='_blank'", {}),
            ("blank-http", "http://blank-http.example.test/b", "target='_blank'", {}),
            ("ctrl", "https://ctrl.example.test/c", "", {"modifiers": ("ctrl",)}),
            ("shift", "mailto:shift@orvan.test?subject=Ol%C3%A1", "", {"modifiers": ("shift",)}),
            ("middle", "tel:+351210000001", "", {"button": 2}),
            ("blank-mail", "mailto:blank@orvan.test", "target='_blank'", {}),
            ("plain", "https://plain.example.test/d?x=1", "", {}),
        ]
        self.start_on([c[:3] for c in cases])
        for n, (name, href, _, how) in enumerate(cases):
            with self.subTest(link=name):
                self.click_link(n, **how)
                self.session.wait_recorded(href)
        self.settle(1.0)
        self.assertEqual(self.session.recorded(), [c[1] for c in cases])
        for host in ("blank.example.test", "blank-http.example.test", "ctrl.example.test", "plain.example.test"):
            self.assert_no_request_for(host)
        self.assert_dashboard_stayed()

    def test_links_to_the_apps_own_pages_meant_for_a_new_window_load_in_the_window(self):
        # Attacks: a kept address opened in the user's browser, or in nothing,
        # instead of the window; a second window.
        links = [("own-blank", "/own-blank", "target='_blank'"), ("own-ctrl", "/own-ctrl", ""),
                 ("own-shift", "/own-shift", ""), ("own-middle", "/own-middle", "")]
        for path in ("/own-blank", "/own-ctrl", "/own-shift", "/own-middle"):
            self.links_page(links, path)
        self.start_on(links)
        for n, (path, how) in enumerate([("/own-blank", {}), ("/own-ctrl", {"modifiers": ("ctrl",)}),
                                         ("/own-shift", {"modifiers": ("shift",)}), ("/own-middle", {"button": 2})]):
            with self.subTest(path=path):
                mark = self.server.report_count()
                self.click_link(n, **how)
                self.server.wait_loaded(path, APP_HOST, after=mark)
        self.assertEqual(self.server.eval("location.pathname"), "/own-middle")
        self.assertEqual(self.session.recorded(), [])
        self.assertEqual([w[0] for w in self.session.windows()], [self.wid])

    def test_other_schemes_script_windows_and_synthetic_clicks_open_nothing(self):
        # Attacks: a file: or foreign-scheme link given to another program or
        # loaded; a script's window.open taken for a click (on its own, or
        # fifty from inside a real click's handler); a flood of synthesised
        # clicks on a link for a new window (no user gesture) reaching the
        # default program.
        flood = ("<script>function popups() { for (var i = 0; i < 50; i++) "
                 "window.open('https://popup.example.test/' + i); }</script>")
        links = [("file", "file:///etc/hostname", "target='_blank'"),
                 ("scheme", "orvan-unknown-scheme:whatever", "target='_blank'"),
                 ("file-ctrl", "file:///etc/hosts", ""),
                 ("popups", "#", "onclick='popups(); return false;'"),
                 ("synthetic", "https://synthetic.example.test/s", "target='_blank'")]
        self.start_on(links, head=flood)
        self.click_link(0)
        self.click_link(1)
        self.click_link(2, modifiers=("ctrl",))
        self.click_link(3)                                  # fifty window.open calls from a user's click
        self.server.eval("window.open('https://popup.example.test/alone'); 'ok'")
        self.server.eval("var a = document.getElementById('synthetic'); for (var i = 0; i < 50; i++) {"
                         " a.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true}));"
                         " a.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true,"
                         " ctrlKey: true})); a.click(); } 'ok'")
        control = "mailto:control@orvan.test"
        self.server.run_js("location.href = %r" % control, wait=False)
        self.session.wait_recorded(control)
        self.settle(1.0)
        self.assertEqual(self.session.recorded(), [control])
        for text in ("hostname", "hosts", "orvan-unknown-scheme", "popup.example.test", "synthetic.example.test"):
            self.assert_no_request_for(text)
        self.assert_dashboard_stayed()


# A picture the fixture serves, for the menu of an image.
PICTURE = ("<svg xmlns='http://www.w3.org/2000/svg' width='400' height='150'>"
           "<rect width='400' height='150' fill='#8ab'/></svg>")


class ContextMenuTest(harness.OrvanelTest):
    """The engine's right-click menu, read off the screen as a user sees it."""

    def setUp(self):
        super().setUp()
        self.server.route("/picture.svg", fixture.Response(PICTURE.encode(), content_type="image/svg+xml"))
        body = (LINK % ("link", "https://menu.example.test/page", "", 0, "a link")
                + "<img id='picture' src='/picture.svg' style='position:fixed;left:0;top:200px'>"
                + "<a href='https://menu.example.test/from-picture' style='position:fixed;left:0;top:400px'>"
                  "<img src='/picture.svg'></a>")
        self.server.route("/dashboard", page(body, title="Menus"))
        self.prog, self.wid = self.start_app()
        self.server.eval("new Promise(function (done) { var i = document.getElementById('picture');"
                         " if (i.complete) done('ok'); else i.onload = function () { done('ok'); }; })")

    def menu_at(self, dx, dy):
        """Right-clicks at (dx, dy) inside the window; returns the lines of the
        menu that opens, and leaves it open."""
        g = self.session.geometry(self.wid)
        before = set(self.session.popups())
        self.session.click(g["inner_x"] + dx, g["inner_y"] + dy, button=3)
        menu = rig.wait_for(lambda: [p for p in self.session.popups() if p not in before and p[3] > 40], 10,
                            "the menu to open")[0]
        rig.wait_for(lambda: self.session.read_text(*menu), 5, "the menu to show its entries", 0.3)
        return self.session.read_text(*menu)

    def close_menu(self):
        self.session.key("Escape")
        rig.wait_for(lambda: not [p for p in self.session.popups() if p[3] > 40], 10, "the menu to close")

    def test_the_menu_offers_no_entry_that_opens_another_window_and_open_link_opens_it_outside(self):
        # Attacks: "Open Link in New Window", "Open Image in New Window" and
        # the like offered, though the window opens none and they did nothing;
        # the entries that work taken out with them (the reading is checked
        # against them); "Open Link" not doing what a click does.
        for where, dy, expected in (("link", 45, ["Open Link", "Copy Link Location"]),
                                    ("image", 275, ["Copy Image", "Copy Image Address"]),
                                    ("link on an image", 475, ["Open Link", "Copy Link Location", "Copy Image"])):
            with self.subTest(where=where):
                lines = self.menu_at(200, dy)
                self.close_menu()
                for entry in expected:
                    self.assertIn(entry, lines)
                self.assertEqual([l for l in lines if "New Window" in l or "Inspect" in l], [], lines)
        self.menu_at(200, 45)
        self.session.key("Down", "Return")                   # the first entry: Open Link
        self.session.wait_recorded("https://menu.example.test/page")
        self.settle(1.0)
        self.assertEqual(self.session.recorded(), ["https://menu.example.test/page"])
        self.assertEqual([w[0] for w in self.session.windows()], [self.wid])


if __name__ == "__main__":
    unittest.main()
