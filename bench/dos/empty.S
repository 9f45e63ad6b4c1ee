/* The empty stub: loaded like the viewer and exits at once. Its time is what loading and the
 * timing launcher cost, which is taken off the viewer's and the baseline's. */
        .code16
        .text
        .globl  stub_start
stub_start:
        mov     $0x4C00, %ax            /* DOS: terminate with status 0 */
        int     $0x21
