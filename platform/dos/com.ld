/* A .COM program in two segments. Code runs at CS:0100h, CS = the PSP; the
   data (constants, initialised data, bss, then the stack) has a segment of
   its own right behind the code in the file, DS = ES = SS. The first 16
   bytes of the data segment stay unused so that no object sits at a null
   pointer. Only code, data and bss stay resident; STACK_BYTES comes from
   the program's link line. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  .text 0x100 : {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  __code_end = .;
  __data_file = ALIGN(16);
  __data_paragraph = __data_file / 16;

  .data 0x10 : AT(__data_file + 0x10) {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    *(.data .data.*)
  }
  __file_end = __data_file + .;
  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __stack_top = ALIGN(__bss_end + STACK_BYTES, 16);
  /* Paragraphs from the PSP: what stays resident, and what runs. */
  __resident_paragraphs = __data_paragraph + __bss_end / 16;
  __program_paragraphs = __data_paragraph + __stack_top / 16;
  ASSERT(__code_end <= 0xFFF0, "the code does not fit in its 64 KiB segment")
  ASSERT(__stack_top <= 0xFFF0, "data, bss and stack do not fit in their 64 KiB segment")

  /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) *(.gnu*) }
}
