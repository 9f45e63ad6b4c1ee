/* Layout of a stub that stands in for the viewer in a picture executable: the entry jump, the
 * picture header at 3 and the palette at 0x36 (stub_header.S), then code and data. The rows
 * begin at stub_end rounded up to 16 plus the 512-byte stack gap, as for the viewer. */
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
    }
    stub_end = .;
    stack_top = ALIGN(stub_end, 16) + 0x200;
    rows_offset = stack_top;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }

    ASSERT(picture_header == 0x03, "picture header must start at image offset 3")
    ASSERT(picture_palette == 0x36, "palette must start at image offset 0x36")
}
