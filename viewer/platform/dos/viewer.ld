/* Layout of the viewer's load image: one segment from image offset 0, no relocations.
 *
 * The entry jump, header area and palette come first (entry.S), then code and data. The
 * zero-initialised variables are part of the image, so that every variable sits in the file
 * with its initial value. viewer_end marks the end of the viewer; the 512-byte stack gap
 * starts at viewer_end rounded up to 16, and its top is the initial stack pointer. The link
 * makes an ELF file, which keeps the symbols; objcopy copies the image out of it byte for byte.
 *
 * The viewer's scratch buffers (state.hpp) lie over the command-line parser, its texts and the
 * help text, which come first after the palette: the parser's part is dead once the command
 * line is read, before the first buffer is written (the state information, at adapter
 * detection, 64 bytes); the help text is printed at the latest when detection finds nothing,
 * and the buffers that reach it are written only at mode setting. Only named sections go
 * there: a function that other objects share stays with the rest of the code.
 */
ENTRY(_start)

SECTIONS
{
    . = 0;
    .image : {
        KEEP(*(.entry))
        scratch_buffers = .;
        *(.text._Z16ParseCommandLinev)
        *(.rodata._ZN12_GLOBAL__N_1L8SWITCHESE)
        *(.rodata.VERSION_TEXT)
        help_text = .;
        *(.text._Z13WriteHelpTextv)
        *(.rodata._ZN12_GLOBAL__N_1L12HELP_OPTIONSE)
        *(.rodata._ZN12_GLOBAL__N_1L12HELP_HEADINGE)
        scratch_end = .;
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
    /* Programs without the parser (the platform self-test) have no scratch buffers. */
    ASSERT(scratch_end == scratch_buffers || (scratch_end - scratch_buffers >= 768 &&
           help_text - scratch_buffers >= 64), "the scratch buffers must fit over the parser")
}
