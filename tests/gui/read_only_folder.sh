#!/usr/bin/env bash
# The desktop program as a user without write rights in the input's folder
# (nobody, when the test runs as root), in a real X server: it opens a hex
# file there and shows the listing, and writes nothing beside it. A
# screenshot of the window is kept (WORK/read_only_folder.png) and shows the
# coloured listing and the status. Then --help and --version print and exit
# without a window, even where no display could be opened.
set -euo pipefail

program=$(realpath "$1")
hex=$(realpath "$2")
work=$3
here=$(dirname "$(realpath "$0")")

rm -rf "$work"
mkdir -p "$work/folder" "$work/home"
cp "$hex" "$work/folder/boot.hex"
chmod 555 "$work/folder"
chmod 755 "$work"

run_as=()
if [ "$(id -u)" = 0 ]; then
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  chown nobody "$work/home"
  chmod 700 "$work/home"
fi
before=$(ls -A "$work/folder")

# The screenshot goes where the user of the run may write.
printf '%s\n' 'wait-status Reassembly is' 'resize 1100 600' 'caret _reset:' "screenshot $work/home/shot.png" 'print-status' \
  > "$work/script.txt"
cd "$work"
bash "$here/in_xvfb.sh" 1280x800x24 \
  env HOME="$work/home" XDG_CONFIG_HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=xcb \
  SOURCE_DATE_EPOCH=1700000000 VORLIX_TEST_SCRIPT="$work/script.txt" \
  "${run_as[@]}" "$program" -gnu "$work/folder/boot.hex" > out.txt 2> err.txt &
program_pid=$!
for ((i = 0; i < 600; i++)); do
  grep -q '^status:' out.txt 2> /dev/null && break
  kill -0 "$program_pid" 2> /dev/null || break
  sleep 0.1
done
# The listing is shown: the window is left unsaved, so it is ended here.
kill "$program_pid" 2> /dev/null || true
wait "$program_pid" 2> /dev/null || true
cat out.txt
cp "$work/home/shot.png" "$work/read_only_folder.png" 2> /dev/null || true

source "$here/checks.sh"

if [ "$(id -u)" = 0 ]; then
  check '! setpriv --reuid=nobody --regid=nogroup --clear-groups -- touch "$work/folder/probe" 2> /dev/null' \
    'the folder is read-only for the user of the run'
fi
check 'grep -q "^status: Reassembly is  [0-9]*  lines" out.txt' 'the listing of the file in the read-only folder is shown'
check '[ "$(ls -A "$work/folder")" = "$before" ]' 'nothing is written beside the input'
check '! grep -qi "permission denied" err.txt out.txt' 'no permission error'
# In the picture: the listing in the colours of its syntax, and a status.
check '[[ $(grep "^screenshot: " out.txt) =~ ^screenshot:\ ([0-9]+)\ of ]] && [ "${BASH_REMATCH[1]}" -ge 5 ]' \
  'the screenshot shows the listing in at least 5 syntax colours'
check '[ -n "$(status_text_extent read_only_folder.png)" ]' 'the screenshot shows the status text'

# --help and --version: no window, no display needed.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" --help > help.txt 2> help-err.txt
check 'grep -q "^Usage: vorlix " help.txt' '--help prints the usage'
check 'grep -q -- "--version" help.txt' '--help names --version'
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" --version > version.txt 2> version-err.txt
check 'grep -qx "vorlix [0-9][0-9.]*" version.txt' '--version prints the version'

if [ "$fail" != 0 ]; then
  cat err.txt help-err.txt version-err.txt >&2
  exit 1
fi
echo "read-only folder, --help and --version: ok"
