/* SCREEN.COM: the runner's view of the text screen, for engines whose DOS output cannot be
 * redirected to a file.
 *
 *     SCREEN C    clears the text screen of the active page and puts the cursor at the top left
 *                 (without a mode set, which would change what a program finds)
 *     SCREEN W    writes OUT.TXT: the screen's text from the top left to the cursor, each row
 *                 above the cursor's with its trailing blanks cut and a CR LF, then the cursor
 *                 row's characters before the cursor; nothing when a graphics mode is on
 *
 * The characters are read through the video BIOS, so every text mode and adapter works alike.
 * Exits with 0, or 1 when OUT.TXT cannot be written. */
        .code16

PSP_TAIL        = 0x81
CR              = 0x0D
LF              = 0x0A

        .text
        .globl  _start
_start:
        mov     $stack_top, %sp
        cld
        mov     $0x0F, %ah              /* video BIOS: mode in AL, columns in AH, page in BH */
        int     $0x10
        mov     %bh, page
        mov     %ah, columns
        mov     %al, mode
        mov     $PSP_TAIL, %si
1:      lodsb
        cmp     $' ', %al
        je      1b
        or      $0x20, %al
        cmp     $'c', %al
        je      clear
        cmp     $'w', %al
        je      write
        mov     $0x4C01, %ax
        int     $0x21

clear:
        mov     $0x0600, %ax            /* video BIOS: scroll up, AL 0 clears the window */
        mov     $0x07, %bh              /* grey on black */
        xor     %cx, %cx
        mov     $24, %dh
        mov     columns, %dl
        dec     %dl
        int     $0x10
        xor     %dx, %dx
        call    set_cursor
        mov     $0x4C00, %ax
        int     $0x21

write:
        mov     $0x03, %ah              /* video BIOS: cursor row in DH, column in DL */
        mov     page, %bh
        int     $0x10
        mov     %dx, cursor
        mov     $0x3C, %ah              /* DOS: create OUT.TXT */
        xor     %cx, %cx
        mov     $out_name, %dx
        int     $0x21
        jc      failed
        mov     %ax, handle
        mov     mode, %al
        cmp     $3, %al                 /* modes 0-3 and 7 are text */
        jbe     1f
        cmp     $7, %al
        jne     done
1:      xor     %dh, %dh                /* DH: the row */
next_row:
        cmp     cursor + 1, %dh
        ja      done
        mov     $line, %di
        xor     %dl, %dl                /* DL: the column */
2:      cmp     cursor + 1, %dh         /* the cursor's row ends at the cursor */
        jne     3f
        cmp     cursor, %dl
        jae     row_read
3:      cmp     columns, %dl
        jae     row_read
        call    set_cursor
        mov     $0x08, %ah              /* video BIOS: the character at the cursor */
        mov     page, %bh
        int     $0x10
        stosb
        inc     %dl
        jmp     2b
row_read:
        cmp     cursor + 1, %dh
        je      4f
5:      cmp     $line, %di              /* a row above the cursor's: cut its blanks, end it */
        je      6f
        cmpb    $' ', -1(%di)
        jne     6f
        dec     %di
        jmp     5b
6:      mov     $CR, %al
        stosb
        mov     $LF, %al
        stosb
4:      push    %dx
        mov     %di, %cx
        sub     $line, %cx
        mov     $0x40, %ah              /* DOS: write the row */
        mov     handle, %bx
        mov     $line, %dx
        int     $0x21
        pop     %dx
        jc      failed
        inc     %dh
        jmp     next_row
done:
        mov     $0x3E, %ah              /* DOS: close */
        mov     handle, %bx
        int     $0x21
        jc      failed
        mov     $0x4C00, %ax
        int     $0x21
failed:
        mov     $0x4C01, %ax
        int     $0x21

/* Moves the cursor of the page to row DH, column DL. */
set_cursor:
        push    %dx
        mov     $0x02, %ah
        mov     page, %bh
        int     $0x10
        pop     %dx
        ret

        .section .rodata
out_name:
        .asciz  "OUT.TXT"

        .bss
page:   .byte   0
columns: .byte  0
mode:   .byte   0
        .balign 2
cursor: .word   0                       /* column in the low byte, row in the high byte */
handle: .word   0
line:   .space  256
