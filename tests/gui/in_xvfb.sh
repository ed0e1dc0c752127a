#!/usr/bin/env bash
# in_xvfb.sh SCREEN COMMAND [ARG...]: runs COMMAND with DISPLAY set to an
# X server of its own (Xvfb, screen 0 of size SCREEN such as 1024x768x24)
# and stops the server afterwards, also when the script is stopped. The
# server picks a display number no other server holds (-displayfd), so
# tests started at the same moment never share or steal one. The exit
# status is COMMAND's.
set -uo pipefail

screen=$1
shift
if ! command -v Xvfb > /dev/null; then
  echo "Xvfb is missing: install the xvfb package (make test does)" >&2
  exit 1
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/vorlix-xvfb.XXXXXX")
xvfb=
child=
stop() {
  [ -n "$child" ] && kill "$child" 2> /dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null && wait "$xvfb" 2> /dev/null
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 143' TERM INT HUP

# Xvfb writes the display number it took to fd 3 once it accepts clients.
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3> "$dir/display" > "$dir/xvfb.log" 2>&1 &
xvfb=$!
display=
read -r -t 30 display < "$dir/display" || true
if ! [[ $display =~ ^[0-9]+$ ]]; then
  echo "Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi

# In the background, so that a signal to this script stops it at once.
DISPLAY=":$display" "$@" &
child=$!
status=0
wait "$child" || status=$?
child=
exit "$status"
