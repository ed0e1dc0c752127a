#!/usr/bin/env bash
# Builds the desktop tests' fixtures. The ATtiny85 one from tiny85.c with Debian's
# gcc-avr and avr-libc: the ELF file (which carries the device note) and its
# flash as Intel HEX. The results are committed; run this again after
# changing the source, and review the differences.
set -euo pipefail
cd "$(dirname "$0")"
avr-gcc -mmcu=attiny85 -Os -Wall -o tiny85.elf tiny85.c
avr-objcopy -O ihex -R .eeprom -R .fuse -R .lock -R .signature tiny85.elf tiny85.hex
# The switch table of the References panel's test, assembled and linked
# at address 0.
avr-as -mmcu=avr5 -o switch_table.o switch_table.S
avr-ld -mavr5 -o switch_table.elf switch_table.o
avr-objcopy -O ihex switch_table.elf switch_table.hex
rm switch_table.o switch_table.elf
