/* The fixed start of a picture executable's load image, for the stand-in stubs: the entry jump
 * to `stub_start`, the picture header and the palette, which the picture file fills in. */
        .code16
        .section .entry, "ax"
        .globl  _start
_start:
        .byte   0xE9                    /* jmp near, displacement from image offset 3 */
        .word   stub_start - 3

        .globl  picture_header
picture_header:
        .fill   0x33, 1, 0
        .globl  picture_palette
picture_palette:
        .fill   768, 1, 0
