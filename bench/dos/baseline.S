/* The drawing baseline: the least work that puts a picture's bytes on the screen the viewer
 * would show them on. It stands in for the viewer in the same picture file, so that DOS loads
 * the same header, palette and rows. It sets the mode, loads the DAC, copies each row with
 * `rep movsl` (or decodes a run-length coded row with a tight loop), switches banks where a
 * line crosses 64 KB, returns to text mode and exits.
 *
 * Built once per display: BASELINE_TSENG (mode 2Eh, banks through port 0x3CD), BASELINE_VESA
 * (mode 101h, the window function of VBE 4F05h) or BASELINE_VGA (mode 13h for one byte per
 * pixel, 12h for bit planes, drawn plane by plane). It draws only pictures whose rows are
 * exactly one screen line long (a multiple of 4 bytes) and no taller than the screen, raw or
 * run-length coded, planar ones raw; for others it says so and exits with status 255. */
        .code16
#undef i386
        .arch   i386

HEADER_BYTES_PER_ROW    = 0x0F          /* image offsets of the picture header's fields */
HEADER_WIDTH            = 0x0B
HEADER_HEIGHT           = 0x0D
HEADER_BITS_PER_PIXEL   = 0x11
HEADER_COMPRESSION      = 0x13
COMPRESSION_RLE         = 2
RUN_FLAG                = 0xC0
RUN_COUNT_MASK          = 0x3F

VIDEO_SEGMENT           = 0xA000
DAC_WRITE_INDEX         = 0x3C8
DAC_DATA                = 0x3C9
SEQUENCER_INDEX         = 0x3C4
SEQ_MAP_MASK            = 0x02
ATTRIBUTE_INDEX         = 0x3C0
ATTRIBUTE_ENABLE_VIDEO  = 0x20
INPUT_STATUS_COLOUR     = 0x3DA
TSENG_SEGMENT_SELECT    = 0x3CD
VBE_MODE_WIN_FUNC       = 0x0C          /* mode information: window function, offset:segment */
VBE_MODE_GRANULARITY    = 0x04          /* mode information: window granularity in KB */
MAX_LINE_BYTES          = 640

/* Moves the source offset's upper part into DS once it passes half the segment. */
.macro  normalise_source
        cmp     $0x8000, %si
        jb      99f
        mov     %si, %ax
        shr     $4, %ax
        mov     %ds, %bx
        add     %ax, %bx
        mov     %bx, %ds
        and     $0x0F, %si
99:
.endm

        .text
        .globl  stub_start
stub_start:
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %ax, %es
        cli
        mov     %ax, %ss
        mov     $stack_top, %sp
        sti
        cld

        call    choose_mode
        mov     HEADER_HEIGHT, %ax
        cmp     lines, %ax
        ja      unsupported
        mov     %ax, rows
        cmpw    $0, planar
        jne     1f
        mov     HEADER_BYTES_PER_ROW, %ax
        jmp     2f
1:      cmpw    $COMPRESSION_RLE, HEADER_COMPRESSION
        je      unsupported
        mov     HEADER_WIDTH, %ax
        add     $7, %ax
        shr     $3, %ax
2:      cmp     line_bytes, %ax
        jne     unsupported
        test    $3, %ax
        jnz     unsupported
        shr     $2, %ax
        mov     %ax, row_dwords

        mov     mode, %ax
        mov     $0x101, %bx
        int     $0x10                   /* video BIOS: set mode (or VBE 4F02h: set mode 101h) */
        call    start_banks
        call    load_palette

        mov     $rows_offset, %si
        xor     %di, %di
        mov     $VIDEO_SEGMENT, %ax
        mov     %ax, %es
        cmpw    $0, planar
        jne     draw_planes
        cmpw    $COMPRESSION_RLE, HEADER_COMPRESSION
        je      draw_run_rows

/* One byte per pixel, raw. */
        mov     rows, %bp
