; A switch as avr-gcc makes it: the index bounded by 3 cases, Z pointed at
; a table of the cases' word addresses, and a jump through the word that
; lpm reads there. Nothing in the code names the cases' labels: only the
; table's words lead to them.
  cpi r24, 3
  brcs 1f
  ret
1: movw r30, r24
  subi r30, lo8(-(pm(table)))
  sbci r31, hi8(-(pm(table)))
  rjmp jumper
table:
  .word pm(case0), pm(case1), pm(case2), pm(case0)
jumper:
  add r30, r30
  adc r31, r31
  lpm r0, Z+
  lpm r31, Z
  mov r30, r0
  ijmp
case0:
  ret
case1:
  nop
case2:
  ret
  ret
