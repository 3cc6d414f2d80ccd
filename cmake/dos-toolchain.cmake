# Real-mode MS-DOS programs (.COM) with this machine's g++: 16-bit code for a
# 386 or later, no C++ library, a flat binary at 100h.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(VOK_DOS_FLAGS
    "-m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fcf-protection=none \
-fno-threadsafe-statics -fno-delete-null-pointer-checks -ffunction-sections -fdata-sections \
-mpreferred-stack-boundary=2 -mregparm=3 -nostdinc++")
set(CMAKE_CXX_FLAGS_INIT "${VOK_DOS_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
# Build types must not add flags of their own (no -O2, no -g in the .COM).
set(CMAKE_CXX_FLAGS_RELEASE "" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_DEBUG "" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_MINSIZEREL "" CACHE STRING "" FORCE)

# Programs link with ld to an ELF file (kept for nm and objdump -m i8086);
# the linker script of the target comes in through its link options.
set(CMAKE_CXX_LINK_EXECUTABLE
    "ld -m elf_i386 -nostdlib --gc-sections --no-check-sections -z noexecstack --no-warn-rwx-segments <LINK_FLAGS> <OBJECTS> -o <TARGET> --start-group <LINK_LIBRARIES> --end-group")
