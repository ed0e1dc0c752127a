#!/usr/bin/env bash
# Builds the loader fixtures from prog.c with Debian's gcc-avr and avr-libc:
# the ELF file and the same flash as Intel HEX, Motorola S-records and a raw
# binary, all written by avr-objcopy. The results are committed; run this
# again after changing the source, and review the differences.
set -euo pipefail
cd "$(dirname "$0")"
avr-gcc -mmcu=atmega328p -Os -Wall -o prog.elf prog.c
flash=(-R .eeprom -R .fuse -R .lock -R .signature)
avr-objcopy -O ihex "${flash[@]}" prog.elf prog.hex
avr-objcopy -O srec "${flash[@]}" prog.elf prog.srec
avr-objcopy -O binary "${flash[@]}" prog.elf prog.bin
