/* Layout of a DOS .COM program: one segment, code from offset 0x100 (after the program segment
 * prefix), the stack at the end. */
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .image : {
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
    }
    .stack (NOLOAD) : {
        *(.bss .bss.*)
        . = ALIGN(16);
        . += 0x400;
    }
    stack_top = .;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }

    ASSERT(stack_top <= 0xFFF0, "program and stack must fit in one segment")
}
