#!/usr/bin/env bash
# The desktop program in a real X server with the listing of an avr-gcc
# ELF file: keeps a screenshot of the coloured listing with the Outline and
# References panels open (WORK/workbench.png) and checks that the view shows
# the colours of the dialect's syntax, not one colour.
#   workbench_screenshot.sh PROGRAM ELF WORK
set -euo pipefail

program=$(realpath "$1")
elf=$(realpath "$2")
work=$3

if ! command -v Xvfb > /dev/null; then
  echo "Xvfb is missing: install the xvfb package (make test does)" >&2
  exit 1
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work"
cp "$elf" firmware.elf

# A display that no other server holds: Xvfb picks a free one and names it.
exec 3> display.txt
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp > xvfb.log 2>&1 &
xvfb_pid=$!
exec 3>&-
trap 'kill "$xvfb_pid" 2> /dev/null || true' EXIT
for ((i = 0; i < 100; i++)); do
  [ -s display.txt ] && break
  sleep 0.1
done
if [ ! -s display.txt ]; then
  echo "Xvfb did not start:" >&2
  cat xvfb.log >&2
  exit 1
fi

printf '%s\n' 'wait-status Reassembly is' 'resize 1100 720' 'caret main:' \
  "screenshot $work/workbench.png" 'key Ctrl+S' 'close' > script.txt

export SOURCE_DATE_EPOCH=1700000000
export XDG_CONFIG_HOME="$work/config"
DISPLAY=":$(head -n 1 display.txt)" VORLIX_TEST_SCRIPT="$work/script.txt" timeout 120 \
  "$program" -gnu firmware.elf > out.txt 2> err.txt || {
  echo "vorlix failed (exit $?)" >&2
  cat out.txt err.txt >&2
  exit 1
}
cat out.txt

fail=0
line=$(grep '^screenshot: ' out.txt || true)
if [[ ! $line =~ ^screenshot:\ ([0-9]+)\ of\ ([0-9]+)\ syntax\ colours,\ ([0-9]+)\ colours ]]; then
  echo "FAILED: no screenshot line" >&2
  exit 1
fi
# Mnemonics, registers, labels, numbers, comments at the least.
if [ "${BASH_REMATCH[1]}" -lt 5 ]; then
  echo "FAILED: the listing shows ${BASH_REMATCH[1]} syntax colours" >&2
  fail=1
fi
if [ "${BASH_REMATCH[3]}" -lt 16 ]; then
  echo "FAILED: the window shows ${BASH_REMATCH[3]} colours" >&2
  fail=1
fi
if [ ! -s workbench.png ] || [ "$(head -c 8 workbench.png | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
  echo "FAILED: workbench.png is no PNG image" >&2
  fail=1
fi
exit $fail