1:      mov     %di, %ax
        add     %cs:line_bytes, %ax
        jc      2f                      /* the line reaches the window's end */
        mov     %cs:row_dwords, %cx
        rep movsl
        jmp     3f
2:      call    copy_crossing_line
3:      normalise_source
        dec     %bp
        jnz     1b
        jmp     finish

/* One byte per pixel, run-length coded. A line that crosses into the next bank is decoded into
 * a buffer first and copied like a raw one. */
draw_run_rows:
        mov     rows, %bp
1:      mov     %di, %ax
        add     %cs:line_bytes, %ax
        jc      2f
        mov     %cs:line_bytes, %dx
        call    decode_unit
        jmp     3f
2:      push    %es
        push    %di
        push    %cs
        pop     %es
        mov     $line_buffer, %di
        mov     %cs:line_bytes, %dx
        call    decode_unit
        pop     %di
        pop     %es
        push    %ds
        push    %si
        push    %cs
        pop     %ds
        mov     $line_buffer, %si
        call    copy_crossing_line
        pop     %si
        pop     %ds
3:      normalise_source
        dec     %bp
        jnz     1b
        jmp     finish

/* Bit planes, raw: each plane of every row in turn, under its own map mask. */
draw_planes:
        mov     HEADER_BITS_PER_PIXEL, %cx
        mov     $0x01, %ah              /* map mask of plane 0 */
        xor     %bx, %bx                /* the plane's offset in a row */
1:      push    %cx
        push    %ax
        push    %bx
        mov     $SEQ_MAP_MASK, %al
        mov     $SEQUENCER_INDEX, %dx
        out     %ax, %dx                /* map mask: index and value in one write */
        mov     %cs, %ax
        mov     %ax, %ds
        mov     $rows_offset, %si
        add     %bx, %si
        xor     %di, %di
        mov     line_bytes, %dx         /* skip the other planes of the row */
        imul    HEADER_BITS_PER_PIXEL, %dx
        sub     line_bytes, %dx
        mov     rows, %bp
2:      mov     %cs:row_dwords, %cx
        rep movsl
        add     %dx, %si
        normalise_source
        dec     %bp
        jnz     2b
        pop     %bx
        pop     %ax
        pop     %cx
        add     %cs:line_bytes, %bx
        shl     $1, %ah
        loop    1b
        mov     $0x0F02, %ax            /* map mask: all planes, as the viewer leaves it */
        mov     $SEQUENCER_INDEX, %dx
        out     %ax, %dx

finish:
        mov     $0x0003, %ax            /* video BIOS: text mode */
        int     $0x10
        mov     $0x4C00, %ax
        int     $0x21

unsupported:
        mov     $unsupported_text, %dx
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4CFF, %ax
        int     $0x21

/* Decodes DX bytes of a run-length coded unit from DS:SI to ES:DI. */
decode_unit:
1:      lodsb
        cmp     $RUN_FLAG, %al
        jae     2f
        stosb
        dec     %dx
        jnz     1b
        ret
2:      and     $RUN_COUNT_MASK, %al
        movzbw  %al, %cx
        lodsb
        sub     %cx, %dx
        rep stosb                       /* keeps the flags of the subtraction */
        jg      1b
        ret

/* Copies a line from DS:SI to ES:DI that runs to or past the window's end: the part up to it,
 * then the next bank, then the rest. */
copy_crossing_line:
        mov     %di, %cx
        neg     %cx                     /* bytes up to the window's end */
        mov     %cs:line_bytes, %bx
        sub     %cx, %bx
        call    copy_bytes
        call    next_bank
        mov     %bx, %cx
copy_bytes:                             /* CX bytes */
        mov     %cx, %ax
        shr     $2, %cx
        rep movsl
        mov     %ax, %cx
        and     $3, %cx
        rep movsb
        ret

/* ---- The display ---------------------------------------------------------------------- */

