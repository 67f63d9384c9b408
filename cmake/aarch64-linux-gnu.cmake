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
# QEMU_LD_PREFIX, in the environment of both, says where the target's C
# library is.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu)
