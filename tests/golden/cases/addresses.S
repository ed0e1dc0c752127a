; Crafted image for the addresses form, above 64 KB: every kind of line
; ends with its byte address and bytes.
; origin: 0x1FFF8
        .text
start:  rjmp    next
        call    start                   ; two words across 0x20000
        .byte   0x61, 0x62, 0x63        ; a constant block of odd length
        .balign 2
next:   .word   0xFFFF                  ; no instruction
        .word   0x1234                  ; quick data word
        lds     r16, 0x0100
        rjmp    .-2
