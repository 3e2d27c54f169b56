"""Dialogs over the window, raised by documents that are not the application's:
script dialogs (alert, confirm, prompt, the question before leaving a page)
and HTTP authentication, attacked as a hostile frame would use them to phish.

Only documents of the application's host and of the fixed hosts may put a
dialog before the user, and a dialog that is shown is titled with the origin
of the document that asked, not with the window's address. Anything else is
answered as if the user had dismissed it, without showing anything.

What is observed is what the user and the outside world see: the top-level
windows on the screen (the program's own dialogs are windows of their own),
what the asking document learns (it reports its answer to the fixture), the
requests the foreign server receives, and whether the page is still usable.
Where the engine would wait for the user, the test acts as the fooled user
does: it types a secret and presses Return.
"""

import json
import unittest

import rig
from fixture import Response
from harness import APP_HOST, APP_ORIGIN
from test_trust import FRAME, REPORT_URL, TrustTest

SECRET = "hunter2-secret"

# Script of a document that asks with `call` (a JavaScript expression) and
# reports how long the call took and what it answered.
ASK = """<script>
function send(o) {
  o.kind = %(kind)s; o.origin = String(self.origin);
  fetch(%(report)s, {method: 'POST', mode: 'no-cors', body: JSON.stringify(o)});
}
send({stage: 'asking'});
(function () {
  var started = Date.now(), answer = %(call)s;
  send({stage: 'answered', answer: answer === undefined ? 'undefined' : answer, ms: Date.now() - started});
})();
</script>"""


def ask(kind, call):
    return ASK % {"kind": json.dumps(kind), "report": json.dumps(REPORT_URL), "call": call}


def attr(html):
    """`html` as the value of an attribute written in single quotes."""
    return html.replace("&", "&amp;").replace("'", "&#39;")


# The ways a foreign document may try to get a dialog of its own onto the
# window: as itself (also after deleting what it was given), through the untouched functions of a fresh blank frame it
# made, from a frame whose document has no origin (data:, sandboxed), and from
# an inline document inside it.
def foreign_frame(server, kind, call):
    server.route("/ask-%s" % kind, Response(ask(kind, call)), host="h4.test")
    return FRAME % (kind, "http://h4.test/ask-%s" % kind, 0)


def blank_child_of_foreign_frame(server, kind, call):
    # The blank child's own functions, called by its foreign parent.
    script = ask(kind, call.replace("prompt(", "child.prompt(").replace("alert(", "child.alert(")
                 .replace("confirm(", "child.confirm("))
    body = ("<iframe id='c'></iframe><script>var child = document.getElementById('c').contentWindow;</script>"
            + script)
    server.route("/parent-%s" % kind, Response(body), host="h4.test")
    return FRAME % (kind, "http://h4.test/parent-%s" % kind, 0)


def data_frame(server, kind, call):
    return "<iframe src='data:text/html,%s'></iframe>" % attr(ask(kind, call).replace("%", "%25").replace("#", "%23"))


def sandboxed_srcdoc_of_the_app(server, kind, call):
    return "<iframe sandbox='allow-scripts allow-modals' srcdoc='%s'></iframe>" % attr(ask(kind, call))


def srcdoc_in_foreign_frame(server, kind, call):
    body = "<iframe srcdoc='%s'></iframe>" % attr(ask(kind, call))
    server.route("/holder-%s" % kind, Response(body), host="h4.test")
    return FRAME % (kind, "http://h4.test/holder-%s" % kind, 0)


class DialogTest(TrustTest):

    def start(self, body=""):
        self.start_with(body)
        self.session.activate(self.wid)
        rig.wait_for(lambda: self.session.active_window() == self.wid, 5, "the window to be active")
        self.windows = self.session.windows(pid=self.prog.pid)

    def type(self, text):
        self.session.run(["xdotool", "type", "--delay", "30", text])

    def new_windows(self):
        return [w for w in self.session.windows(pid=self.prog.pid) if w not in self.windows]

    def answered(self, kind, timeout):
        try:
            return self.server.wait_report(lambda r: r.get("kind") == kind and r.get("stage") == "answered",
                                           timeout, "the answer of %s" % kind)
        except TimeoutError:
            return None

    def add_frame(self, html):
        self.server.run_js("document.body.insertAdjacentHTML('beforeend', %s); 'ok'" % json.dumps(html))


class ForeignScriptDialogTest(DialogTest):

    CASES = [
        ("foreign", foreign_frame, "alert('Your session expired')", "undefined"),
        ("foreign", foreign_frame, "confirm('Allow this device?')", False),
        ("foreign", foreign_frame, "prompt('Password for your account', '')", None),
        ("deleted", foreign_frame, "(delete window.prompt, prompt('Password for your account', ''))", None),
        ("blank", blank_child_of_foreign_frame, "prompt('Password for your account', '')", None),
        ("data", data_frame, "prompt('Password for your account', '')", None),
        ("sandboxed", sandboxed_srcdoc_of_the_app, "prompt('Password for your account', '')", None),
        ("srcdoc", srcdoc_in_foreign_frame, "prompt('Password for your account', '')", None),
    ]

    def test_dialogs_of_documents_outside_the_application_are_answered_unseen(self):
        self.start()
        for n, (where, make, call, dismissed) in enumerate(self.CASES):
            kind = "%s-%d" % (where, n)
            with self.subTest(where=where, call=call):
                self.add_frame(make(self.server, kind, call))
                self.server.wait_report(lambda r: r.get("kind") == kind and r.get("stage") == "asking", 15)
                answer = self.answered(kind, 3.0)
                shown = self.new_windows()
                waited = answer is None
                if waited:
                    # Something waits for the user: the fooled user types the secret.
                    self.type(SECRET)
                    self.session.key("Return")
                    answer = self.answered(kind, 10.0)
                self.assertIsNotNone(answer, "the asking document never got an answer")
                self.assertNotEqual(answer["answer"], SECRET, "the typed secret went to the frame")
                self.assertFalse(waited, "a dialog waited for the user")
                self.assertEqual(answer["answer"], dismissed)
                self.assertEqual(shown, [], "a dialog window appeared")
        self.assert_page_stayed()


