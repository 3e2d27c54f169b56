#!/usr/bin/env bash
# Runs a command with a display of its own: a new Xvfb server on a free display
# number, stopped when the command ends, whose status this script ends with.
# The Windows tests that make windows need one under Wine.
# Usage: with_display.sh COMMAND [ARG...]
set -u

number_file=$(mktemp)
# -displayfd: Xvfb picks a free display itself and writes its number once it
# accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb=$!
stop() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -f "$number_file"
}
trap stop EXIT

for _ in $(seq 100); do
  [ -s "$number_file" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "with_display.sh: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.05
done
number=$(head -n1 "$number_file")
if [ -z "$number" ]; then
  echo "with_display.sh: Xvfb gave no display number" >&2
  exit 1
fi

DISPLAY=":$number" "$@"
