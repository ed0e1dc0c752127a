#!/usr/bin/env bash
# completion_test.sh COMPLETION_FILE PROGRAM: completes vorlix-cli command
# lines with the bash completion and checks the words offered.
set -euo pipefail

completion=$(realpath "$1")
program=$(command -v "$2" || realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/vorlix-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/firmware" "$work/conf"
touch "$work/firmware/prog.hex" "$work/firmware/prog.bin" "$work/conf/a.ini" "$work/conf/b.txt"
cd "$work"

# shellcheck source=/dev/null
source "$completion"

# complete WORD...: the words offered for the last word of the line, sorted,
# one line. Words are split as bash splits them ("=" breaks a word).
complete_line() {
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vorlix_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

fail=0
expect() {
  local want=$1
  shift
  local got
  got=$(complete_line "$@")
  if [ "$got" != "$want" ]; then
    echo "FAILED: vorlix-cli $*<TAB>: got '$got', want '$want'"
    fail=1
  else
    echo "ok: vorlix-cli $*<TAB>: $got"
  fi
}

expect "-gnu" -g
expect "-iar -iccavr -icctiny" -i
expect "--no-defs" --no
expect "--analyse" --ana
expect "--relocatable" --rel
expect "--assemble" --as
expect "--addresses --analyse --assemble" --a
expect "--plain-numbers" --pl
expect "--lf" --l
expect "--verify" --veri
expect "firmware/prog.bin firmware/prog.hex" --assemble firmware/
expect "firmware/prog.bin firmware/prog.hex" --assemble x.s --verify firmware/
expect "--save-defs --settings" --s
expect "-atmel" -gnu -a
expect "firmware/prog.bin firmware/prog.hex" -gnu firmware/p
expect "conf firmware" -gnu --settings ""  # folders, to look into
expect "conf/a.ini" --settings conf/
expect "conf/a.ini" --settings = conf/
expect "firmware/prog.bin firmware/prog.hex" -o firmware/
expect "bin elf ihex srec" --format ""
expect "srec" --format = s
# The MCU names come from the program; one without --mcu gives none, and
# completing does not fail.
names=$("$program" --mcu list 2>/dev/null | sort | tr '\n' ' ' | sed 's/ $//') || names=
expect "$names" --mcu ""

exit $fail
