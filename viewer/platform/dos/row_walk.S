/* The row walk of the display loop (draw/display_loop.hpp): every row of the picture's plan,
 * from the walk's source position and line on, in one loop.
 *
 *     extern "C" void WalkRows(RowWalk& walk)     EAX: the walk, in the viewer's segment
 *
 * BP holds the walk throughout, so its fields are read through SS, the viewer's segment,
 * whatever DS and ES hold: DS:SI is the source, ES:DI the line in video memory. Between rows
 * DS and ES are the viewer's again, for the calls into C++ (SetBank, NextBank), which may change
 * EAX, ECX and EDX and keep the other registers. The direction flag is clear, as everywhere in
 * the viewer. */
        .code16
#undef i386
        .arch   i386

SOURCE_OFFSET   = 0                     /* the walk's fields */
SOURCE_SEGMENT  = 2
ROWS            = 4
STORE           = 6
LENGTH          = 8
ROW_LENGTH      = 10
STRIDE          = 12
GROUP_MASK      = 14
GROUP_STEP      = 16
LINE_START      = 20
LINE_OFFSET     = 20
LINE_BANK       = 22
THRESHOLD       = 24
VIDEO_SEGMENT   = 26
ADVANCE         = 28
ROW             = 30
BEYOND          = 32
PLAN            = 34
PLANES          = 35
CROSSING        = 36
WIDE            = 37
IN_BLOCKS       = 38
PLANAR          = 39
END_MASK        = 40
STEP            = 42
STORE_DWORDS    = 44
STORE_TAIL      = 46
SKIP            = 48

PLAN_PLANAR_BLOCKS = 1                  /* draw/display_loop.hpp */
PLAN_BANKED     = 2
PLAN_RUN_LENGTH = 3

SOURCE_END      = 0xA000                /* rows are never read from the video memory on */
INTERLEAVE_BANK = 0x2000
SEQUENCER_INDEX = 0x3C4
SEQ_MAP_MASK    = 0x02
ALL_PLANES      = 0x0F
FIRST_RUN_HEADER = 0xC1                 /* contract/run_length.hpp */
RUN_COUNT_MASK  = 0x3F

        .section .text.WalkRows, "ax"
        .globl  WalkRows
WalkRows:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        mov     %ax, %bp                /* BP: the walk, for every field below */

next_row:
        cmpw    $0, ROWS(%bp)           /* no rows left: the picture is drawn */
        je      done
        cmpw    $SOURCE_END, SOURCE_SEGMENT(%bp) /* the source ran into video memory: stop */
        jae     done
        movw    $1, STEP(%bp)           /* one row, unless a block copy takes more */
        cmpb    $0, WIDE(%bp)           /* a screen within one bank selects none */
        je      1f
        movzbw  LINE_BANK(%bp), %ax     /* the line's bank, selected unless it is already */
        calll   _Z7SetBankt
1:      xor     %dl, %dl                /* DL: 1 on a line that may cross the window's end */
        cmpb    $0, CROSSING(%bp)       /* some line crosses the window's end... */
        je      2f
        mov     LINE_OFFSET(%bp), %ax
        cmp     THRESHOLD(%bp), %ax     /* ...and this one starts where it may */
        jb      2f
        inc     %dl
2:      mov     LINE_OFFSET(%bp), %di   /* ES:DI: the line's start */
        mov     VIDEO_SEGMENT(%bp), %es
        lds     SOURCE_OFFSET(%bp), %si /* DS:SI: the row's source */
        mov     PLAN(%bp), %al          /* by the row plan: */
        cmp     $PLAN_RUN_LENGTH, %al   /* coded rows are decoded */
        je      run_length
        cmp     $PLAN_BANKED, %al       /* raw banked rows on a crossing line are split */
        jne     3f
        test    %dl, %dl
        jnz     banked_crossing
3:      cmpb    $0, IN_BLOCKS(%bp)      /* raw rows: several in one copy where they can be */
        je      4f
        call    rows_of_one_copy
