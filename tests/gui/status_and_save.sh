#!/usr/bin/env bash
# The status line in a real X server: the whole text of a long status shows
# (a record with a wrong checksum adds a warning after the line count), and
# Ctrl+S names the file it wrote there. Keeps a screenshot of each
# (WORK/status.png, WORK/saved.png) and measures the status text in them:
# the saved message is longer, so its text must reach further right, in
# proportion to its length, not stop at a fixed width.
#   status_and_save.sh PROGRAM HEX WORK
set -euo pipefail

program=$(realpath "$1")
hex=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
source "$here/checks.sh"
fresh_work "$3"
# The third record's checksum made wrong: the file is read all the same,
# with a warning in the status line.
awk 'NR == 3 { $0 = substr($0, 1, length($0) - 2) (substr($0, length($0) - 1) == "00" ? "01" : "00") } 1' \
  "$hex" > checksum.hex
saved="$work/checksum.hex.as"

printf '%s\n' 'wait-status Reassembly is' 'resize 1400 500' 'print-status' "screenshot $work/status.png" \
  'key Ctrl+S' "wait-file $saved" 'print-status' "screenshot $work/saved.png" 'close' > script.txt

export SOURCE_DATE_EPOCH=1700000000
export XDG_CONFIG_HOME="$work/config"
VORLIX_TEST_SCRIPT="$work/script.txt" timeout 120 \
  bash "$here/in_xvfb.sh" 1600x900x24 "$program" -gnu checksum.hex > out.txt 2> err.txt || {
  echo "vorlix failed (exit $?)" >&2
  cat out.txt err.txt >&2
  exit 1
}
cat out.txt


status=$(grep -m1 '^status: ' out.txt | sed 's/^status: //' || true)
after=$(grep '^status: ' out.txt | sed -n '2s/^status: //p' || true)
check '[[ $status =~ ^Reassembly\ is\ \ [0-9]+\ \ lines\ \ -\ \ warning:\ 1\ record\ with\ a\ wrong\ checksum,\ at\ line\ 3$ ]]' \
  'the status counts the lines and warns of the wrong checksum at line 3'
check '[ "$after" = "$status  -  saved as \"$saved\"" ]' 'after Ctrl+S the status names the file written'
check 'grep -q "^;<eof>" "$saved"' 'the listing is saved whole'

# In the pictures: where the status text ends.
read -r left1 right1 < <(status_text_extent status.png) || true
read -r left2 right2 < <(status_text_extent saved.png) || true
echo "status text in status.png: ${left1:-none}..${right1:-none}; in saved.png: ${left2:-none}..${right2:-none}"
if [ -z "${right1:-}" ] || [ -z "${right2:-}" ]; then
  echo "FAILED: no status text in the screenshots" >&2
  fail=1
else
  # The text starts at the same place; its width follows its length (the
  # font is proportional, so within a quarter).
  check '[ "$left1" = "$left2" ]' 'both status texts start at the same place'
  width1=$((right1 - left1))
  width2=$((right2 - left2))
  expected=$((width1 * ${#after} / ${#status}))
  check '[ "$width2" -gt $((expected * 3 / 4)) ] && [ "$width2" -lt $((expected * 5 / 4)) ]' \
    "the saved message shows whole: $width2 px wide, about $expected px expected for ${#after} characters"
fi
exit $fail
