#!/usr/bin/env python3
"""The demo web application: static pages on loopback, standard library only.

    python3 demo/server.py [--port 8765] [--host 127.0.0.1]

Serves demo/site/. "/" and "/dashboard" give the dashboard; any path without
an extension is tried as a page (/settings -> settings.html). Files under
/files/ are sent as attachments, so the shell downloads them. POST /loaded is
the pages' load beacon (scripts/demo waits for it).
"""

import argparse
import http.server
import os
import sys

SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site")


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=SITE, **kwargs)

    def log_message(self, fmt, *args):
        sys.stderr.write("demo: %s\n" % (fmt % args))

    def translate_path(self, path):
        bare = path.split("?", 1)[0].split("#", 1)[0]
        if bare in ("/", "/dashboard"):
            bare = "/dashboard.html"
        elif "." not in os.path.basename(bare):
            bare += ".html"
        return super().translate_path(bare)

    def end_headers(self):
        if self.path.startswith("/files/"):
            self.send_header("Content-Disposition",
                             'attachment; filename="%s"' % os.path.basename(self.path.split("?")[0]))
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(length)
        if self.path.startswith("/loaded"):
            print("loaded %s" % self.headers.get("Referer", "?"), flush=True)
        self.send_response(204)
        self.end_headers()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=8765)
    args = ap.parse_args()
    httpd = http.server.ThreadingHTTPServer((args.host, args.port), Handler)
    print("demo: serving %s on http://%s:%d/" % (SITE, args.host, args.port), flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
