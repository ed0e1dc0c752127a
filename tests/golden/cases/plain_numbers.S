; Crafted image for the plain numbers form: immediates written as numbers,
; except the one the constants file names.
        .text
        .org    0
reset:  rjmp    start
table:  .byte   0x41, 0x42, 0x43        ; a constant block in between
        .balign 2
start:  ldi     r16, 0x41               ; named by the user: LETTER_A
        ldi     r17, 0x0D               ; no name: 0x0D
        cpi     r17, 0x41
        andi    r16, 0xF0
        subi    r18, 0x80
        sbci    r19, 0xFF
        ori     r20, 0x00
        out     0x3D, r16               ; ports keep their names
        ldd     r21, Y+3                ; offsets too
        rjmp    start
