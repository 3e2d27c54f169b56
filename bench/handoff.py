#!/usr/bin/env python3
"""How long a second launch of Orvanel takes to hand over, against spawning
/bin/true in the same moment, and how that depends on how recently the first
copy started.

One private session (Xvfb, openbox, empty home, as the end-to-end rig makes
it) on a loopback page. Each cycle starts a first copy of one of the programs
given (they take turns, cycle by cycle), then at each moment after its start
(--moments, seconds; default 0.2 0.5 1 3) spawns /bin/true and a second launch
of the same program, in alternating order; once the page has loaded it takes
--steady more such pairs ("steady"), closes the window and waits for the first
copy to end. A spawn is timed from just before posix_spawn() to the return of
waitpid(); both kinds of spawn go through the same code.

With --stand-in N the programs are measured first against a stand-in for the
first copy instead: a thread of this script that holds the instance lock in a
private runtime folder and answers every whole frame at once. N rounds, each
spawning /bin/true and every program in turn (the order rotating): what a
launch costs by itself, with no desktop and no busy first copy.

Prints, for each moment and program, the median, the quartiles and the 90th
percentile in milliseconds, and the load average before and after. Nothing is
written into the source tree.

    python3 bench/handoff.py --program new=build/bench/src/app/orvanel \\
        [--program old=/tmp/old/build/bench/src/app/orvanel] [--cycles 15] [--steady 8] [--stand-in 300]

Each program must be built with the same ORVAN_URL, given as --origin
(default http://127.0.0.1:8765): a loopback IP origin is served directly; any
other host name is reached through the same server acting as proxy.
"""

import argparse
import fcntl
import os
import shutil
import socket
import statistics
import struct
import sys
import tempfile
import threading
import time
import urllib.parse

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import fixture  # noqa: E402
import harness  # noqa: E402
import rig      # noqa: E402

PAGE = b"""<!doctype html><meta charset="utf-8"><title>Hand-off</title>
<h1>Hand-off benchmark</h1>
<script>addEventListener('load', () => fetch('/__report', {method: 'POST',
  body: JSON.stringify({kind: 'loaded', href: location.href})}));</script>"""

TRUE = "/bin/true"


def spawn_ms(argv, env):
    """Milliseconds from spawning `argv` to reaping it, and its exit status."""
    quiet = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=quiet)
    _, status = os.waitpid(pid, 0)
    took = (time.perf_counter_ns() - start) / 1e6
    return took, os.waitstatus_to_exitcode(status)


def quantile(sorted_values, q):
    """Linear interpolation between closest ranks."""
    if len(sorted_values) == 1:
        return sorted_values[0]
    pos = q * (len(sorted_values) - 1)
    lo = int(pos)
    hi = min(lo + 1, len(sorted_values) - 1)
    return sorted_values[lo] + (sorted_values[hi] - sorted_values[lo]) * (pos - lo)


def summary(values):
    v = sorted(values)
    return {"n": len(v), "median": statistics.median(v), "q1": quantile(v, 0.25), "q3": quantile(v, 0.75),
            "p90": quantile(v, 0.9), "max": v[-1]}


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Results:
    def __init__(self):
        self.samples = {}   # (moment label, what) -> [ms]
        self.offsets = {}   # (moment label, program) -> [seconds after the first copy started, as taken]
        self.failures = {}  # what -> count of second launches that did not end with status 0

    def add(self, moment, what, ms):
        self.samples.setdefault((moment, what), []).append(ms)

    def fail(self, what):
        self.failures[what] = self.failures.get(what, 0) + 1


def pair(session_env, argv, moment, what, results, flip):
    """One /bin/true spawn and one second launch, in the order `flip` picks."""
    order = [("/bin/true", [TRUE]), (what, argv)]
    if flip:
        order.reverse()
    for label, command in order:
        ms, status = spawn_ms(command, session_env)
        results.add(moment, label, ms)
        if status != 0:
            results.fail(label)


class StandIn:
    """Holds the instance lock in `runtime` and answers every whole hand-off
    frame at once, on a thread of its own."""

    def __init__(self, runtime):
        base = os.path.join(runtime, harness.APP_ID)
        self.lock = os.open(base + "-sim", os.O_RDWR | os.O_CREAT, 0o600)
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(base + "-siw")
        self.listener.listen(8)
        self.listener.settimeout(0.2)
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopping:
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            with conn:
                conn.settimeout(5)
                got = b""
                try:
                    while len(got) < 12 or len(got) < 12 + struct.unpack_from("<I", got, 8)[0]:
                        chunk = conn.recv(65536)
                        if not chunk:
                            break
                        got += chunk
                    conn.sendall(b"\x01")
                except OSError:
                    pass

    def stop(self):
        self.stopping = True
        self.thread.join()
        self.listener.close()
        os.close(self.lock)


