/* Entry code of the viewer: the first bytes of the load image.
 *
 * Image offset 0 holds a near jump over the header area (picture header at 3, palette at
 * 0x36), which the picture file fills in. The code up to the processor check uses only 8086
 * instructions, so that an older machine can still be told what it lacks.
 *
 * Other programs built on the same load image (the platform self-test) name their own main
 * function in PROGRAM_MAIN.
 */
#undef i386
#ifndef PROGRAM_MAIN
#define PROGRAM_MAIN ViewerMain
#endif
        .code16
        .arch i8086

        .section .entry, "ax"
        .globl  _start
_start:
        .byte   0xE9                    /* jmp near, displacement from image offset 3 */
        .word   start_viewer - 3

        .globl  picture_header_area
picture_header_area:                    /* image offset 0x0003: written by the generator */
        .fill   0x33, 1, 0
        .globl  picture_palette
picture_palette:                        /* image offset 0x0036: 256 entries of R, G, B */
        .fill   768, 1, 0

start_viewer:
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %ax, %es
        cli
        mov     %ax, %ss
        mov     $stack_top, %sp
        sti
        cld                             /* DOS starts a program with the flag as it was: the
                                         * compiled code's string instructions count upwards */

/* A 386 or later? On the 8086 and 80186, FLAGS bits 12-15 always read as set; on the 80286
 * in real mode, bits 12-14 always read as clear. */
        pushf
        pop     %bx                     /* original FLAGS */
        mov     %bx, %ax
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      no_386
        mov     %bx, %ax
        or      $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        test    $0x7000, %ax
        jz      no_386
        push    %bx
        popf

        .arch i386
        movzwl  %sp, %esp               /* the compiled code addresses the stack through ESP */
        xorl    %ebp, %ebp
        calll   PROGRAM_MAIN            /* never returns */

        .arch i8086
no_386:
        push    %bx
        popf
        mov     $no_386_text, %dx
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4C03, %ax
        int     $0x21

no_386_text:
        .ascii  "This picture needs a 386 or later processor.\r\n$"
