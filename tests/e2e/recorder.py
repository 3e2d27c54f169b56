"""Stands in for the desktop's default browser, mail and telephone programs.

Registered for x-scheme-handler/{http,https,mailto,tel} in the session's
private XDG folders; appends every URL it is given, one per line, to the file
named by its first argument. The web engine's variables it was started with
(WEBKIT_*) and the launch's startup ids (DESKTOP_STARTUP_ID,
XDG_ACTIVATION_TOKEN) go, one launch a line, to the same name with ".env"
added.
"""
import fcntl
import os
import sys

LAUNCH_IDS = ("DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN")


def main(argv):
    if len(argv) < 2:
        return 2
    with open(argv[1], "a", encoding="utf-8") as log:
        fcntl.flock(log, fcntl.LOCK_EX)
        for url in argv[2:]:
            log.write(url + "\n")
    with open(argv[1] + ".env", "a", encoding="utf-8") as env:
        fcntl.flock(env, fcntl.LOCK_EX)
        kept = [kv for kv in os.environ.items() if kv[0].startswith("WEBKIT_") or kv[0] in LAUNCH_IDS]
        env.write(" ".join(sorted("%s=%s" % kv for kv in kept)) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
