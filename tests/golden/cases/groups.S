; Crafted image for the readability groups (groups.ini beside it).
        .text
start:  rcall   sub                     ; call
        sbrs    r16, 0                  ; skip: the next line is Skip2
        rjmp    start                   ; jump after a skip
        cpse    r1, r2
        ret                             ; return after a skip
loop:   dec     r16
        brne    loop                    ; branch
        ijmp
        icall
        rjmp    .+0                     ; jump to the next word
sub:    wdr
        reti
