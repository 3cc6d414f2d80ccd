/* Start-up of a .COM program and the assembly the C++ side cannot write:
   the software-interrupt call and the timer-interrupt wrapper.
   C++ is compiled with -mregparm=3: arguments in EAX, EDX, ECX; 32-bit
   near calls (calll / retl). */
        .code16

        .section .startup, "ax"
        .globl _start
_start:
        cld
        /* claim the memory the program runs in before anything is written
           there (DOS loads a .COM into any block its file fits in); on
           entry DS = ES = SS = CS */
        movb    $0x4A, %ah
        movw    $__program_paragraphs, %bx
        int     $0x21
        jnc     1f
        movb    $0x09, %ah
        movw    $TooBigMessage, %dx
        int     $0x21
        movw    $0x4C08, %ax            /* 8: DOS's "insufficient memory" */
        int     $0x21
1:      movw    %cs, %ax
        addw    $__data_paragraph, %ax
        movw    %ax, %cs:DataSegment
        movw    %ax, %ds
        movw    %ax, %es
        cli
        movw    %ax, %ss
        movl    $__stack_top, %esp      /* high half zero: C++ addresses through ESP */
        sti
        xorw    %ax, %ax
        movw    %ax, %fs
        movw    %ax, %gs
        /* zero bss */
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        /* Ctrl-C and critical errors: see the handlers below (DOS puts
           the old vectors back from the PSP when the program ends) */
        pushw   %ds
        pushw   %cs
        popw    %ds
        movw    $0x2523, %ax
        movw    $CtrlBreakEntry, %dx
        int     $0x21
        movw    $0x2524, %ax
        movw    $CriticalErrorEntry, %dx
        int     $0x21
        popw    %ds
        /* constructors */
        movl    $__init_array_start, %esi
1:      cmpl    $__init_array_end, %esi
        jae     2f
        pushl   %esi
        calll   *(%esi)
        popl    %esi
        addl    $4, %esi
        jmp     1b
2:      calll   DosProgramStart
        /* not reached: DosProgramStart ends through Halt */
        movw    $0x4C01, %ax
        int     $0x21

TooBigMessage:
        .ascii  "Program too big to fit in memory\r\n$"

/* Ctrl-C and Ctrl-Break are ignored: ending a door there would skip its
   exit procedures (the board's files would stay converted). */
CtrlBreakEntry:
        iret

/* A critical error (drive not ready, write-protected disk) fails the DOS
   call, which reports it as an error, instead of asking "Abort, Retry,
   Fail?" on a screen nobody may be watching. */
CriticalErrorEntry:
        movb    $3, %al
        iret

/* The data segment, kept in the code segment for the interrupt paths. */
        .globl  DataSegment
DataSegment:
        .word   0

/* void DosInterrupt(uint8_t vector [AL], DosRegisters* regs [EDX])
   Loads AX BX CX DX SI DI DS ES and the carry flag from the record, calls
   the interrupt, and stores the registers and the flags back. */
        .text
        .globl DosInterrupt
DosInterrupt:
        pushal
        pushw   %ds
        pushw   %es
        movb    %al, %cs:int_number
        jmp     1f                      /* a fresh fetch of the changed byte */
1:      movw    %dx, %bx
        pushw   %bx                     /* the record, found again afterwards */
        clc
        testb   $1, 16(%bx)
        jz      2f
        stc
2:      movw    0(%bx), %ax             /* moves and pushes keep the carry */
        movw    4(%bx), %cx
        movw    6(%bx), %dx
        movw    8(%bx), %si
        movw    10(%bx), %di
        movw    14(%bx), %es
        pushw   12(%bx)
        movw    2(%bx), %bx
        popw    %ds
        .byte   0xCD                    /* int imm8 */
int_number:
        .byte   0
        pushfw
        pushw   %ds
        pushw   %bx
        movw    %cs:DataSegment, %bx
        movw    %bx, %ds
        movw    %sp, %bp
        movw    6(%bp), %bx             /* [bp] BX, [bp+2] DS, [bp+4] flags, [bp+6] record */
        movw    %ax, 0(%bx)
        popw    %ax
        movw    %ax, 2(%bx)
        movw    %cx, 4(%bx)
        movw    %dx, 6(%bx)
        movw    %si, 8(%bx)
        movw    %di, 10(%bx)
        popw    %ax
        movw    %ax, 12(%bx)
        movw    %es, 14(%bx)
        popw    %ax
        movw    %ax, 16(%bx)
        popw    %bx
        popw    %es
        popw    %ds
        popal
        retl

/* The timer interrupt: saves everything, runs the handler on a stack of
   its own with DS = ES = SS = the data segment, and returns from the
   interrupt. The handler chains to the old vector itself
   (ChainInterrupt). A tick that arrives while the handler still runs goes
   straight to the old vector. The wrapper's state lives in the code
   segment: it is reached before DS is ours. */
        .globl TimerEntry
TimerEntry:
        cmpb    $0, %cs:timer_busy
        jne     9f
        movb    $1, %cs:timer_busy
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %ss, %cs:timer_saved_ss
        movl    %esp, %cs:timer_saved_esp
        movw    %cs:DataSegment, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $timer_stack_top, %esp
        cld
        calll   *%cs:timer_handler
        cli
        movw    %cs:timer_saved_ss, %ss
        movl    %cs:timer_saved_esp, %esp
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        movb    $0, %cs:timer_busy
        iret
9:      ljmpw   *%cs:timer_old

/* void TimerInstall(void (*handler)() [EAX], uint16_t old_offset [DX],
   uint16_t old_segment [CX]): the wrapper's handler and old vector. */
        .globl TimerInstall
TimerInstall:
        pushfw
        cli
        movl    %eax, %cs:timer_handler
        movw    %dx, %cs:timer_old
        movw    %cx, %cs:timer_old+2
        popfw
        retl

        .balign 4
timer_handler:   .long 0
timer_old:       .word 0, 0
timer_saved_esp: .long 0
timer_saved_ss:  .word 0
timer_busy:      .byte 0

        .section .bss.timer_stack, "aw", @nobits
        .balign 16
timer_stack:    .skip 2048
timer_stack_top:
