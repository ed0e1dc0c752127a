/* Polled UART output of the corpus programs (ATmega328P, 9600 baud at
   16 MHz). Each program prints its results and ends with interrupts off
   and the MCU asleep, so a simulator run ends by itself. */
#ifndef CORPUS_UART_H
#define CORPUS_UART_H

#include <avr/io.h>
#include <avr/interrupt.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>

static void uart_init(void) {
  UBRR0H = 0;
  UBRR0L = 103;
  UCSR0B = _BV(TXEN0);
}

static void uart_putc(char c) {
  loop_until_bit_is_set(UCSR0A, UDRE0);
  UDR0 = c;
}

static void uart_puts(const char *s) {
  while (*s) uart_putc(*s++);
}

static void uart_puts_P(PGM_P s) {
  char c;
  while ((c = pgm_read_byte(s++)) != 0) uart_putc(c);
}

static void uart_hex(unsigned char v) {
  static const char digits[] PROGMEM = "0123456789ABCDEF";
  uart_putc(pgm_read_byte(&digits[v >> 4]));
  uart_putc(pgm_read_byte(&digits[v & 15]));
}

static void halt(void) {
  cli();
  set_sleep_mode(SLEEP_MODE_PWR_DOWN);
  sleep_enable();
  for (;;) sleep_cpu();
}

#endif
