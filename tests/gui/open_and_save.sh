#!/usr/bin/env bash
# Starts `vorlix -gnu some.hex` under Xvfb with a test script that waits for
# the listing, prints the title and the status, presses Ctrl+S and closes
# the window; then checks the output, that the temporary listing file is
# gone, and that the saved file holds exactly the bytes vorlix-cli prints.
set -euo pipefail

program=$(realpath "$1")
cli=$(realpath "$2")
work=$3

if ! command -v xvfb-run > /dev/null; then
  echo "xvfb-run is missing: install the xvfb and xauth packages (make test does)" >&2
  exit 1
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work"

# A deterministic image of 2 KiB of pseudo-random words, as Intel HEX.
seed=12345
{
  for ((address = 0; address < 2048; address += 16)); do
    line=$(printf ':10%04X00' "$address")
    sum=$((16 + (address >> 8) + (address & 255)))
    for ((i = 0; i < 16; i++)); do
      seed=$(((seed * 1103515245 + 12345) & 0x7FFFFFFF))
      byte=$(((seed >> 16) & 255))
      line+=$(printf '%02X' "$byte")
      sum=$((sum + byte))
    done
    printf '%s%02X\r\n' "$line" $(((-sum) & 255))
  done
  printf ':00000001FF\r\n'
} > some.hex

printf '%s\n' 'wait-status Reassembly is' 'print-title' 'print-status' 'key Ctrl+S' 'close' > script.txt

export SOURCE_DATE_EPOCH=1700000000
VORLIX_TEST_SCRIPT="$work/script.txt" timeout 120 \
  xvfb-run -a -s '-screen 0 1024x768x24' "$program" -gnu some.hex > out.txt 2> err.txt || {
  echo "vorlix failed (exit $?)" >&2
  cat out.txt err.txt >&2
  exit 1
}
cat out.txt

fail=0
check() {
  if ! eval "$1"; then
    echo "FAILED: $2" >&2
    fail=1
  fi
}

"$cli" -gnu some.hex > expected.as
lines=$(tr -cd '\n' < expected.as | wc -c)

check 'grep -qx "title: .*\[some\.hex\]" out.txt' 'the title ends with [some.hex]'
check 'grep -qx "status: Reassembly is  $lines  lines" out.txt' "the status reads Reassembly is  $lines  lines"
check '[ ! -e "some.hex.\$\$\$" ]' 'no some.hex.$$$ remains'
check '[ -f some.hex.asm ]' 'Ctrl+S wrote some.hex.asm'
check 'cmp -s some.hex.asm expected.as' 'some.hex.asm holds the bytes vorlix-cli prints'

exit "$fail"
