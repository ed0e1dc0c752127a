#!/usr/bin/env bash
# Every bootloader that Debian's arduino-core-avr ships, listed in GNU and
# Atmel, plain and --relocatable, and rebuilt with vorlix-cli --assemble
# --verify: the bytes come back at their own addresses, none beside them.
# Skipped (77) where the package is not installed.
set -u
cli=$1
work=$2
dir=${ARDUINO_BOOTLOADERS:-/usr/share/arduino/hardware/arduino/avr/bootloaders}
[ -d "$dir" ] || { echo "skipped: no $dir (Debian package arduino-core-avr)"; exit 77; }
mkdir -p "$work"
checked=0
failed=0
while IFS= read -r -d '' hex; do
  name=$(basename "$hex" .hex)
  for dialect in gnu atmel; do
    for form in "" --relocatable; do
      listing="$work/$name.$dialect${form:+.rel}.s"
      rebuilt="$work/$name.$dialect${form:+.rel}.hex"
      checked=$((checked + 1))
      if ! "$cli" "-$dialect" $form --no-defs "$hex" -o "$listing" ||
         ! "$cli" --assemble "$listing" -o "$rebuilt" --verify "$hex"; then
        echo "FAILED: $name $dialect $form"
        failed=$((failed + 1))
      fi
    done
  done
done < <(find "$dir" -name '*.hex' -print0 | sort -z)
echo "$checked listings of the bootloaders in $dir, $failed failed"
[ "$checked" -gt 0 ] && [ "$failed" -eq 0 ]
