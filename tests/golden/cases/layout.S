; Crafted image for the golden listings: every layout rule in a few words.
; Built by build.sh (avr-gcc -c, avr-ld with a flat script, avr-objcopy).
        .text
        .org    0
reset:  rjmp    start                   ; reset jump: the start symbol
        rjmp    isr
        .org    0x10
table:  .byte   0x48, 0x65, 0x6C, 0x6C, 0x6F   ; "Hello", odd length
        .balign 2
start:  ldi     r16, 0x41               ; named constant
        out     0x3D, r16               ; named IO register
        ldi     r16, 0x0D               ; constant without a character
        lds     r24, 0x0060             ; RAM
        sts     0x0064, r24             ; RAM with a user name
        lds     r25, 0x0025             ; IO register through lds
        sts     0x0005, r25             ; a register through sts
        ldd     r17, Y+3                ; named offset
        std     Z+32, r17
        ld      r18, Y                  ; Y+0
        ld      r19, Z
        sbis    0x16, 2                 ; skip instructions
        rjmp    start
        sbrc    r16, 7
        cpse    r16, r17
        rcall   sub                     ; user label
        breq    start                   ; branch to the reset entry
        brne    .+126                   ; outside the image
        call    0x1000                  ; outside the image
        .word   0xFFFF                  ; no instruction
        .word   0x1234                  ; quick data word
inner:  lds     r20, 0x0070
        rjmp    inner+2                 ; into the second word of lds
        .word   0x95F8                  ; espm
        mul     r1, r2
self:   rjmp    self                    ; pc note
        wdr
sub:    adiw    r24, 1
        ret
isr:    push    r0
        reti
