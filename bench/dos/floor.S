/* The drawing floors: stubs that stand in for the viewer in the same picture file, so that DOS
 * loads the same header, palette and rows, and put the same screen up with as little work as
 * they are allowed. Each sets the mode, loads the palette, draws the rows, returns to text mode
 * and exits. Two kinds, chosen at build time:
 *
 * FLOOR_LEAST, the least work that leaves the same screen: the DAC index written once for all
 * 256 entries; raw rows of one byte per pixel copied in blocks as large as the window and the
 * source segment allow, since the screen lines lie back to back; bit planes drawn plane by
 * plane, one map mask write (index and value in one word) per plane; run-length coded rows
 * through a tight decoder.
 *
 * FLOOR_ORDER, the least work that keeps the viewer's port sequences: the DAC load after the
 * retrace wait and the PEL mask, the index written before every entry; the 16-colour palette
 * through the BIOS, one call per register; bit planes row by row, the map mask (two byte
 * writes) before every plane row and all planes after each row; the super VGA bank sequences
 * in full, unlocking included. Rows are copied and decoded as FLOOR_LEAST does.
 *
 * Built once per display: DISPLAY_TSENG (mode 2Eh, banks through port 3CDh), DISPLAY_VESA
 * (mode 101h, the window function of VBE 4F05h) or DISPLAY_VGA (mode 13h for one byte per
 * pixel, 12h for bit planes). They draw only pictures whose rows are exactly one screen line
 * long (a multiple of 4 bytes) and no taller than the screen, raw or run-length coded, planar
 * ones raw; for others they say so and exit with status 255. */
        .code16
#undef i386
        .arch   i386

#if !defined(FLOOR_LEAST) && !defined(FLOOR_ORDER)
#error "FLOOR_LEAST or FLOOR_ORDER"
#endif

HEADER_BYTES_PER_ROW    = 0x0F          /* image offsets of the picture header's fields */
HEADER_WIDTH            = 0x0B
HEADER_HEIGHT           = 0x0D
HEADER_BITS_PER_PIXEL   = 0x11
HEADER_COMPRESSION      = 0x13
COMPRESSION_RLE         = 2
RUN_FLAG                = 0xC0
RUN_COUNT_MASK          = 0x3F

VIDEO_SEGMENT           = 0xA000
PEL_MASK                = 0x3C6
DAC_WRITE_INDEX         = 0x3C8
DAC_DATA                = 0x3C9
MISC_OUTPUT_READ        = 0x3CC
INPUT_STATUS_MONO       = 0x3BA
INPUT_STATUS_COLOUR     = 0x3DA
VERTICAL_RETRACE        = 0x08
SEQUENCER_INDEX         = 0x3C4
SEQUENCER_DATA          = 0x3C5
SEQ_MAP_MASK            = 0x02
ALL_PLANES              = 0x0F
ATTRIBUTE_INDEX         = 0x3C0
ATTRIBUTE_ENABLE_VIDEO  = 0x20
HERCULES_CONFIG         = 0x3BF
MODE_CONTROL_COLOUR     = 0x3D8
TSENG_SEGMENT_SELECT    = 0x3CD
VBE_MODE_WIN_FUNC       = 0x0C          /* mode information: window function, offset:segment */
VBE_MODE_GRANULARITY    = 0x04          /* mode information: window granularity in KB */
MAX_LINE_BYTES          = 640
BLOCK_BYTES             = 0x8000        /* the most one block copy takes: the source offset,
                                           below 16 before it, stays inside its segment */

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

/* One byte per pixel, raw: the lines lie back to back, so the rows are one stream of bytes,
 * copied in blocks that end at the window's end (the next bank follows) or at BLOCK_BYTES. */
        movzwl  rows, %ebp
        movzwl  line_bytes, %eax
        imul    %eax, %ebp              /* bytes still to copy, a multiple of 4 */
        jz      finish
1:      mov     %di, %cx
        neg     %cx                     /* bytes up to the window's end; 0: the whole window */
        jz      2f
        cmp     $BLOCK_BYTES, %cx
        jbe     3f
2:      mov     $BLOCK_BYTES, %cx
3:      movzwl  %cx, %ecx
        cmp     %ebp, %ecx
        jbe     4f
        mov     %ebp, %ecx
4:      sub     %ecx, %ebp
        shr     $2, %cx
        rep movsl
        test    %di, %di
        jnz     5f
        call    next_bank               /* the block ended at the window's end */
5:      normalise_source
        test    %ebp, %ebp
        jnz     1b
        jmp     finish

/* One byte per pixel, run-length coded. A line that crosses into the next bank is decoded into
 * a buffer first and copied in two parts around the bank change. */
draw_run_rows:
        mov     rows, %bp
        xor     %cx, %cx
1:      mov     %cs:line_bytes, %dx
        mov     %di, %ax
        add     %dx, %ax
        jc      2f
        call    decode_unit
        jmp     3f
2:      push    %es
        push    %di
        push    %cs
        pop     %es
        mov     $line_buffer, %di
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

#if defined(FLOOR_LEAST)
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
        mov     $(ALL_PLANES << 8 | SEQ_MAP_MASK), %ax  /* all planes, as the viewer leaves it */
        mov     $SEQUENCER_INDEX, %dx
        out     %ax, %dx
        jmp     finish
