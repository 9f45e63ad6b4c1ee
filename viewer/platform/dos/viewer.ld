/* Layout of the viewer's load image: one segment from image offset 0, no relocations.
 *
 * The entry jump, header area and palette come first (entry.S), then code and data. The
 * zero-initialised variables are part of the image, so that every variable sits in the file
 * with its initial value. viewer_end marks the end of the viewer; the 512-byte stack gap
 * starts at viewer_end rounded up to 16, and its top is the initial stack pointer. The link
 * makes an ELF file, which keeps the symbols; objcopy copies the image out of it byte for byte.
 */
ENTRY(_start)

SECTIONS
{
    . = 0;
    .image : {
        KEEP(*(.entry))
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        *(.bss .bss.*)
        *(COMMON)
    }
    viewer_end = .;
    stack_top = ALIGN(viewer_end, 16) + 0x200;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }

    ASSERT(picture_header_area == 0x03, "header area must start at image offset 3")
    ASSERT(picture_palette == 0x36, "palette must start at image offset 0x36")
    ASSERT(stack_top <= 0xFFF0, "viewer and stack must fit in one segment")
}
