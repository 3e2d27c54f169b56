#!/usr/bin/env python3
"""Memory over a long run of Orvanel under a busy, hostile page: does anything
grow?

One Orvanel window in a private desktop session (Xvfb, openbox, D-Bus, as the
end-to-end rig makes them) on a loopback copy of the application. Its page,
over and over for --minutes:
  - asks the page bridge for a command the application is not allowed
    (--refused calls, each answered with a refusal);
  - holds a frame of another site that posts key-less requests straight to
    the bridge's message handler as fast as it can for --flood-ms (dropped,
    with collapsed lines on standard error);
  - then navigates to the next page of the application (the same page with
    the next number), so that every cycle is a new document, new frame and
    new bridge.
Every --every seconds it reads PSS and private dirty memory (smaps_rollup)
over the program's process tree (UI, web, network and sandbox processes).

Reported: the samples; the growth from the first sample after --settle
seconds to the last; and the least-squares slope over those samples, in MiB
per ten minutes. The number of pages loaded, refusals seen and key-less
requests sent are printed beside them, so a run that did not do its work
shows it.

    python3 bench/soak.py --orvanel build/bench/src/app/orvanel --minutes 10

Orvanel opens "/dashboard" on its compiled-in ORVAN_URL, so --origin must be
that origin, a loopback address served directly.
"""

import argparse
import os
import statistics
import sys
import time
import urllib.parse

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import fixture  # noqa: E402
import rig      # noqa: E402

from startup import load_average, process_memory_kib  # noqa: E402

FLOOD_HOST = "flood.test"

PAGE = """<!doctype html><meta charset="utf-8"><title>Soak</title>
<h1>Soak</h1><p id="n"></p>
<script>
const n = Number(new URLSearchParams(location.search).get('n') || 0);
document.getElementById('n').textContent = 'page ' + n;
function report(body) { return fetch('/__report', {method: 'POST', body: JSON.stringify(body)}); }
async function refusals(count) {
  for (let i = 0; i < 100 && !window.__ORVAN_BRIDGE__; i++) await new Promise(r => setTimeout(r, 20));
  if (!window.__ORVAN_BRIDGE__) return -1;
  const asked = [];
  for (let i = 0; i < count; i++) asked.push(window.__ORVAN_BRIDGE__.invoke('greet', {}).then(() => 0, () => 1));
  return (await Promise.all(asked)).reduce((a, b) => a + b, 0);
}
window.addEventListener('load', async () => {
  const frame = document.createElement('iframe');
  frame.src = 'http://%(flood_host)s/flood?n=' + n;
  document.body.appendChild(frame);
  const refused = await refusals(%(refused)d);
  await report({kind: 'page', n: n, refused: refused});
  setTimeout(() => { location.href = '/dashboard?n=' + (n + 1); }, %(period_ms)d);
});
</script>"""

# What each process of the tree is, by its name; the program itself is "UI".
PARTS = (("UI", None), ("web", "WebKitWebProces"), ("network", "WebKitNetworkPr"), ("other", ""))


def memory_by_part(pid):
    """{part: (PSS, private dirty) in MiB} over pid's process tree, and "all"."""
    out = {name: [0, 0] for name, _ in PARTS + (("all", None),)}
    for p in rig.process_tree(pid):
        try:
            with open("/proc/%d/comm" % p) as f:
                comm = f.read().strip()
        except OSError:
            continue
        kib = process_memory_kib(p)
        if not kib:
            continue
        part = "UI" if p == pid else next((name for name, c in PARTS[1:] if c == comm), "other")
        for key in (part, "all"):
            out[key][0] += kib[0] / 1024
            out[key][1] += kib[1] / 1024
    return out


