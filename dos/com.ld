/* A .COM program: one flat image that DOS loads at offset 0x100 of a segment, behind the program
 * segment prefix, and enters at its first byte (dos/start.S). The zeroed data and the stack
 * follow the image in the same segment. The linker writes ELF, for which alone it drops the
 * unused functions (--gc-sections); objcopy then makes the flat image (cmake/dos-com.cmake). The
 * linker map beside each program names the entry's stretches for the instruction audit
 * (tests/old-x86/audit_instructions.sh). */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* Enough for the deepest call, cpuprobe-dump's writing of its file, many times over. */
DOS_STACK_SIZE = 8192;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    __text_end = .;
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* The entry runs no constructors: there must be none. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    . = ALIGN(16) + DOS_STACK_SIZE;
    __stack_top = .;
    DosParagraphsNeeded = __stack_top / 16;
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(SIZEOF(.init_array) == 0, "a static constructor: the DOS entry does not run them")
/* The stack's top must stay below 64 KB: real mode pushes through SP alone, and the compiler's
 * code takes ESP, whose upper half must then stay 0, as an address. */
ASSERT(__stack_top <= 0xFFF0, "the program, its data and its stack do not fit in 64 KB")
