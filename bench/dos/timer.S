/* TIMER.COM: runs a program and prints how much emulated time passed from its EXEC to its
 * exit, counted in PIT input clocks (1,193,182 a second) and, as a cross-check, in processor
 * cycles (RDTSC). Mode sets (video BIOS function 00h and VBE 4F02h) are timed apart and
 * reported as excluded, since DOSBox charges them erratically.
 *
 *     TIMER [/K] PROGRAM [ARGUMENTS]
 *
 * prints "elapsed N excluded N cycles N excluded-cycles N before N between N status N" and
 * exits with the program's status. "before" is the time up to the first mode set, "between" the
 * time from the end of the first mode set to the start of the last (for a picture: the palette,
 * the line rule and the drawing, up to the return to text mode). /K waits for a key before the program's return to text mode (mode 03h),
 * inside the excluded time, so that its screen can be looked at.
 *
 * Time is read Zen-timer style: PIT channel 0 runs in mode 2 (a plain count down from 65536)
 * for the measurement and is latched; the BIOS tick count gives the wraps, and a timer
 * interrupt that is pending but not yet counted is added when the latched count has already
 * restarted. */
        .code16
        .arch   i686

PIT_COUNTER_0   = 0x40
PIT_COMMAND     = 0x43
PIT_LATCH_0     = 0x00                  /* counter 0, latch */
PIT_MODE_2      = 0x34                  /* counter 0, low then high byte, mode 2, binary */
PIT_MODE_3      = 0x36                  /* the same in mode 3, as the BIOS sets it */
PIC_COMMAND     = 0x20
PIC_READ_IRR    = 0x0A                  /* OCW3: the next read gives the request register */
PIC_IRQ0        = 0x01
BIOS_DATA       = 0x0040
BIOS_TICKS      = 0x006C

PSP_TAIL        = 0x81
PSP_FCB1        = 0x5C
PSP_FCB2        = 0x6C
CR              = 0x0D

        .text
        .globl  _start
_start:
        mov     $stack_top, %sp
        cld
        mov     $0x4A, %ah              /* DOS: keep only this program's memory */
        mov     $program_paragraphs, %bx
        int     $0x21

        mov     $PSP_TAIL, %si
        call    skip_blanks
        cmpb    $'/', (%si)
        jne     1f
        mov     1(%si), %al
        or      $0x20, %al
        cmp     $'k', %al
        jne     usage
        movb    $1, wait_for_key
        add     $2, %si
        call    skip_blanks
1:      mov     $program_name, %di
2:      lodsb
        cmp     $' ', %al               /* a blank, a tab or the closing CR ends the name */
        jbe     3f
        stosb
        jmp     2b
3:      dec     %si
        movb    $0, (%di)
        cmp     $program_name, %di
        je      usage

        mov     $child_tail + 1, %di    /* the program's tail: from the blank after its name */
        xor     %cx, %cx
4:      lodsb
        stosb
        cmp     $CR, %al
        je      5f
        inc     %cx
        jmp     4b
5:      mov     %cl, child_tail

        mov     %cs, %ax
        mov     %ax, exec_tail + 2
        mov     %ax, exec_fcb1 + 2
        mov     %ax, exec_fcb2 + 2

        mov     $0x3510, %ax            /* DOS: get the video BIOS vector */
        int     $0x21
        mov     %bx, old_int10
        mov     %es, old_int10 + 2
        push    %ds
        pop     %es
        mov     $0x2510, %ax            /* DOS: set it to the hook */
        mov     $int10_hook, %dx
        int     $0x21

        cli
        mov     $PIT_MODE_2, %al
        out     %al, $PIT_COMMAND
        xor     %al, %al
        out     %al, $PIT_COUNTER_0     /* count 65536: low byte */
        out     %al, $PIT_COUNTER_0     /* high byte */
        sti

        call    read_time
        mov     %eax, start_time
        rdtsc
        mov     %eax, start_cycles
        mov     %sp, saved_sp
        mov     $0x4B00, %ax            /* DOS: load and execute */
        mov     $program_name, %dx
        mov     $exec_block, %bx
        int     $0x21
        rdtsc                           /* flags stay as EXEC left them */
        mov     %eax, %cs:end_cycles
        setc    %cs:exec_failed
        cli                             /* DOS 2 lost SS:SP across EXEC */
        mov     %cs, %ax
        mov     %ax, %ss
        mov     %cs:saved_sp, %sp
        sti
        mov     %ax, %ds
        mov     %ax, %es
        call    read_time
        sub     start_time, %eax
        mov     %eax, elapsed
        mov     end_cycles, %eax
        sub     start_cycles, %eax
        mov     %eax, elapsed_cycles

        cli
        mov     $PIT_MODE_3, %al
        out     %al, $PIT_COMMAND
        xor     %al, %al
        out     %al, $PIT_COUNTER_0
        out     %al, $PIT_COUNTER_0
        sti
        push    %ds
        mov     $0x2510, %ax            /* DOS: give the video BIOS vector back */
        lds     old_int10, %dx
        int     $0x21
        pop     %ds

        cmpb    $0, exec_failed
        jne     cannot_run
        mov     $0x4D, %ah              /* DOS: the program's return code */
        int     $0x21
        mov     %al, status

        mov     $elapsed_text, %dx
        mov     elapsed, %eax
        call    print_field
        mov     $excluded_text, %dx
        mov     excluded, %eax
        call    print_field
        mov     $cycles_text, %dx
        mov     elapsed_cycles, %eax
        call    print_field
        mov     $excluded_cycles_text, %dx
        mov     excluded_cycles, %eax
        call    print_field
        mov     $before_text, %dx
        mov     first_mode_set_start, %eax
        cmpw    $0, mode_sets
        je      1f
        sub     start_time, %eax
