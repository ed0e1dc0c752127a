#!/usr/bin/env bash
# Starts `vorlix -gnu some.hex` under Xvfb with a test script that waits for
# the listing, prints the title and the status, waits while the title the
# X server holds for the window is read, presses Ctrl+S and closes the
# window; then checks the output, the X title, that the temporary listing
# file is gone, and that the saved file holds exactly the bytes vorlix-cli
# prints.
set -euo pipefail

program=$(realpath "$1")
cli=$(realpath "$2")
work=$3

here=$(dirname "$(realpath "$0")")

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

printf '%s\n' 'wait-status Reassembly is' 'print-title' 'print-status' "wait-file $work/x-title-read" \
  'key Ctrl+S' 'close' > script.txt

# Inside the X session: once the program printed its status, the window
# names the X server knows.
cat > session.sh <<'SESSION'
"$@" > out.txt 2> err.txt &
program_pid=$!
for ((i = 0; i < 600; i++)); do
  grep -q '^status:' out.txt 2> /dev/null && break
  sleep 0.1
done
xwininfo -root -tree > x-windows.txt 2>&1 || true
touch x-title-read
wait "$program_pid"
SESSION

export SOURCE_DATE_EPOCH=1700000000
export XDG_CONFIG_HOME="$work/config"
VORLIX_TEST_SCRIPT="$work/script.txt" timeout 120 \
  bash "$here/in_xvfb.sh" 1024x768x24 bash session.sh "$program" -gnu some.hex || {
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

check 'grep -qx "title:   Vorlix - Vorlixer for AVR  \[some\.hex\]" out.txt' 'the title ends with [some.hex]'
# The title the window system shows is the caption, nothing appended.
check 'grep -qF "\"  Vorlix - Vorlixer for AVR  [some.hex]\": (" x-windows.txt' \
  'the X server names the window exactly "  Vorlix - Vorlixer for AVR  [some.hex]"'
check 'grep -qx "status: Reassembly is  $lines  lines" out.txt' "the status reads Reassembly is  $lines  lines"
check '[ ! -e "some.hex.\$\$\$" ]' 'no some.hex.$$$ remains'
check '[ -f some.hex.as ]' 'Ctrl+S wrote some.hex.as (the GNU extension)'
check 'cmp -s some.hex.as expected.as' 'some.hex.as holds the bytes vorlix-cli prints'

exit "$fail"