4:      cmpb    $PLAN_PLANAR_BLOCKS, PLAN(%bp) /* bit planes: one copy per plane */
        je      planar_blocks

/* Raw rows of one unit: STEP rows in one block copy. */
        mov     STEP(%bp), %ax
        mulw    STORE(%bp)              /* STEP rows of STORE bytes, in one copy */
        mov     %ax, %cx
        call    copy
        jmp     moved

/* A raw row on a line that crosses the window's end: the bytes up to it, the next bank, the
 * rest; a line whose stored bytes end before the window's end is one copy. */
banked_crossing:
        mov     STORE(%bp), %bx         /* BX: the row's bytes to store */
        mov     %di, %cx
        neg     %cx                     /* the bytes up to the window's end */
        jz      5f                      /* at offset 0 the whole window lies ahead */
        cmp     %cx, %bx                /* the row ends before the window does: */
        jb      5f                      /* one copy */
        sub     %cx, %bx                /* BX: the bytes after the window's end */
        call    copy
        call    next_bank               /* the rest from offset 0 of the next bank */
        mov     %bx, %cx
        call    copy
        jmp     moved
5:      mov     %bx, %cx
        call    copy
        jmp     moved

/* Raw rows of bit planes, STEP of them: before each plane row the map mask of its plane,
 * after each row all planes. Each plane row goes to the line's start, which BX holds; BEYOND
 * counts the rows. */
planar_blocks:
        mov     STEP(%bp), %ax
        mov     %ax, BEYOND(%bp)
        mov     %di, %bx                /* BX: the line's start, for each plane row */
        mov     $SEQUENCER_INDEX, %dx
6:      mov     $0x01, %ah              /* AH: plane 0's map mask bit */
        jmp     8f
7:      mov     $SEQ_MAP_MASK, %al      /* map mask := this plane only */
        out     %al, %dx
        inc     %dx
        mov     %ah, %al
        out     %al, %dx
        dec     %dx
        mov     %bx, %di                /* each plane row at the line's start */
        mov     STORE_DWORDS(%bp), %cx  /* the plane row's stored bytes */
        rep movsl
        mov     STORE_TAIL(%bp), %cx
        rep movsb
        add     SKIP(%bp), %si          /* past the unit's bytes beyond the line */
        shl     $1, %ah                 /* the next plane */
8:      cmp     END_MASK(%bp), %ah      /* past the last plane? */
        jne     7b
        call    all_planes
        add     STRIDE(%bp), %bx        /* the next line */
        decw    BEYOND(%bp)
        jnz     6b
        jmp     moved

/* A run-length coded row: one unit, or one per plane under its map mask and all planes after.
 * The row's source bytes are what the decoder read. */
run_length:
        push    %si                     /* the row's start, for its source length */
        cmpb    $0, PLANAR(%bp)         /* planar rows: a unit per plane */
        jne     9f
        call    decode_unit
        jmp     11f
9:      mov     $0x01, %al              /* AL: plane 0's map mask bit */
        jmp     10f
12:     push    %ax                     /* keep the plane's bit across the decode */
        mov     $SEQUENCER_INDEX, %dx
        mov     %al, %ah                /* map mask := this plane only */
        mov     $SEQ_MAP_MASK, %al
        out     %al, %dx
        inc     %dx
        mov     %ah, %al
        out     %al, %dx
        mov     LINE_OFFSET(%bp), %di   /* each plane's unit at the line's start */
        xor     %dl, %dl                /* planar lines never cross */
        call    decode_unit
        pop     %ax
        shl     $1, %al
10:     cmp     END_MASK(%bp), %al
        jne     12b
        mov     $SEQUENCER_INDEX, %dx
        call    all_planes
11:     pop     %ax                     /* ADVANCE := the source bytes the row took */
        neg     %ax
        add     %si, %ax
        mov     %ax, ADVANCE(%bp)