1:      call    print_field
        mov     $between_text, %dx
        xor     %eax, %eax
        cmpw    $2, mode_sets
        jb      1f
        mov     last_mode_set_start, %eax
        sub     first_mode_set_end, %eax
1:      call    print_field
        mov     $status_text, %dx
        movzbl  status, %eax
        call    print_field
        mov     $line_end, %dx
        call    print_text
        mov     status, %al
        mov     $0x4C, %ah
        int     $0x21

usage:
        mov     $usage_text, %dx
        jmp     1f
cannot_run:
        mov     $cannot_run_text, %dx
1:      call    print_text
        mov     $0x4CFF, %ax
        int     $0x21

skip_blanks:
        cmpb    $' ', (%si)
        jne     1f
        inc     %si
        jmp     skip_blanks
1:      ret

/* EAX: the low word of the BIOS tick count above the PIT clocks since the last wrap. The
 * difference of two readings is the time between them (for up to an hour). */
read_time:
        push    %bx
        push    %dx
        push    %es
        pushf
        cli
        mov     $PIT_LATCH_0, %al
        out     %al, $PIT_COMMAND
        in      $PIT_COUNTER_0, %al     /* low byte */
        mov     %al, %bl
        in      $PIT_COUNTER_0, %al     /* high byte */
        mov     %al, %bh
        neg     %bx                     /* clocks since the count last restarted */
        mov     $BIOS_DATA, %ax
        mov     %ax, %es
        mov     %es:BIOS_TICKS, %dx
        mov     $PIC_READ_IRR, %al
        out     %al, $PIC_COMMAND
        in      $PIC_COMMAND, %al
        test    $PIC_IRQ0, %al
        jz      1f
        cmp     $0x8000, %bx            /* latched before the restart that is pending */
        jae     1f
        inc     %dx
1:      popf
        mov     %dx, %ax
        shl     $16, %eax
        mov     %bx, %ax
        pop     %es
        pop     %dx
        pop     %bx
        ret

/* Video BIOS calls pass through; mode sets are timed apart. */
int10_hook:
        cmp     $0x00, %ah
        je      1f
        cmp     $0x4F02, %ax
        je      1f
        ljmp    *%cs:old_int10
1:      pushal
        call    read_time
        mov     %eax, %cs:mode_set_start
        mov     %eax, %cs:last_mode_set_start
        cmpw    $0, %cs:mode_sets
        jne     3f
        mov     %eax, %cs:first_mode_set_start
3:      rdtsc
        mov     %eax, %cs:mode_set_start_cycles
        popal
        cmp     $0x0003, %ax
        jne     2f
        cmpb    $0, %cs:wait_for_key
        je      2f
        push    %ax
        sti
        xor     %ah, %ah                /* keyboard BIOS: wait for a key */
        int     $0x16
        cli
        pop     %ax
2:      pushf
        lcall   *%cs:old_int10
        pushal
        rdtsc
        sub     %cs:mode_set_start_cycles, %eax
        add     %eax, %cs:excluded_cycles
        call    read_time
        cmpw    $0, %cs:mode_sets
        jne     4f
        mov     %eax, %cs:first_mode_set_end
4:      incw    %cs:mode_sets
        sub     %cs:mode_set_start, %eax
        add     %eax, %cs:excluded
        popal
        iret

/* Prints the text at DX, then EAX in decimal. */
print_field:
        push    %eax
        call    print_text
        pop     %eax
        mov     $number_end, %di
        mov     $10, %ecx
1:      xor     %edx, %edx
        div     %ecx
        add     $'0', %dl
        dec     %di
        mov     %dl, (%di)
        test    %eax, %eax
        jnz     1b
        mov     %di, %dx
print_text:
        mov     $0x09, %ah              /* DOS: write text up to '$' */
        int     $0x21
        ret

        .data
elapsed_text:           .ascii  "elapsed $"
excluded_text:          .ascii  " excluded $"
cycles_text:            .ascii  " cycles $"
excluded_cycles_text:   .ascii  " excluded-cycles $"
before_text:            .ascii  " before $"
between_text:           .ascii  " between $"
status_text:            .ascii  " status $"
line_end:               .ascii  "\r\n$"
usage_text:             .ascii  "usage: TIMER [/K] PROGRAM [ARGUMENTS]\r\n$"
cannot_run_text:        .ascii  "TIMER: cannot run the program\r\n$"
number_text:            .fill   10, 1, 0
number_end:             .ascii  "$"

        .balign 4
start_time:             .long   0
start_cycles:           .long   0
end_cycles:             .long   0
elapsed:                .long   0
elapsed_cycles:         .long   0
excluded:               .long   0
excluded_cycles:        .long   0
mode_set_start:         .long   0
mode_set_start_cycles:  .long   0
first_mode_set_start:   .long   0
first_mode_set_end:     .long   0
last_mode_set_start:    .long   0
mode_sets:              .word   0
old_int10:              .word   0, 0
saved_sp:               .word   0
wait_for_key:           .byte   0
exec_failed:            .byte   0
status:                 .byte   0

        .balign 2
exec_block:             .word   0               /* environment: this program's */
exec_tail:              .word   child_tail, 0
exec_fcb1:              .word   PSP_FCB1, 0
exec_fcb2:              .word   PSP_FCB2, 0
child_tail:             .fill   128, 1, 0
program_name:           .fill   128, 1, 0
