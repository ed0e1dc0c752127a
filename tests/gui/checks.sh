# Sourced by the window tests.
#   fresh_work DIR           : makes DIR anew, empty, and goes there; `work`
#                              is its absolute path.
#   check 'CONDITION' 'WHAT' : evaluates CONDITION and, where it fails, says
#                              so and marks the test failed (fail=1).
#   status_text_extent PNG   : "LEFT RIGHT", the columns where the status
#                              text shows in a window's screenshot, or
#                              nothing where it shows none.
fresh_work() {
  rm -rf "$1"
  mkdir -p "$1"
  work=$(realpath "$1")
  cd "$work"
}

fail=0
check() {
  if ! eval "$1"; then
    echo "FAILED: $2" >&2
    fail=1
  fi
}

status_text_extent() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/status_band.py" "$1" |
    sed -n 's/^text \([0-9]*\)\.\.\([0-9]*\) of [0-9]*$/\1 \2/p'
}