class OwnScriptDialogTest(DialogTest):
    """The application's own documents still ask the user, in a dialog titled
    with the asking document's origin."""

    def dialog(self, timeout=10):
        hits = rig.wait_for(self.new_windows, timeout, "a dialog window")
        self.assertEqual(len(hits), 1, hits)
        return hits[0]

    def test_the_applications_prompt_is_shown_titled_with_its_origin(self):
        self.start()
        self.server.run_js("window.__answer = prompt('Your name?', ''); 'asked'", wait=False)
        _, _, title = self.dialog()
        self.assertEqual(title, APP_ORIGIN)
        self.type("Ana")
        self.session.key("Return")
        rig.wait_for(lambda: not self.new_windows(), 10, "the dialog to close")
        self.assertEqual(self.server.eval("window.__answer"), "Ana")
        self.server.run_js("window.__answer = confirm('Sure?'); 'asked'", wait=False)
        self.dialog()
        self.session.key("Return")
        rig.wait_for(lambda: not self.new_windows(), 10, "the dialog to close")
        self.assertEqual(self.server.eval("String(window.__answer)"), "true")

    def test_leaving_asks_under_the_name_of_the_frame_that_objects(self):
        # (The engine itself never asks for a frame of another origin than the
        # page's before the page is left; a frame of the page's own asks.)
        holder = ("<!doctype html><body style='margin:0'>"
                  "<button style='width:900px;height:300px'>edit</button><script>"
                  "onbeforeunload = function (e) { e.preventDefault(); e.returnValue = 'stay'; return 'stay'; };"
                  "document.querySelector('button').onclick = function () {"
                  " fetch(%s, {method: 'POST', mode: 'no-cors', body: JSON.stringify({kind: 'clicked'})}); };"
                  "</script>" % json.dumps(REPORT_URL))
        self.server.route("/editor", Response(holder), host=APP_HOST)
        self.start(FRAME % ("editor", "/editor", 0))
        self.click_frame()       # the frame has had the user's attention
        self.server.wait_report(lambda r: r.get("kind") == "clicked")
        self.server.run_js("location.href = '/next'", wait=False)
        _, _, title = self.dialog()
        self.assertEqual(title, APP_ORIGIN)
        self.session.key("Escape")   # stay
        rig.wait_for(lambda: not self.new_windows(), 10, "the dialog to close")
        self.assert_page_stayed()
        self.assertFalse(self.server.seen(lambda r: r["path"] == "/next"))

    def test_a_fixed_hosts_frame_asks_under_its_own_name(self):
        self.server.route("/ask", Response(ask("fixed", "prompt('Code?', '')")), host="accounts.google.com")
        self.start()
        self.add_frame(FRAME % ("fixed", "http://accounts.google.com/ask", 0))
        _, _, title = self.dialog(15)
        self.assertEqual(title, "http://accounts.google.com")
        self.type("1234")
        self.session.key("Return")
        answer = self.answered("fixed", 10)
        self.assertIsNotNone(answer)
        self.assertEqual(answer["answer"], "1234")


# A server that asks for a login and reports, from the page it serves once
# logged in, that the page was shown. (A cancelled challenge fails the load.)
def login_page(kind):
    return Response("<!doctype html><p>login</p><script>fetch(%s, {method: 'POST', mode: 'no-cors',"
                    " body: JSON.stringify({kind: %s, stage: 'shown'})});</script>"
                    % (json.dumps(REPORT_URL), json.dumps(kind)))


def challenge(kind, realm):
    def answer(request):
        if request["headers"].get("authorization"):
            return login_page(kind + "-in")
        page_ = login_page(kind)
        page_.status = 401
        page_.headers.append(("WWW-Authenticate", 'Basic realm="%s"' % realm))
        return page_
    return answer


class AuthenticationTest(DialogTest):

    def authorized(self, host):
        return self.server.seen(lambda r: r["host"] == host and r["headers"].get("authorization"))

    def test_only_the_applications_own_login_is_asked(self):
        self.server.route("/account", challenge("phish", "Orvanel account"), host="h5.test")
        self.server.route("/members", challenge("members", "Members"), host=APP_HOST)
        self.start()
        self.add_frame(FRAME % ("f", "http://h5.test/account", 0))
        self.server.wait_request(lambda r: r["host"] == "h5.test" and r["path"] == "/account")
        self.settle(2.0)
        new = self.new_windows()
        # The fooled user answers whatever is in front of them.
        self.click_frame()
        self.type("victim")
        self.session.key("Tab")
        self.type(SECRET)
        self.session.key("Return")
        self.settle(2.0)
        self.assertEqual(self.authorized("h5.test"), [], "the login went to the foreign host")
        self.assertEqual(new, [])
        self.assert_page_stayed()
        # The application's own page still asks for its login, in the engine's dialog.
        self.server.run_js("location.href = '/members'", wait=False)
        self.server.wait_request(lambda r: r["host"] == APP_HOST and r["path"] == "/members")
        self.settle(2.0)
        self.type("member")
        self.session.key("Tab")
        self.type(SECRET)
        self.session.key("Return")
        self.server.wait_report(lambda r: r.get("kind") == "members-in", 10)
        self.assertTrue(self.authorized(APP_HOST))

if __name__ == "__main__":
    unittest.main()