#else
/* Bit planes, raw, row by row: before each plane row the map mask of its plane, after each
 * row all planes, each as an index write and a data write. */
draw_planes:
        mov     HEADER_BITS_PER_PIXEL, %cl
        mov     $1, %al
        shl     %cl, %al
        mov     %al, plane_end          /* the mask past the last plane */
        mov     rows, %bp
        mov     $SEQUENCER_INDEX, %dx
1:      mov     $0x01, %ah
2:      mov     $SEQ_MAP_MASK, %al
        out     %al, %dx
        inc     %dx
        mov     %ah, %al
        out     %al, %dx
        dec     %dx
        push    %di
        mov     %cs:row_dwords, %cx
        rep movsl
        pop     %di
        shl     $1, %ah
        cmp     %cs:plane_end, %ah
        jne     2b
        mov     $SEQ_MAP_MASK, %al
        out     %al, %dx
        inc     %dx
        mov     $ALL_PLANES, %al
        out     %al, %dx
        dec     %dx
        add     %cs:line_bytes, %di
        normalise_source
        mov     $SEQUENCER_INDEX, %dx
        dec     %bp
        jnz     1b
        jmp     finish
#endif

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
        mov     %al, %cl                /* CH is 0: rep movsl and the runs before leave it so */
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

#if defined(DISPLAY_VGA)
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

load_palette:
        cmpw    $0, planar
        je      program_dac
#if defined(FLOOR_LEAST)
/* Mode 12h: DAC entries 0 to 15 and palette register n set to n, so that pixel value n shows
 * DAC entry n, straight through the ports. */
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
        mov     $16, %cx
        jmp     program_entries
#else
/* Mode 12h: the same through the BIOS, one call per register: DAC registers 0 to 15 first,
 * then palette registers 0 to 15. */
        mov     $picture_palette, %si
        xor     %bx, %bx
1:      lodsb
        shr     $2, %al
        mov     %al, %dh                /* red */
        lodsb
        shr     $2, %al
        mov     %al, %ch                /* green */
        lodsb
        shr     $2, %al
        mov     %al, %cl                /* blue */
        mov     $0x1010, %ax            /* video BIOS: set one DAC register */
        push    %bx
        int     $0x10
        pop     %bx
        inc     %bx
        cmp     $16, %bx
        jb      1b
        xor     %bx, %bx
2:      mov     %bl, %bh
        mov     $0x1000, %ax            /* video BIOS: set one palette register */
        push    %bx
        int     $0x10
        pop     %bx
        inc     %bl
        cmp     $16, %bl
        jb      2b
        ret
#endif

#elif defined(DISPLAY_TSENG)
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
        push    %ax
#if defined(FLOOR_ORDER)
        mov     $HERCULES_CONFIG, %dx   /* the two writes that unlock the extended registers */
        mov     $0x03, %al
        out     %al, %dx
        mov     $MODE_CONTROL_COLOUR, %dx
        mov     $0xA0, %al
        out     %al, %dx
#endif
        pop     %ax
        mov     %al, %ah
        shl     $4, %al
        or      %ah, %al                /* the bank for reading and for writing */
        mov     $TSENG_SEGMENT_SELECT, %dx
        out     %al, %dx
        pop     %dx
        ret

load_palette:
        jmp     program_dac

#elif defined(DISPLAY_VESA)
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
        jmp     program_dac

        .bss
mode_info:      .fill   256, 1, 0
window_steps:   .word   0
        .text
#else
#error "DISPLAY_VGA, DISPLAY_TSENG or DISPLAY_VESA"
#endif

/* All 256 DAC entries from the picture palette, each component reduced to the DAC's 6 bits. */
program_dac:
        mov     $256, %cx
#if defined(FLOOR_LEAST)
/* CX entries from entry 0 on, the index written once. */
program_entries:
        imul    $3, %cx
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
#else
/* As the viewer's sequence: a vertical retrace in progress runs to its end, then the PEL
 * mask, then for each entry its index and its three components. */
        cli
        mov     $MISC_OUTPUT_READ, %dx
        in      %dx, %al
        mov     $INPUT_STATUS_COLOUR, %dx
        test    $1, %al
        jnz     1f
        mov     $INPUT_STATUS_MONO, %dx
1:      in      %dx, %al
        test    $VERTICAL_RETRACE, %al
        jnz     1b
        sti
        mov     $PEL_MASK, %dx
        mov     $0xFF, %al
        out     %al, %dx
        mov     $picture_palette, %si
        xor     %bl, %bl
2:      mov     $DAC_WRITE_INDEX, %dx
        mov     %bl, %al
        out     %al, %dx
        inc     %dx                     /* DAC_DATA */
        lodsb
        shr     $2, %al
        out     %al, %dx
        lodsb
        shr     $2, %al
        out     %al, %dx
        lodsb
        shr     $2, %al
        out     %al, %dx
        inc     %bl
        loop    2b
        ret
#endif

        .data
unsupported_text:
        .ascii  "The floor does not draw this picture.\r\n$"

        .bss
mode:           .word   0
lines:          .word   0
line_bytes:     .word   0
planar:         .word   0
rows:           .word   0
row_dwords:     .word   0
bank:           .byte   0
plane_end:      .byte   0
line_buffer:    .fill   MAX_LINE_BYTES, 1, 0
