; Crafted image for the LF line ends form: every line of the frame.
        .text
        .org    0
        rjmp    start
        .byte   0x48, 0x69              ; a constant block
start:  ldi     r16, 0x41
        sts     0x0060, r16
        rcall   sub
        rjmp    start
sub:    ret
