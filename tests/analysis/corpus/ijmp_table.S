; Hand-written: commands dispatched through a table of code addresses that
; lpm reads and ijmp enters, and a table of rjmp instructions that ijmp
; enters. Prints over the UART, then sleeps with interrupts off.
#include <avr/io.h>

        .section .vectors,"ax",@progbits
        .global __vectors
__vectors:
        jmp     reset
        .rept   25
        jmp     bad_interrupt
        .endr

        .section .progmem.commands,"a",@progbits
handlers:
        .word   gs(cmd_hello), gs(cmd_count), gs(cmd_stars), gs(cmd_done)
banner:
        .asciz  "ijmp table\r\n"
hello:
        .asciz  "hello\r\n"

        .text
bad_interrupt:
        jmp     0

reset:
        clr     r1
        out     _SFR_IO_ADDR(SREG), r1
        ldi     r28, lo8(RAMEND)
        ldi     r29, hi8(RAMEND)
        out     _SFR_IO_ADDR(SPH), r29
        out     _SFR_IO_ADDR(SPL), r28
        ldi     r24, 103
        sts     UBRR0L, r24
        sts     UBRR0H, r1
        ldi     r24, _BV(TXEN0)
        sts     UCSR0B, r24
        ldi     r30, lo8(banner)
        ldi     r31, hi8(banner)
        rcall   puts_p
        ldi     r16, 0
1:      mov     r24, r16
        rcall   dispatch
        mov     r24, r16
        andi    r24, 3
        rcall   letter
        inc     r16
        cpi     r16, 4
        brne    1b
        cli
        ldi     r24, _BV(SM1) | _BV(SE)
        out     _SFR_IO_ADDR(SMCR), r24
2:      sleep
        rjmp    2b

; r24 = command 0..3
dispatch:
        ldi     r30, lo8(handlers)
        ldi     r31, hi8(handlers)
        lsl     r24
        add     r30, r24
        adc     r31, r1
        lpm     r0, Z+
        lpm     r31, Z
        mov     r30, r0
        ijmp

; r24 = 0..3: one letter through a table of rjmp instructions
letter:
        ldi     r30, pm_lo8(letters)
        ldi     r31, pm_hi8(letters)
        add     r30, r24
        adc     r31, r1
        ijmp
letters:
        rjmp    letter_a
        rjmp    letter_b
        rjmp    letter_c
        rjmp    letter_d
letter_a:
        ldi     r24, 'a'
        rjmp    putc
letter_b:
        ldi     r24, 'b'
        rjmp    putc
letter_c:
        ldi     r24, 'c'
        rjmp    putc
letter_d:
        ldi     r24, 'd'
        rjmp    putc

cmd_hello:
        ldi     r30, lo8(hello)
        ldi     r31, hi8(hello)
        rjmp    puts_p
cmd_count:
        ldi     r24, '0'
3:      rcall   putc
        inc     r24
        cpi     r24, '4'
        brne    3b
        ret
cmd_stars:
        ldi     r25, 5
4:      ldi     r24, '*'
        rcall   putc
        dec     r25
        brne    4b
        ret
cmd_done:
        ldi     r24, '!'
        rjmp    putc

; Z = string in flash
puts_p:
        lpm     r24, Z+
        tst     r24
        breq    5f
        rcall   putc
        rjmp    puts_p
5:      ret

putc:
        lds     r0, UCSR0A
        sbrs    r0, UDRE0
        rjmp    putc
        sts     UDR0, r24
        ret
