/* PROGMEM strings and tables, printf_P format strings, an erased area and
   initialised RAM variables. */
#include <stdio.h>
#include "uart.h"

static const char greeting[] PROGMEM = "Hello from flash, it's me\r\n";
static const char name0[] PROGMEM = "zero";
static const char name1[] PROGMEM = "one";
static const char name2[] PROGMEM = "two";
static const char name3[] PROGMEM = "three";
/* names lives in flash and holds the flash addresses of the four strings, so printing one name
   takes two reads: pgm_read_word fetches the pointer, then uart_puts_P reads that string's bytes. */
static PGM_P const names[] PROGMEM = {name0, name1, name2, name3};

static const unsigned char squares[] PROGMEM = {0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100, 121, 144, 169, 196, 225};
static const unsigned int powers[] PROGMEM = {1, 10, 100, 1000, 10000};
static const unsigned char erased[32] PROGMEM = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

char ram_text[] = "RAM text\r\n";
volatile unsigned int counter = 1234;

static int put(char c, FILE *stream) {
  (void)stream;
  uart_putc(c);
  return 0;
}

static FILE out = FDEV_SETUP_STREAM(put, NULL, _FDEV_SETUP_WRITE);

int main(void) {
  uart_init();
  uart_puts_P(greeting);
  for (unsigned char i = 0; i < 4; ++i) {
    uart_puts_P((PGM_P)pgm_read_word(&names[i]));
    uart_putc(' ');
    /* i * 3 picks the indices 0, 3, 6 and 9, so uart_hex prints 00, 09, 24 and 51. */
    uart_hex(pgm_read_byte(&squares[i * 3]));
    uart_puts("\r\n");
  }
  /* counter & 31 keeps the index inside erased's 32 bytes: 1234 gives 18, and every byte there is
     0xFF. The powers reads give 100 and 10000. */
  fprintf_P(&out, PSTR("powers %u %u counter %u erased %x\r\n"), pgm_read_word(&powers[2]),
            pgm_read_word(&powers[4]), counter, pgm_read_byte(&erased[counter & 31]));
  uart_puts(ram_text);
  halt();
}
