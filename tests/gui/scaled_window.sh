#!/usr/bin/env bash
# Starts `vorlix -gnu some.hex` under Xvfb on a 1280x900 screen at
# QT_SCALE_FACTOR=2 and checks that the first window lies inside the
# screen's available area (in the program's scaled coordinates).
set -euo pipefail

program=$(realpath "$1")
work=$2
here=$(dirname "$(realpath "$0")")

rm -rf "$work"
mkdir -p "$work"
cd "$work"
printf ':100000000C9434000C9434000C9434000C943400A0\r\n:00000001FF\r\n' > some.hex
# Saved first, so that closing asks nothing.
printf '%s\n' 'wait-status Reassembly is' 'print-geometry' 'key Ctrl+S' 'close' > script.txt

export XDG_CONFIG_HOME="$work/config"  # no place kept from an earlier run
QT_SCALE_FACTOR=2 VORLIX_TEST_SCRIPT="$work/script.txt" timeout 120 \
  bash "$here/in_xvfb.sh" 1280x900x24 "$program" -gnu some.hex > out.txt 2> err.txt || {
  echo "vorlix failed (exit $?)" >&2
  cat out.txt err.txt >&2
  exit 1
}
cat out.txt

line=$(grep '^geometry: ' out.txt) || { echo "FAILED: no geometry printed" >&2; exit 1; }
if ! [[ $line =~ ^geometry:\ ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)\ in\ ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]]; then
  echo "FAILED: cannot read '$line'" >&2
  exit 1
fi
read -r w h x y aw ah ax ay <<< "${BASH_REMATCH[*]:1}"
[ "$aw" -eq 640 ] && [ "$ah" -eq 450 ] || { echo "FAILED: the screen is not 640x450 at scale 2: $line" >&2; exit 1; }
if [ "$x" -lt "$ax" ] || [ "$y" -lt "$ay" ] || [ $((x + w)) -gt $((ax + aw)) ] || [ $((y + h)) -gt $((ay + ah)) ]; then
  echo "FAILED: the window ${w}x${h}+${x}+${y} does not fit the area ${aw}x${ah}+${ax}+${ay}" >&2
  exit 1
fi
echo "ok: the window ${w}x${h}+${x}+${y} fits the area ${aw}x${ah}+${ax}+${ay}"