/* On to the next row: the source where the row by row walk, renormalising before each row,
 * would stand after STEP rows (a block's source bytes lie within one segment, so the last
 * row's offset fits in 16 bits), and the line STEP lines on, as LineStart lays them out. */
moved:
        push    %ss
        pop     %ds
        push    %ss
        pop     %es
        mov     STEP(%bp), %cx          /* the last of STEP rows' source offset, normalised: */
        mov     ADVANCE(%bp), %ax
        dec     %cx
        mul     %cx
        add     SOURCE_OFFSET(%bp), %ax
        mov     %ax, %bx
        shr     $4, %bx                 /* its whole paragraphs go to the segment */
        add     %bx, SOURCE_SEGMENT(%bp)
        and     $0x0F, %ax              /* and the offset keeps the rest, plus one row */
        add     ADVANCE(%bp), %ax
        mov     %ax, SOURCE_OFFSET(%bp)
        mov     STEP(%bp), %cx
        add     %cx, ROW(%bp)           /* STEP rows drawn */
        sub     %cx, ROWS(%bp)
        mov     ROW(%bp), %ax
        test    GROUP_MASK(%bp), %ax    /* within an interleave group: */
        jz      13f
        addl    $INTERLEAVE_BANK, LINE_START(%bp)   /* one 8 KB bank on within a group */
        jmp     next_row
13:     movzwl  %cx, %eax               /* else STEP lines of GROUP_STEP bytes on */
        imull   GROUP_STEP(%bp), %eax
        addl    %eax, LINE_START(%bp)
        jmp     next_row

done:
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

/* STEP := how many raw rows from here one block copy takes: at most the rows left, no more
 * than the lines before the first that may pass the window's end, and than fit before the
 * source offset passes the end of its segment; a source segment within 64 KB of SOURCE_END
 * goes row by row. */
rows_of_one_copy:
        cmpw    $SOURCE_END - 0x1000, SOURCE_SEGMENT(%bp) /* near the end of memory: row by row */
        ja      2f
        mov     THRESHOLD(%bp), %ax     /* AX := the lines before the first that may cross: */
        dec     %ax
        sub     LINE_OFFSET(%bp), %ax
        add     STRIDE(%bp), %ax
        xor     %dx, %dx
        divw    STRIDE(%bp)             /* ceil((THRESHOLD - LINE_OFFSET) / STRIDE) */
        mov     ROWS(%bp), %cx          /* no more than the rows left */
        cmp     %cx, %ax
        jbe     1f
        mov     %cx, %ax
1:      mov     %ax, %cx
        mov     $0xFFFF, %ax            /* nor than fit before the source offset passes FFFFh */
        sub     SOURCE_OFFSET(%bp), %ax
        xor     %dx, %dx
        divw    ROW_LENGTH(%bp)
        cmp     %cx, %ax
        jbe     3f
        mov     %cx, %ax
3:      test    %ax, %ax                /* none: STEP stays 1 */
        jz      2f
        mov     %ax, STEP(%bp)
2:      ret

/* CX bytes from DS:SI to ES:DI: four at a time, then the last one to three. Keeps AX. */
copy:
        push    %cx
        shr     $2, %cx                 /* dwords */
        rep movsl
        pop     %cx
        and     $3, %cx                 /* the last bytes */
        rep movsb
        ret

/* All planes again: index and value to the sequencer at DX. */
all_planes:
        mov     $SEQ_MAP_MASK, %al
        out     %al, %dx
        inc     %dx
        mov     $ALL_PLANES, %al
        out     %al, %dx
        dec     %dx
        ret

/* The next bank, through the C++ code; keeps every register but the flags. */
next_bank:
        pushl   %eax
        pushl   %ecx
        pushl   %edx
        push    %ds
        push    %es
        push    %ss
        pop     %ds
        push    %ss
        pop     %es
        calll   NextBank                /* with DS and ES the viewer's */
        pop     %es
        pop     %ds
        popl    %edx
        popl    %ecx
        popl    %eax
        ret

