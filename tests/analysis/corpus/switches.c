/* Switch statements dense enough for jump tables; built at -O0, -Os and
   -O2. */
#include "uart.h"

volatile unsigned char seed = 3;

/* Cases 0 to 9 form one unbroken run. main also passes 10 and 11, which take the default and give
   '?'. */
__attribute__((noinline)) static unsigned char pick(unsigned char x) {
  switch (x) {
    case 0: return 'a';
    case 1: uart_putc('1'); return 'b';
    case 2: uart_putc('2'); return 'c';
    case 3: seed += 2; return 'd';
    case 4: seed ^= 5; return 'e';
    case 5: uart_putc('5'); seed = 1; return 'f';
    case 6: return (unsigned char)(seed + 'g');
    case 7: uart_puts("seven"); return 'h';
    case 8: return 'i';
    case 9: uart_putc('9'); return 'j';
    default: return '?';
  }
}

/* main passes 9 to 18, so 9 and 18 return -1, which main's cast prints as FF. Case 10 gives 30,
   printed as 1E. */
__attribute__((noinline)) static int command(int c) {
  switch (c) {
    case 10: return c * 3;
    case 11: uart_putc('B'); return 7;
    case 12: return seed + 1;
    case 13: uart_putc('D'); return c - 1;
    case 14: return 100;
    case 15: uart_puts("F\r\n"); return 15;
    case 16: return seed * 2;
    case 17: uart_putc('H'); return 0;
    default: return -1;
  }
}

int main(void) {
  uart_init();
  for (unsigned char i = 0; i < 12; ++i) uart_putc(pick(i));
  uart_puts("\r\n");
  /* By now pick has moved seed from 3 to 5, then 0, then 1, so command(12) and command(16) both
     return 2. */
  for (int c = 9; c < 19; ++c) uart_hex((unsigned char)command(c));
  uart_puts("\r\n");
  halt();
}
