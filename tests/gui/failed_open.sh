#!/usr/bin/env bash
# A failed open in a real X server: a listing is shown, then Open for GNU
# (Ctrl+G) is given a C source file, typed into the file dialog. After the
# error is answered (Escape: no other file), nothing of the file or of the
# listing before stays: the status is empty, the view holds no text, and
# Save (Ctrl+S) is greyed, so it writes nothing. A screenshot of the window
# after the failed open is kept (WORK/failed_open.png); in it the view shows
# no syntax colour and the status line no text.
#   failed_open.sh PROGRAM HEX WORK
set -euo pipefail

program=$(realpath "$1")
hex=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
source "$here/checks.sh"
fresh_work "$3"
cp "$hex" good.hex
printf '%s\n' '#include <avr/io.h>' '' 'int main(void) {' '  DDRB = 0xFF;' '  for (;;) PORTB ^= 0xFF;' '}' > bad.c

# The last command looks for the C text in the view: it fails (and ends the
# program with exit 2) where the view holds none.
printf '%s\n' 'wait-status Reassembly is' 'print-status' 'resize 1100 600' 'key Ctrl+G' 'print-status' \
  "screenshot $work/failed_open.png" 'key Ctrl+S' 'print-status' 'caret int main' 'close' > script.txt

# Inside the X session: the file dialog and the error are answered from
# the keyboard, as a user would.
cat > session.sh <<'SESSION'
here=$1
shift
"$@" > out.txt 2> err.txt &
program_pid=$!
for ((i = 0; i < 600; i++)); do
  grep -q '^status:' out.txt 2> /dev/null && break
  sleep 0.1
done
python3 "$here/x_input.py" Open "type:$PWD/bad.c" key:Return > input.txt 2>&1 &&
  python3 "$here/x_input.py" Error key:Escape >> input.txt 2>&1 || kill "$program_pid"
status=0
wait "$program_pid" || status=$?
exit "$status"
SESSION

export SOURCE_DATE_EPOCH=1700000000
export XDG_CONFIG_HOME="$work/config"
status=0
VORLIX_TEST_SCRIPT="$work/script.txt" timeout 150 \
  bash "$here/in_xvfb.sh" 1280x800x24 bash session.sh "$here" "$program" -gnu good.hex || status=$?
cat out.txt

check '[ "$status" = 2 ] && grep -qx "test script: no line begins with int main" err.txt' \
  "the view holds no text of the C file (exit $status)"
check '[ ! -s input.txt ]' "the file dialog and the error came: $(cat input.txt)"
check '[ "$(grep -c "^status: " out.txt)" = 3 ]' 'the program printed three statuses'
check 'grep -q "^status: Reassembly is  [0-9]*  lines$" out.txt' 'the listing was shown first'
check '[ "$(sed -n "2,3p" <(grep "^status: " out.txt))" = "$(printf "status: \nstatus: ")" ]' \
  'after the failed open and after Ctrl+S the status is empty'
check '[ -z "$(ls good.hex.* bad.c.* 2> /dev/null)" ]' 'Ctrl+S wrote no listing: Save is greyed'
# In the picture: an empty view and an empty status line.
check '[[ $(grep "^screenshot: " out.txt) =~ ^screenshot:\ 0\ of ]]' 'the view shows no syntax colour'
check '[ -f failed_open.png ] && [ -z "$(status_text_extent failed_open.png)" ]' 'the status line shows no text'
[ "$fail" = 0 ] || cat err.txt >&2
exit $fail
