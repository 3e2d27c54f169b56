#!/usr/bin/env python3
"""Start-up time and memory of Orvanel against the plain engine window.

Each program is started in turn (interleaved, --runs rounds) in a fresh
private session (Xvfb, openbox, empty home) on the same loopback page, whose
load event posts a beacon. Measured per run:
  start    process start to the page's load event (beacon received)
  pss      proportional set size summed over the process and its descendants
           (the engine's web and network processes), /proc/<pid>/smaps_rollup,
           one second after the load
  handoff  Orvanel only: a second launch, from start to its exit (status 0)
Medians are printed; nothing is written into the source tree.

    python3 bench/startup.py --bare build/.../bare_engine [--orvanel build/.../orvanel] [--runs 7]

Orvanel opens "/dashboard" on its compiled-in ORVAN_URL; give that origin
with --origin (default http://127.0.0.1:47613). A loopback IP origin is
served directly; any other host name (e.g. the e2e build's
http://app.orvan.test:47613) is reached through the same server as proxy.
"""

import argparse
import os
import statistics
import sys
import time
import urllib.parse

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import fixture  # noqa: E402
import rig      # noqa: E402

PAGE = b"""<!doctype html><meta charset="utf-8"><title>Start-up</title>
<h1>Start-up benchmark</h1>
<script>addEventListener('load', () => fetch('/__report', {method: 'POST',
  body: JSON.stringify({kind: 'loaded', href: location.href})}));</script>"""


def pss_kib(pid):
    total = 0
    for p in rig.process_tree(pid):
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


def one_run(server, proxied, argv, title, handoff):
    """Returns (start seconds, pss KiB, handoff seconds or None)."""
    with rig.Session(proxy_port=server.port if proxied else None, name="bench") as s:
        mark = server.report_count()
        prog = s.launch(argv)
        loaded = server.wait_report(lambda r: r["kind"] == "loaded" and r["seq"] >= mark, 60, "the load beacon")
        start = loaded["time"] - prog.started
        wid = s.wait_window(title, 30, pid=prog.pid)
        time.sleep(1.0)
        pss = pss_kib(prog.pid)
        took = None
        if handoff:
            second = s.launch(argv, name="second")
            if second.wait(30) != 0:
                raise RuntimeError("the second launch failed: %s" % second.stderr()[-500:])
            took = second.ended - second.started
        s.close_window(wid)
        prog.wait(30)
        return start, pss, took


def describe(name, values, unit, scale=1.0):
    if not values:
        return
    vals = [v * scale for v in values]
    print("  %-22s median %9.1f %-4s (min %.1f, max %.1f, n=%d)"
          % (name, statistics.median(vals), unit, min(vals), max(vals), len(vals)))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bare", required=True, help="the plain engine program (bench/bare_engine.c)")
    ap.add_argument("--orvanel", help="an Orvanel build whose ORVAN_URL is --origin")
    ap.add_argument("--origin", default="http://127.0.0.1:47613")
    ap.add_argument("--runs", type=int, default=7)
    args = ap.parse_args()

    origin = urllib.parse.urlsplit(args.origin)
    proxied = origin.hostname not in ("127.0.0.1", "localhost", "::1")
    url = "%s://%s/dashboard" % (origin.scheme, origin.netloc)
    programs = [("bare engine", [args.bare, url], "Bare engine", False)]
    if args.orvanel:
        programs.append(("orvanel", [args.orvanel], "Orvanel", True))

    results = {name: {"start": [], "pss": [], "handoff": []} for name, *_ in programs}
    with fixture.FixtureServer(origin.port or 80) as server:
        server.route("/dashboard", fixture.Response(PAGE))
        for n in range(args.runs):
            for name, argv, title, handoff in programs:
                start, pss, took = one_run(server, proxied, argv, title, handoff)
                r = results[name]
                r["start"].append(start)
                r["pss"].append(pss)
                if took is not None:
                    r["handoff"].append(took)
                print("run %d %-12s start %.3fs  pss %d KiB%s" % (n + 1, name, start, pss,
                      "  handoff %.3fs" % took if took is not None else ""), flush=True)

    print("\nmedians over %d interleaved runs (%s)" % (args.runs, url))
    for name, r in results.items():
        print(name)
        describe("start to load event", r["start"], "ms", 1000)
        describe("PSS of process tree", r["pss"], "MiB", 1 / 1024)
        describe("second launch hand-off", r["handoff"], "ms", 1000)
    return 0


if __name__ == "__main__":
    sys.exit(main())