#if defined(BASELINE_VGA)
choose_mode:
        cmpw    $4, HEADER_BITS_PER_PIXEL
        jg      1f
        movw    $0x12, mode
        movw    $480, lines
        movw    $80, line_bytes
        movw    $1, planar
        ret
1:      movw    $0x13, mode
        movw    $200, lines
        movw    $320, line_bytes
        ret

start_banks:
next_bank:
        ret

/* Modes 12h and 13h: the DAC entries the picture uses; in mode 12h also palette register n
 * set to n, so that pixel value n shows DAC entry n. */
load_palette:
        mov     $768, %cx
        cmpw    $0, planar
        je      1f
        mov     $INPUT_STATUS_COLOUR, %dx
        in      %dx, %al                /* the attribute controller's flip-flop to index */
        mov     $ATTRIBUTE_INDEX, %dx
        xor     %al, %al
2:      out     %al, %dx                /* palette register n */
        out     %al, %dx                /* := n */
        inc     %al
        cmp     $16, %al
        jb      2b
        mov     $ATTRIBUTE_ENABLE_VIDEO, %al
        out     %al, %dx
        mov     $48, %cx
1:      jmp     program_dac

#elif defined(BASELINE_TSENG)
choose_mode:
        movw    $0x2E, mode
        movw    $480, lines
        movw    $640, line_bytes
        ret

start_banks:
        movb    $0, %al
        jmp     1f
next_bank:
        incb    %cs:bank
        mov     %cs:bank, %al
1:      push    %dx
        mov     %al, %ah
        shl     $4, %al
        or      %ah, %al                /* the bank for reading and for writing */
        mov     $TSENG_SEGMENT_SELECT, %dx
        out     %al, %dx
        pop     %dx
        ret

load_palette:
        mov     $768, %cx
        jmp     program_dac

#elif defined(BASELINE_VESA)
choose_mode:
        movw    $0x4F02, mode
        movw    $480, lines
        movw    $640, line_bytes
        ret

start_banks:
        mov     $0x4F01, %ax            /* VBE: mode information of 101h */
        mov     $0x101, %cx
        mov     $mode_info, %di
        int     $0x10
        mov     $64, %ax
        xor     %dx, %dx
        divw    mode_info + VBE_MODE_GRANULARITY
        mov     %ax, window_steps       /* window positions per 64 KB bank */
        xor     %ax, %ax
        jmp     1f
next_bank:
        incb    %cs:bank
        movzbw  %cs:bank, %ax
1:      pushal
        mulw    %cs:window_steps
        mov     %ax, %dx                /* window position */
        xor     %bx, %bx                /* set the position of window A */
        cmpw    $0, %cs:mode_info + VBE_MODE_WIN_FUNC + 2
        je      2f
        lcall   *%cs:mode_info + VBE_MODE_WIN_FUNC
        popal
        ret
2:      mov     $0x4F05, %ax
        int     $0x10
        popal
        ret

load_palette:
        mov     $768, %cx
        jmp     program_dac

        .bss
mode_info:      .fill   256, 1, 0
window_steps:   .word   0
        .text
#else
#error "BASELINE_VGA, BASELINE_TSENG or BASELINE_VESA"
#endif

/* CX palette bytes from entry 0 on, each reduced to the DAC's 6 bits. */
program_dac:
        mov     $DAC_WRITE_INDEX, %dx
        xor     %al, %al
        out     %al, %dx
        inc     %dx                     /* DAC_DATA */
        mov     $picture_palette, %si
1:      lodsb
        shr     $2, %al
        out     %al, %dx
        loop    1b
        ret

        .data
unsupported_text:
        .ascii  "The baseline does not draw this picture.\r\n$"

        .bss
mode:           .word   0
lines:          .word   0
line_bytes:     .word   0
planar:         .word   0
rows:           .word   0
row_dwords:     .word   0
bank:           .byte   0
line_buffer:    .fill   MAX_LINE_BYTES, 1, 0
