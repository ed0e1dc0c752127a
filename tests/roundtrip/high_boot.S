; A bootloader-shaped program that lives at the top of the flash: it sends
; a greeting from flash over the USART and jumps to the application at 0.
#include <avr/io.h>

	.section .text
	.global boot
boot:
	rjmp	start
version:
	.byte	3, 1
start:
	cli
	ldi	r16, lo8(RAMEND)
	out	_SFR_IO_ADDR(SPL), r16
	ldi	r16, hi8(RAMEND)
	out	_SFR_IO_ADDR(SPH), r16
	ldi	r30, lo8(greeting)
	ldi	r31, hi8(greeting)
#ifdef RAMPZ
	ldi	r16, hh8(greeting)
	out	_SFR_IO_ADDR(RAMPZ), r16
next:
	elpm	r24, Z+
#else
next:
	lpm	r24, Z+
#endif
	tst	r24
	breq	done
	call	send
	rjmp	next
done:
	jmp	0
send:
	lds	r25, UCSR0A
	sbrs	r25, UDRE0
	rjmp	send
	sts	UDR0, r24
	ret
greeting:
	.asciz	"boot\r\n"
