/* Interrupt entries of the UART FOSSIL: int 14h with its registers in
   FossilRegs (AX BX CX DX SI DI DS ES, as DosRegisters), and IRQ 4. Each
   runs its C++ part on a stack of its own with DS = ES = SS = the data
   segment. */
        .code16
        .text

        .globl Int14Entry
Int14Entry:
        pushw   %ds
        pushw   %ax
        movw    %cs:DataSegment, %ax
        movw    %ax, %ds
        popw    %ax
        movw    %ax, FossilRegs+0
        movw    %bx, FossilRegs+2
        movw    %cx, FossilRegs+4
        movw    %dx, FossilRegs+6
        movw    %si, FossilRegs+8
        movw    %di, FossilRegs+10
        movw    %es, FossilRegs+14
        popw    FossilRegs+12
        pushal
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %ss, int14_ss
        movl    %esp, int14_esp
        movw    %ds, %ax
        movw    %ax, %es
        movw    %ax, %ss
        movl    $int14_stack_top, %esp
        cld
        calll   FossilService
        cli
        movw    int14_ss, %ss
        movl    int14_esp, %esp
        popw    %gs
        popw    %fs
        popw    %es
        popal
        movw    FossilRegs+0, %ax
        movw    FossilRegs+2, %bx
        movw    FossilRegs+4, %cx
        movw    FossilRegs+6, %dx
        pushw   FossilRegs+12
        popw    %ds
        iret

        .globl Irq4Entry
Irq4Entry:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %cs:DataSegment, %ax
        movw    %ax, %ds
        movw    %ss, irq_ss
        movl    %esp, irq_esp
        movw    %ax, %es
        movw    %ax, %ss
        movl    $irq_stack_top, %esp
        cld
        calll   SerialInterrupt
        movw    irq_ss, %ss
        movl    irq_esp, %esp
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        iret

        .data
        .balign 4
int14_esp:      .long 0
irq_esp:        .long 0
int14_ss:       .word 0
irq_ss:         .word 0

        .section .bss.fossil_stacks, "aw", @nobits
        .balign 16
        .skip   1024
int14_stack_top:
        .skip   512
irq_stack_top:
