# Cross-builds for 64-bit Arm Linux (Raspberry Pi OS 64-bit) with Debian's cross
# compiler; the programs built run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)  # GoogleTest's build, for the tests
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
# Segments aligned for pages of up to 16 KiB, as the Raspberry Pi kernels use
# (4 KiB, and 16 KiB on the Pi 5), not the linker's 64 KiB, which pads the
# program with some 16 KiB of nothing.
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,-z,max-page-size=16384)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# CTest starts the test programs through qemu; what they start in turn runs
# under qemu too, through the binfmt handler that `make test-...` registers.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
# Built to run here (TOVAMIR_RUN_HERE, as `make test-...` builds them), the
# programs name the cross C library's loader and folder, where Debian's cross
# packages put them, by absolute path. qemu's -L would find the loader too,
# but it also shows every path that exists under it, "/" among them, in place
# of the machine's own.
if(TOVAMIR_RUN_HERE)
  set(CMAKE_EXE_LINKER_FLAGS_INIT
      "${CMAKE_EXE_LINKER_FLAGS_INIT} -Wl,--dynamic-linker=/usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1 -Wl,-rpath,/usr/aarch64-linux-gnu/lib -Wl,--disable-new-dtags")
endif()
