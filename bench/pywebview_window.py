#!/usr/bin/python3
"""pywebview's GTK window on one address, for bench/startup.py.

Debian's python3-webview asks GObject introspection for WebKit2 4.0; it is
given the 4.1 engine instead (the one Orvanel and the bare window use), so the
comparison is of the same engine:

    /usr/bin/python3 bench/pywebview_window.py URL
"""

import sys

import gi

_SAME_ENGINE = {"WebKit2": "4.1", "JavaScriptCore": "4.1", "Soup": "3.0"}
_require_version = gi.require_version


def _require_same_engine(namespace, version):
    return _require_version(namespace, _SAME_ENGINE.get(namespace, version))


gi.require_version = _require_same_engine
for _namespace, _version in _SAME_ENGINE.items():
    _require_version(_namespace, _version)

import webview  # noqa: E402


def main():
    if len(sys.argv) != 2:
        print("usage: pywebview_window.py URL", file=sys.stderr)
        return 2
    webview.create_window("pywebview", sys.argv[1], width=1280, height=840)
    webview.start(gui="gtk")
    return 0


if __name__ == "__main__":
    sys.exit(main())
