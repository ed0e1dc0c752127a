// A small program with every kind of symbol the ELF loader reads: functions,
// a constant table in flash, initialised and zeroed variables in RAM, and
// an EEPROM variable that lies outside the flash image.
#include <avr/eeprom.h>
#include <avr/io.h>
#include <avr/pgmspace.h>

static const char greeting[] PROGMEM = "hello";
unsigned char table[4] = {1, 2, 3, 4};
volatile unsigned char counter;
EEMEM unsigned char setting = 5;

__attribute__((noinline)) static void put(char c) {
  while (!(UCSR0A & _BV(UDRE0))) {
  }
  UDR0 = c;
}

int main(void) {
  UBRR0L = 103;
  UCSR0B = _BV(TXEN0);
  for (unsigned char i = 0; i < sizeof greeting - 1; ++i) put(pgm_read_byte(&greeting[i]) + table[i & 3]);
  for (;;) ++counter;
}
