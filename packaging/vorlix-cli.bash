# bash completion for vorlix-cli                           -*- shell-script -*-
#
# Completes the dialect switches, the options, file names, and the values
# of options that take a fixed set of them. The MCU names for --mcu come
# from the program itself (`vorlix-cli --mcu list`, one name a line), so
# they follow the program installed; a program without that option gives
# none.

_vorlix_cli_files() {
  # $1: a glob pattern for the file names to offer, or empty for any file.
  local IFS=$'\n' cur=$2
  compopt -o filenames 2>/dev/null
  if [[ -n $1 ]]; then
    COMPREPLY+=($(compgen -d -- "$cur") $(compgen -f -X "!$1" -- "$cur"))
  else
    COMPREPLY+=($(compgen -f -- "$cur"))
  fi
}

_vorlix_cli() {
  local cur prev program=${COMP_WORDS[0]}
  COMPREPLY=()
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}

  # --option=value: one word, or three ("--option" "=" "value") where "="
  # breaks words, as it does by default.
  local option=$prev
  if [[ $cur == --*=* ]]; then
    option=${cur%%=*}
    cur=${cur#*=}
  elif [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = && COMP_CWORD -ge 2 ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  case $option in
    -o | --output | --assemble | --verify)
      _vorlix_cli_files "" "$cur"
      return ;;
    --settings)
      _vorlix_cli_files "*.ini" "$cur"
      return ;;
    --format)
      COMPREPLY=($(compgen -W "ihex bin elf srec" -- "$cur"))
      return ;;
    --mcu)
      local IFS=$'\n' names
      names=$("$program" --mcu list 2>/dev/null) || names=
      COMPREPLY=($(compgen -W "$names" -- "$cur"))
      return ;;
  esac

  if [[ $cur == -* ]]; then
    local options="-atmel -iccavr -icctiny -iar -gnu -o --output --no-defs --analyse --relocatable --save-defs --settings --plain-numbers --addresses --lf --assemble --verify --help --version"
    # Options a newer program offers are in its --help.
    local more
    more=$("$program" --help 2>/dev/null | grep -oE -- '--(format|mcu)\b' | sort -u | tr '\n' ' ')
    COMPREPLY=($(compgen -W "$options $more" -- "$cur"))
    return
  fi

  _vorlix_cli_files "" "$cur"
}

complete -F _vorlix_cli vorlix-cli
