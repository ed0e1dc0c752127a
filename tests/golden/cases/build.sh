#!/bin/sh
# Rebuilds the crafted hex files from their sources (needs gcc-avr and
# binutils-avr). The definition files beside them are written by hand. A
# line "; origin: ADDRESS" in a source places its code there.
set -e
cd "$(dirname "$0")"
for source in *.S; do
  name=${source%.S}
  origin=$(sed -n 's/^; origin: //p' "$source")
  printf 'SECTIONS { .text %s : { *(.text) } }\n' "${origin:-0}" > /tmp/vorlix-golden.ld
  avr-gcc -mmcu=avr5 -c -o /tmp/vorlix-golden-$name.o "$source"
  avr-ld -mavr5 -T /tmp/vorlix-golden.ld -o /tmp/vorlix-golden-$name.elf /tmp/vorlix-golden-$name.o
  avr-objcopy -O ihex --set-start 0 -j .text /tmp/vorlix-golden-$name.elf "$name.hex"
  rm -f /tmp/vorlix-golden-$name.o /tmp/vorlix-golden-$name.elf
done
rm -f /tmp/vorlix-golden.ld
