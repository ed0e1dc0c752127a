; Crafted image above 64 KB: six-digit addresses, a 128 KB flash that is
; smaller than the image, memory-mapped IO with SRAM from 0x200.
; origin: 0x1FFF0
        .text
start:  rjmp    far                     ; across the 128 KB the list names
        lds     r16, 0x00C0             ; memory-mapped IO
        sts     0x0150, r16
        lds     r17, 0x0200             ; RAM
        in      r18, 0x3F
        .word   0x1234                  ; quick data word
far:    rjmp    start
        call    start
        rjmp    .-2
