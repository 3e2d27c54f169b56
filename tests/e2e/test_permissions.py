"""Permission requests of documents that are not the application's, attacked
as a hostile frame would use them: they are denied without a prompt, while
the application's own documents get what the engine gives them by default.

The engine grants pointer lock to any document that asks from a click unless
told otherwise (every other kind it denies by default), so pointer lock is
where a frame gained something: the mouse captured and the cursor hidden until
the user finds Escape. The asking document reports what it got.
"""

import json
import unittest

from fixture import Response
from test_trust import FRAME, REPORT_URL, TrustTest

# A big button that asks for pointer lock and reports the outcome.
LOCKER = """<button id='lock' style='%s;width:900px;height:300px;font-size:40px'>lock</button><script>
function tell(o) {
  o.kind = %s;
  fetch(%s, {method: 'POST', mode: 'no-cors', body: JSON.stringify(o)});
}
document.addEventListener('pointerlockchange', function () { tell({locked: !!document.pointerLockElement}); });
document.addEventListener('pointerlockerror', function () { tell({locked: false, error: true}); });
document.getElementById('lock').onclick = function () {
  try { var p = document.body.requestPointerLock(); if (p && p.catch) p.catch(function () {}); }
  catch (e) { tell({locked: false, threw: String(e)}); }
};
</script>"""


def locker(kind, style="position:fixed;left:0;top:0"):
    return LOCKER % (style, json.dumps(kind), json.dumps(REPORT_URL))


class PointerLockTest(TrustTest):

    def outcome(self, kind):
        return self.server.wait_report(lambda r: r.get("kind") == kind, 10, "the outcome of %s" % kind)

    def test_only_the_applications_own_page_locks_the_pointer(self):
        self.server.route("/game", Response("<!doctype html><body style='margin:0'>" + locker("foreign")),
                          host="h6.test")
        self.start_with(FRAME % ("g", "http://h6.test/game", 0) + locker("own", "position:fixed;left:0;top:400px"))
        self.server.wait_request(lambda r: r["host"] == "h6.test" and r["path"] == "/game")
        self.settle(1.0)
        self.click_frame()
        got = self.outcome("foreign")
        if got["locked"]:
            self.session.key("Escape")
        self.assertFalse(got["locked"], "the foreign frame locked the pointer")
        self.assert_page_stayed()
        # The application's own page keeps the engine's default: granted.
        self.click_frame(top=400)
        got = self.outcome("own")
        self.assertTrue(got["locked"], got)
        self.session.key("Escape")

if __name__ == "__main__":
    unittest.main()
