#!/usr/bin/env python3
"""Start-up time and memory of Orvanel beside the bare engine window, in one
interleaved run.

Programs (each one window of 1280x840 on the same loopback page):
  bare       bench/bare_engine.c: GTK 3 and WebKitGTK 4.1, nothing else
  floor      the same window with what Orvanel itself turns on and cannot do
             without: the two software rendering switches it sets on a machine
             without a GPU (SOFTWARE_SWITCHES) and the web process sandbox
             (bare_engine --sandbox). What Orvanel costs beyond it is its own
  orvanel    Orvanel, built with ORVAN_URL = --origin
With --options, the bare window again under each of the engine's renderer
switches (ENGINE_OPTIONS), to see what each one does alone.

Two kinds of launch, measured in the same rounds:
  warm   a kept profile: the program's home (engine cache, cookies)
         survives from one launch to the next, as on a user's machine
  first  a new, empty home each time: a first launch ever
Every launch runs in a new private desktop session (Xvfb, openbox, D-Bus, as
the end-to-end rig makes them). One untimed round comes first; the order of
the programs turns by one each round.

Measured per launch:
  drawn     process start to the first frame drawn after the page's load
            event: the page's load handler asks for two animation frames
            (requestAnimationFrame twice) and then posts a beacon, the same
            page for every program
  loaded    process start to the load event's beacon, for reference
  pss       proportional set size, summed over the program's process tree
            (its web, network, GPU and other helper processes), 1 s after drawn
  private   the same tree's private dirty memory (Private_Dirty): what the
            program wrote and holds for itself. Clean file pages (libraries)
            count as private only while no other process on the machine maps
            them, so they are left out, like PSS's share of them
  handoff   Orvanel: a second launch while the first runs, from
            its start to its exit with status 0 (it hands over and ends)
With --stages LIB (bench/stage_times.c, preloaded; a separate run, as the
preload costs a little itself) each launch also reports, from its spawn, when
gtk_init began and returned, when load_uri was called and returned, and when
the window was shown, mapped and first drawn; medians per program and of the
per-round difference from the floor.

Reported: median and quartiles of each, and of each program's ratio to the
bare window and to the floor in the same round and kind of launch; the load average at the
start and the end. Nothing is written into the source tree.

    python3 bench/startup.py --bare build/.../bare_engine --orvanel build/.../orvanel \\
        --origin http://127.0.0.1:8765 --rounds 11

Orvanel opens "/dashboard" on its compiled-in ORVAN_URL, so --origin must be
that origin, a loopback address served directly.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import fixture  # noqa: E402
import rig      # noqa: E402

PAGE = b"""<!doctype html><meta charset="utf-8"><title>Start-up</title>
<h1>Start-up benchmark</h1>
<p>The same page for every program: its load handler waits for the first frame
drawn after the load (two animation frames) and posts a beacon.</p>
<script>
function post(kind) {
  return fetch('/__report', {method: 'POST', body: JSON.stringify({kind: kind, href: location.href})});
}
addEventListener('load', () => {
  post('loaded');
  requestAnimationFrame(() => requestAnimationFrame(() => post('drawn')));
});
</script>"""

# What Orvanel sets for itself on a machine without a GPU (src/shell/renderer.cpp).
SOFTWARE_SWITCHES = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1", "WEBKIT_DISABLE_DMABUF_RENDERER": "1"}

# The engine's renderer switches, each set alone on the bare window (--options).
ENGINE_OPTIONS = [
    ("bare, compositing off", {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}),
    ("bare, DMA-BUF renderer off", {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}),
    ("bare, both off", dict(SOFTWARE_SWITCHES)),
]

FLOOR = "floor"

START_TIMEOUT = 90


class Program:
    def __init__(self, name, argv, env=None, handoff=False):
        self.name = name
        self.argv = argv          # the command line
        self.env = env or {}
        self.handoff = handoff
        self.homes = {}           # kind of launch -> kept home


def process_memory_kib(pid):
    """(PSS, private dirty) in KiB of one process; None once it is gone."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
        return int(fields["Pss"].split()[0]), int(fields["Private_Dirty"].split()[0])
    except (OSError, KeyError, ValueError):
        return None


def memory_kib(pid):
    """(PSS, private dirty) in KiB over pid and its descendants."""
    read = [m for m in map(process_memory_kib, rig.process_tree(pid)) if m]
    return sum(m[0] for m in read), sum(m[1] for m in read)


