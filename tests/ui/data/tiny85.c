// An ATtiny85 program for the desktop's MCU names: a timer overflow
// handler that toggles a pin with sbi, and a main loop that sets a bit with
// sbi too. Every other vector goes to avr-libc's shared default handler.
#include <avr/interrupt.h>
#include <avr/io.h>

ISR(TIMER0_OVF_vect) { PINB = _BV(PINB3); }

int main(void) {
  DDRB |= _BV(DDB3);
  TIMSK |= _BV(TOIE0);
  TCCR0B = _BV(CS02);
  sei();
  for (;;) PORTB |= _BV(PORTB4);
}