def slope_per_10_min(samples):
    """Least-squares slope of (seconds, MiB) samples, in MiB per 10 minutes."""
    xs = [t for t, _ in samples]
    ys = [m for _, m in samples]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    den = sum((x - mx) ** 2 for x in xs)
    return 600 * sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den if den else 0.0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--orvanel", required=True, help="an Orvanel build whose ORVAN_URL is --origin")
    ap.add_argument("--origin", default="http://127.0.0.1:8765")
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--every", type=float, default=10, help="seconds between memory samples")
    ap.add_argument("--settle", type=float, default=60, help="seconds before the first sample that counts")
    ap.add_argument("--refused", type=int, default=200, help="refused bridge calls per page")
    ap.add_argument("--flood-ms", type=int, default=1000, help="how long each page's frame floods the bridge")
    ap.add_argument("--period-ms", type=int, default=1500, help="how long each page stays after its work")
    args = ap.parse_args()

    origin = urllib.parse.urlsplit(args.origin)
    if origin.hostname not in ("127.0.0.1", "localhost", "::1"):
        ap.error("--origin must be a loopback address")
    report_url = "%s://%s/__report" % (origin.scheme, origin.netloc)
    page = PAGE % {"flood_host": FLOOD_HOST, "refused": args.refused, "period_ms": args.period_ms}
    flood = fixture.bridge_flood_page(args.flood_ms, report_url)

    print("load average at the start: %s (%d cores)" % (load_average(), os.cpu_count()), flush=True)
    with fixture.FixtureServer(origin.port or 80) as server:
        server.route("/dashboard", fixture.Response(page.encode()))
        server.route("/flood", fixture.Response(flood), host=FLOOD_HOST)
        with rig.Session(name="soak", proxy_port=server.port) as s:
            prog = s.launch([os.path.abspath(args.orvanel)])
            started = time.monotonic()
            server.wait_report(lambda r: r.get("kind") == "page", 90, "the first page")
            samples = []   # (seconds since start, memory_by_part())
            end = started + 60 * args.minutes
            next_at = started + args.settle
            while time.monotonic() < end:
                if not prog.running():
                    raise RuntimeError("Orvanel ended during the soak: %s" % prog.stderr()[-1500:])
                now = time.monotonic()
                if now >= next_at:
                    parts = memory_by_part(prog.pid)
                    samples.append((now - started, parts))
                    print("%6.0f s  pss %6.1f MiB  private %6.1f MiB  (private: %s)" % (
                        now - started, parts["all"][0], parts["all"][1],
                        ", ".join("%s %.1f" % (name, parts[name][1]) for name, _ in PARTS)), flush=True)
                    next_at += args.every
                time.sleep(min(1.0, max(0.0, next_at - time.monotonic())))
            reports = list(server.reports)
            for wid, _, _ in s.windows(pid=prog.pid):
                s.close_window(wid)
            status = prog.wait(30)
            bridge_lines = sum(1 for line in prog.stderr().splitlines() if "page bridge" in line)

    pages = [r for r in reports if r.get("kind") == "page"]
    floods = [r for r in reports if r.get("kind") == "flood"]
    print()
    print("%.1f minutes, exit status %d; load average at the end: %s" % (args.minutes, status, load_average()))
    print("pages loaded %d (the last was page %d), refusals %d of %d asked, key-less requests sent %d "
          "from %d frames, %d page-bridge lines on standard error"
          % (len(pages), max((r["n"] for r in pages), default=-1), sum(max(0, r["refused"]) for r in pages),
             args.refused * len(pages), sum(r["sent"] for r in floods), len(floods), bridge_lines))
    if len(samples) < 2:
        print("too few samples")
        return 1
    print()
    first, last = samples[0], samples[-1]
    print("| | first sample (%.0f s) | last sample (%.0f s) | growth | slope, MiB per 10 min |"
          % (first[0], last[0]))
    print("|---|---|---|---|---|")
    rows = [("PSS", "all", 0), ("private dirty", "all", 1)] + [("private dirty, " + name, name, 1)
                                                                for name, _ in PARTS]
    for label, part, i in rows:
        series = [(t, parts[part][i]) for t, parts in samples]
        print("| %s | %.1f MiB | %.1f MiB | %+.1f MiB | %+.2f |" % (
            label, first[1][part][i], last[1][part][i], last[1][part][i] - first[1][part][i],
            slope_per_10_min(series)))
    return 0 if status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