def close_all(session, prog):
    for wid, _, _ in session.windows(pid=prog.pid):
        session.close_window(wid)
    try:
        prog.wait(30)
    except TimeoutError:
        prog.kill()


STAGES = ["gtk_init", "gtk_init_done", "load_uri", "load_uri_done", "show", "mapped", "drawn"]


def read_stages(path, started):
    out = {}
    try:
        with open(path) as f:
            for line in f:
                name, _, ns = line.partition(" ")
                out["stage " + name] = int(ns) / 1e9 - started
    except (OSError, ValueError):
        pass
    return out


def one_launch(server, program, home, stages=None):
    """Returns {drawn, loaded, pss, private, handoff?, stage ...?} for one launch."""
    with rig.Session(name="bench", home=home) as s:
        s.env.update(program.env)
        argv = list(program.argv)
        mark = server.report_count()
        stage_file = os.path.join(s.dir, "stages")
        prog = s.launch(argv, env={"LD_PRELOAD": stages, "ORV_STAGE_FILE": stage_file} if stages else None)
        try:
            drawn = server.wait_report(lambda r: r["kind"] == "drawn" and r["seq"] >= mark, START_TIMEOUT,
                                       "the first frame after load from %s" % program.name)
            loaded = server.wait_report(lambda r: r["kind"] == "loaded" and r["seq"] >= mark, 1, "the load")
        except TimeoutError:
            raise RuntimeError("%s did not draw the page: %s" % (program.name, prog.stderr()[-1500:]))
        out = {"drawn": drawn["time"] - prog.started, "loaded": loaded["time"] - prog.started}
        time.sleep(1.0)
        if stages:
            out.update(read_stages(stage_file, prog.started))
        out["pss"], out["private"] = memory_kib(prog.pid)
        if program.handoff:
            second = s.launch(argv, name="second")
            status = second.wait(60)
            if status != 0:
                raise RuntimeError("the second launch of %s failed (%d): %s"
                                   % (program.name, status, second.stderr()[-500:]))
            out["handoff"] = second.ended - second.started
        close_all(s, prog)
        return out


def quartiles(values):
    if len(values) == 1:
        return values[0], values[0], values[0]
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q2, q3


def cell(values, fmt):
    if not values:
        return "n/a"
    q1, q2, q3 = quartiles(values)
    return (fmt + " (" + fmt + "–" + fmt + ")") % (q2, q1, q3)


def table(results, programs, kinds, rounds):
    lines = []
    for kind in kinds:
        lines.append("")
        lines.append("%s launches (%s), median (quartiles) of %d rounds; ratios to the bare window and to the floor "
                     "in the same round:" % (kind, "kept profile" if kind == "warm" else "new empty home each", rounds))
        lines.append("")
        lines.append("| %s | first frame after load | ÷ bare | ÷ floor | PSS | ÷ bare | ÷ floor | private | ÷ bare "
                     "| ÷ floor | load event | hand-off |" % kind)
        lines.append("|---|---|---|---|---|---|---|---|---|---|---|---|")
        for p in programs:
            r = results[kind][p.name]

            def ratio(key, to):
                base = results[kind].get(to)
                if base is None or p.name == to:
                    return []
                return [a / b for a, b in zip(r[key], base[key])]

            row = [p.name]
            for key, scale, fmt, unit in (("drawn", 1000, "%.0f", " ms"), ("pss", 1 / 1024, "%.1f", " MiB"),
                                          ("private", 1 / 1024, "%.1f", " MiB")):
                row.append(cell([v * scale for v in r[key]], fmt) + unit)
                row.append(cell(ratio(key, "bare"), "%.2f"))
                row.append(cell(ratio(key, FLOOR), "%.3f"))
            row.append(cell([v * 1000 for v in r["loaded"]], "%.0f") + " ms")
            row.append(cell([v * 1000 for v in r["handoff"]], "%.0f") + (" ms" if r["handoff"] else ""))
            lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines)


