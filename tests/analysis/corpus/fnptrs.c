/* Function pointer tables in RAM and in flash, a callback argument and
   interrupt handlers. */
#include "uart.h"

typedef void (*action)(void);

volatile unsigned char ticks;
volatile unsigned char received;

ISR(TIMER0_OVF_vect) { ticks++; }
ISR(USART_RX_vect) { received = UDR0; }
ISR(INT0_vect) { ticks = 0; }

static void say_red(void) { uart_puts("red\r\n"); }
static void say_green(void) { uart_puts("green\r\n"); }
static void say_blue(void) { uart_puts("blue\r\n"); }
static void count_up(void) { ticks += 3; }
static void count_down(void) { ticks -= 1; }
static void show_ticks(void) { uart_hex(ticks); uart_puts("\r\n"); }

/* In RAM: copied from the initialiser at start-up. */
action ram_actions[] = {say_red, count_up, show_ticks, say_green};
/* In flash. */
static const action flash_actions[] PROGMEM = {say_blue, count_down, show_ticks, say_red, count_up};

__attribute__((noinline)) static void twice(action a) {
  a();
  a();
}

int main(void) {
  uart_init();
  TCCR0B = _BV(CS01);
  TIMSK0 = _BV(TOIE0);
  sei();
  for (unsigned char i = 0; i < sizeof ram_actions / sizeof ram_actions[0]; ++i) ram_actions[i]();
  for (unsigned char i = 0; i < sizeof flash_actions / sizeof flash_actions[0]; ++i) {
    action a = (action)pgm_read_word(&flash_actions[i]);
    a();
  }
  twice(show_ticks);
  twice(count_up);
  halt();
}
