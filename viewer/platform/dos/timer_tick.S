/* The interrupt entry that vector 1Ch names while a timer-tick handler is installed.
 *
 * A tick interrupts whatever runs at that moment: the viewer's own wait, but also DOS, the BIOS
 * or another program's interrupt handler, each on a stack of its own. The entry keeps every
 * register of the interrupted code, loads DS and ES with the viewer's segment (CS, as the
 * viewer is one segment) and calls the body that pc::TimerTickHandler was given.
 *
 * The body runs on the interrupted code's stack. A private stack would cost image bytes in
 * every picture, and a tick that comes while the body runs (through a BIOS that acknowledges
 * the tick early) would land on top of the first one; the interrupted stack takes nested
 * interrupts as every other handler's does. So SS is not DS in the body, and that decides what
 * it may do:
 *  - It may read and write the viewer's variables: the compiled code reaches them by absolute
 *    address through DS. Its spills and return addresses go through ESP, relative to SS, which
 *    is right too.
 *  - It may call platform functions whose arguments and results pass in registers
 *    (pc::BiosPeekKey, pc::EnableInterrupts).
 *  - It may not take the address of a local, nor pass one to a function (a buffer, a text, a
 *    register block in memory): the compiled code would reach it through DS, in the viewer's
 *    segment, not on the stack where it lies.
 *  - It must stay small and shallow: the interrupted code's stack has room for a few words
 *    more, not for the viewer's; and a body short of registers could have the compiler keep
 *    a viewer address in EBP, which the processor takes relative to SS.
 * The compiled code also takes ESP whole in its addresses, so its high half is cleared for the
 * body and put back afterwards, and it relies on the direction flag being clear.
 */
#undef i386                              /* the compiler predefines it, spoiling .arch */
        .code16
        .arch i386

        .section .text.timer_tick, "ax"
        .globl  timer_tick_stub
timer_tick_stub:
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
        pushl   %esp                    /* as the interrupted code had it, high half included */
        movzwl  %sp, %esp
        push    %cs
        pop     %ds
        push    %cs
        pop     %es
        cld                             /* the tick may interrupt code with the flag set; the
                                         * compiled body's string instructions count upwards */
        pushw   $0                      /* the body's 32-bit return takes this as the high half */
        call    *timer_tick_body
        popl    %esp
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        iret

        .section .bss.timer_tick, "aw", @nobits
        .balign 2
        .globl  timer_tick_body
timer_tick_body:                        /* a near address in the viewer's segment */
        .skip   2