def stage_table(results, programs, kinds):
    lines = []
    for kind in kinds:
        floor = results[kind].get(FLOOR)
        lines.append("")
        lines.append("%s launches: stages from the spawn, median ms (median of the per-round difference from the floor)"
                     % kind)
        lines.append("")
        lines.append("| stage | " + " | ".join(p.name for p in programs) + " |")
        lines.append("|---|" + "---|" * len(programs))
        for stage in STAGES + ["beacon drawn"]:
            key = "drawn" if stage == "beacon drawn" else "stage " + stage
            row = [stage]
            for p in programs:
                values = results[kind][p.name].get(key, [])
                if not values:
                    row.append("n/a")
                    continue
                text = "%.0f" % (statistics.median(values) * 1000)
                if floor is not None and p.name != FLOOR and floor.get(key):
                    diffs = [a - b for a, b in zip(values, floor[key])]
                    text += " (%+.0f)" % (statistics.median(diffs) * 1000)
                row.append(text)
            lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines)


def load_average():
    return "%.2f %.2f %.2f" % os.getloadavg()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bare", required=True, help="the bare engine window (bench/bare_engine.c)")
    ap.add_argument("--orvanel", help="an Orvanel build whose ORVAN_URL is --origin")
    ap.add_argument("--program", action="append", default=[], metavar="NAME=PATH",
                    help="another Orvanel build to measure beside it, such as the tree before a change")
    ap.add_argument("--origin", default="http://127.0.0.1:8765")
    ap.add_argument("--rounds", type=int, default=11)
    ap.add_argument("--kinds", default="warm,first", help="warm, first or both (default)")
    ap.add_argument("--options", action="store_true", help="also the bare window under each renderer switch")
    ap.add_argument("--stages", metavar="LIB", help="preload bench/stage_times.c's library and time the stages")
    ap.add_argument("--no-floor", action="store_true", help="leave out the floor (switches and sandbox)")
    args = ap.parse_args()

    origin = urllib.parse.urlsplit(args.origin)
    if origin.hostname not in ("127.0.0.1", "localhost", "::1"):
        ap.error("--origin must be a loopback address")
    url = "%s://%s/dashboard" % (origin.scheme, origin.netloc)
    kinds = [k for k in args.kinds.split(",") if k]

    programs = [Program("bare", [args.bare, url])]
    if not args.no_floor:
        programs.append(Program(FLOOR, [args.bare, "--sandbox", url], SOFTWARE_SWITCHES))
    if args.options:
        programs += [Program(name, [args.bare, url], env) for name, env in ENGINE_OPTIONS]
    if args.orvanel:
        programs.append(Program("orvanel", [args.orvanel], handoff=True))
    for given in args.program:
        name, _, path = given.partition("=")
        if not name or not os.access(path, os.X_OK):
            ap.error("--program wants NAME=PATH of an Orvanel build: %s" % given)
        programs.append(Program(name, [os.path.abspath(path)], handoff=True))

    kept = tempfile.mkdtemp(prefix="orv-bench-homes-")
    results = {k: {p.name: {"drawn": [], "loaded": [], "pss": [], "private": [], "handoff": []} for p in programs}
               for k in kinds}
    print("load average at the start: %s (%d cores)" % (load_average(), os.cpu_count()), flush=True)
    started = time.monotonic()
    try:
        with fixture.FixtureServer(origin.port or 80) as server:
            server.route("/dashboard", fixture.Response(PAGE))
            for n in range(args.rounds + 1):
                warm_up = n == 0
                order = programs[n % len(programs):] + programs[:n % len(programs)]
                for kind in kinds:
                    for p in order:
                        home = None
                        if kind == "warm":
                            home = p.homes.setdefault(kind, os.path.join(kept, p.name.replace(" ", "_")))
                        got = one_launch(server, p, home, args.stages and os.path.abspath(args.stages))
                        print("%s %-6s %-26s drawn %5.0f ms  loaded %5.0f ms  pss %6.1f MiB  private %6.1f MiB%s"
                              % ("warm-up" if warm_up else "round %2d" % n, kind, p.name, got["drawn"] * 1000,
                                 got["loaded"] * 1000, got["pss"] / 1024, got["private"] / 1024,
                                 "  hand-off %.0f ms" % (got["handoff"] * 1000) if "handoff" in got else ""),
                              flush=True)
                        if warm_up:
                            continue
                        r = results[kind][p.name]
                        for key, value in got.items():
                            r.setdefault(key, []).append(value)
    finally:
        shutil.rmtree(kept, ignore_errors=True)
    print(table(results, programs, kinds, args.rounds))
    if args.stages:
        print(stage_table(results, programs, kinds))
    print("\nload average at the end: %s; %d rounds in %.0f s" % (load_average(), args.rounds,
                                                                 time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
