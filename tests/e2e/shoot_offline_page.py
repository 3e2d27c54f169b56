"""Screenshots of the program's page for an application that cannot be
reached, for the documentation: the test build of the program is started in a
private session under Xvfb with nothing listening on its server's port, once
with the light preference and once with the dark one (GTK_THEME=Adwaita:dark),
and the window's inside is saved.

  ORV_E2E_PROGRAM=build/ci/tests/e2e/orvanel-e2e ORV_E2E_PORT=<its port> \\
      python3 tests/e2e/shoot_offline_page.py docs/offline-page.png docs/offline-page-dark.png
"""

import socket
import subprocess
import sys
import time

import harness
import rig


def port_is_free(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) != 0


def shoot(path, env):
    with rig.Session(proxy_port=harness.PORT, name="shoot") as session:
        session.env = dict(session.env, **env)
        prog = session.launch([harness.PROGRAM])
        wid = session.wait_window(harness.TITLE, harness.START_TIMEOUT, pid=prog.pid)
        g = session.geometry(wid)
        crop = ["-crop", "%dx%d+%d+%d" % (g["width"], g["height"], g["inner_x"], g["inner_y"]), "+repage"]

        def shows_the_page():
            session.run(["import", "-window", "root"] + crop + [path], timeout=20)
            text = subprocess.run(["tesseract", path, "-"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  timeout=60).stdout.decode("utf-8", "replace")
            return "cannot be reached" in " ".join(text.split())
        rig.wait_for(shows_the_page, 30, "the program's page", interval=1)
        time.sleep(0.5)     # let the last paint settle, then take it again
        session.run(["import", "-window", "root"] + crop + [path], timeout=20)
        session.close_window(wid)
        prog.wait(harness.EXIT_TIMEOUT)


def main(light, dark):
    if not harness.PROGRAM:
        sys.exit("ORV_E2E_PROGRAM is not set")
    if not port_is_free(harness.PORT):
        sys.exit("something listens on port %d: the page would not show" % harness.PORT)
    shoot(light, {})
    shoot(dark, {"GTK_THEME": "Adwaita:dark"})


if __name__ == "__main__":
    main(*sys.argv[1:3])