def against_stand_in(programs, rounds, results):
    runtime = tempfile.mkdtemp(prefix="orv-handoff-")
    os.chmod(runtime, 0o700)
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": runtime, "XDG_RUNTIME_DIR": runtime}
    stand_in = StandIn(runtime)
    try:
        kinds = [("/bin/true", TRUE)] + programs
        for n in range(rounds):
            shift = n % len(kinds)
            for label, path in kinds[shift:] + kinds[:shift]:
                ms, status = spawn_ms([path], env)
                results.add("stand-in", label, ms)
                if status != 0:
                    results.fail(label)
    finally:
        stand_in.stop()
        shutil.rmtree(runtime, ignore_errors=True)


def cycle(session, server, name, path, moments, steady, results, flip):
    mark = server.report_count()
    first = session.launch([path], name="%s-first" % name)
    for t in moments:
        delay = first.started + t - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        # A slow hand-off at one moment delays the next one: what was taken when is kept.
        results.offsets.setdefault(("%g s" % t, name), []).append(time.monotonic() - first.started)
        pair(session.env, [path], "%g s" % t, name, results, flip)
        flip = not flip
    server.wait_report(lambda r: r["kind"] == "loaded" and r["seq"] >= mark, 60, "the load beacon")
    time.sleep(1.0)
    for _ in range(steady):
        pair(session.env, [path], "steady", name, results, flip)
        flip = not flip
        time.sleep(0.05)
    wid = session.wait_window("Orvanel", 30, pid=first.pid)
    session.close_window(wid)
    first.wait(30)
    return flip


def fmt(s):
    return "%.2f [%.2f–%.2f] p90 %.2f" % (s["median"], s["q1"], s["q3"], s["p90"])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--program", action="append", required=True, metavar="NAME=PATH",
                    help="a launcher to measure; repeat to compare (they take turns)")
    ap.add_argument("--origin", default="http://127.0.0.1:8765")
    ap.add_argument("--cycles", type=int, default=15, help="first-copy starts per program")
    ap.add_argument("--steady", type=int, default=8, help="pairs per cycle once the page has loaded")
    ap.add_argument("--moments", type=float, nargs="+", default=[0.2, 0.5, 1.0, 3.0])
    ap.add_argument("--stand-in", type=int, default=0, metavar="N",
                    help="first, N rounds against a stand-in first copy that answers at once")
    args = ap.parse_args()

    programs = []
    for given in args.program:
        name, _, path = given.partition("=")
        if not path or not os.access(path, os.X_OK):
            ap.error("--program wants NAME=PATH of an executable: %s" % given)
        programs.append((name, os.path.abspath(path)))

    origin = urllib.parse.urlsplit(args.origin)
    proxied = origin.hostname not in ("127.0.0.1", "localhost", "::1")
    results = Results()
    load_before = loadavg()
    started = time.monotonic()
    flip = False
    if args.stand_in:
        against_stand_in(programs, args.stand_in, results)
        print("%d rounds against the stand-in done (%.0f s)" % (args.stand_in, time.monotonic() - started), flush=True)
    if args.cycles > 0:
        with fixture.FixtureServer(origin.port or 80) as server:
            server.route("/dashboard", fixture.Response(PAGE))
            with rig.Session(proxy_port=server.port if proxied else None, name="handoff") as session:
                for n in range(args.cycles):
                    for name, path in programs:
                        flip = cycle(session, server, name, path, args.moments, args.steady, results, flip)
                    print("cycle %d/%d done (%.0f s, load %s)" % (n + 1, args.cycles, time.monotonic() - started,
                                                                 loadavg()), flush=True)
    load_after = loadavg()

    labels = (["stand-in"] if args.stand_in else []) + \
        (["%g s" % t for t in args.moments] + ["steady"] if args.cycles > 0 else [])
    whats = ["/bin/true"] + [name for name, _ in programs]
    print("\nmilliseconds: median [quartiles] p90; %d cycles per program, %d steady pairs per cycle"
          % (args.cycles, args.steady))
    print("load average (1, 5, 15 min): %s before, %s after" % (load_before, load_after))
    header = "| after first start | " + " | ".join(whats) + " |"
    print(header)
    print("|" + "---|" * (len(whats) + 1))
    for label in labels:
        cells = []
        for what in whats:
            values = results.samples.get((label, what), [])
            cells.append(fmt(summary(values)) + " (n=%d)" % len(values) if values else "n/a")
        print("| %s | %s |" % (label, " | ".join(cells)))
    for label in labels:
        if label in ("stand-in", "steady"):
            continue
        taken = ["%s at %.2f s" % (name, statistics.median(results.offsets[(label, name)]))
                 for name, _ in programs if results.offsets.get((label, name))]
        print("moment %s: taken (median) %s" % (label, ", ".join(taken)))
    # Every moment with the real first copy together.
    real = [label for label in labels if label != "stand-in"]
    for what in whats[1:]:
        all_launch = [v for label in real for v in results.samples.get((label, what), [])]
        all_true = [v for label in real for v in results.samples.get((label, "/bin/true"), [])]
        if all_launch and all_true:
            print("%s over all moments: %s; /bin/true %s" % (what, fmt(summary(all_launch)), fmt(summary(all_true))))
    for what, count in sorted(results.failures.items()):
        print("%s: %d spawn(s) did not end with status 0" % (what, count))
    return 1 if results.failures else 0


if __name__ == "__main__":
    sys.exit(main())