/* One run-length coded unit from DS:SI to ES:DI: its first STORE bytes are stored, the rest of
 * its LENGTH bytes only counted. While bytes are still to be stored, a literal costs six
 * instructions and a run nine and `rep stosb`: a run goes straight on to the next element and,
 * when that is a run too, to its count. A first byte below FIRST_RUN_HEADER is a literal, 0xC0
 * included, so every element produces a byte. DX counts the bytes still to store in this
 * window, BX (signed) those still to produce once all are stored; CH stays 0, so CX holds a
 * run's count once CL has it. With DL nonzero the line may cross the window's end: when its
 * stored bytes reach it, DX first counts those up to it, and BEYOND holds 1 more than the bytes
 * to store after it; where the window ends the next bank is selected (also after a last stored
 * byte at 0xFFFF) and the stores go on from offset 0, a run's copies with them. */
decode_unit:
        mov     STORE(%bp), %cx         /* CX: the bytes to store */
        mov     LENGTH(%bp), %bx        /* BX: the bytes only counted, after those */
        sub     %cx, %bx
        movw    $0, BEYOND(%bp)         /* no crossing, unless this line has one */
        test    %dl, %dl
        jz      1f
        mov     %di, %ax
        neg     %ax                     /* the bytes up to the window's end */
        jz      1f
        cmp     %ax, %cx                /* the stores end before the window does: */
        jb      1f
        sub     %ax, %cx
        inc     %cx                     /* BEYOND: 1 + the stores after the window's end */
        mov     %cx, BEYOND(%bp)
        mov     %ax, %cx
1:      mov     %cx, %dx                /* DX: the bytes to store in this window */
        xor     %cx, %cx                /* CH stays 0 */
        test    %dx, %dx
        jz      7f                      /* nothing to store: count only */
2:      lodsb                           /* storing: the next element */
        cmp     $FIRST_RUN_HEADER, %al
        jae     4f
3:      stosb                           /* a literal */
        dec     %dx
        jnz     2b
        jmp     8f
4:      and     $RUN_COUNT_MASK, %al    /* a run: its count, its value, its copies */
        mov     %al, %cl
        lodsb
5:      sub     %cx, %dx
        jbe     6f
        rep stosb
        lodsb
        cmp     $FIRST_RUN_HEADER, %al
        jae     4b
        jmp     3b
6:      add     %dx, %cx                /* the run reaches the last byte to store here */
        rep stosb
        cmpw    $0, BEYOND(%bp)
        jne     9f                      /* the window's end is here */
        add     %dx, %bx                /* its copies left over are produced past the store */
        jmp     10f
9:      call    next_bank               /* the window's end: the rest of the run goes on */
        neg     %dx                     /* CX: the run's copies past the window's end */
        mov     %dx, %cx
        mov     BEYOND(%bp), %dx        /* DX: the stores after it, plus 1 */
        movw    $0, BEYOND(%bp)
        dec     %dx
        jz      11f                     /* none: the run's copies left are only counted */
        test    %cx, %cx
        jz      2b                      /* the run ended at the window's end: the next element */
        jmp     5b                      /* the rest of the run, in the next bank */
11:     sub     %cx, %bx                /* nothing to store after the window's end */
        jmp     10f
8:      cmpw    $0, BEYOND(%bp)         /* a literal was the last byte to store here */
        je      10f
        call    next_bank
        mov     BEYOND(%bp), %dx
        movw    $0, BEYOND(%bp)
        dec     %dx
        jnz     2b
10:     test    %bx, %bx                /* bytes left to produce past the store? */
        jle     14f
7:      lodsb                           /* nothing more to store: count to the unit's end */
        cmp     $FIRST_RUN_HEADER, %al
        jae     13f
        dec     %bx
        jg      7b
        jmp     14f
13:     and     $RUN_COUNT_MASK, %al
        mov     %al, %cl                /* CX: the run's count */
        inc     %si                     /* past the run's value */
        sub     %cx, %bx
        jg      7b
14:     ret
