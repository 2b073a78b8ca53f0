# Build for MS-DOS 3.3 and later on a 386 or later with Debian's own g++
# (packages gcc-multilib g++-multilib): real-mode code from -m16, our own
# small runtime (dos/msdos/), one TOLMIRAN.COM. The tests run it in DOSBox.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(TOLMIRAN_MSDOS ON)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# No hosted library, no exceptions, no unwind tables. GCC's -m16 would
# expand memcpy, memset and record copies into string instructions that
# count in 16-bit CX and address through 16-bit SI and DI, wrong beyond
# 64 KiB: they go to our library functions instead (the build checks).
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fno-threadsafe-statics \
-mstringop-strategy=libcall -fno-builtin-malloc -ffunction-sections -fdata-sections")
# Built for size: CMakeLists.txt gives -Os after the build type's flags.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -Wl,-m,elf_i386 -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments")
