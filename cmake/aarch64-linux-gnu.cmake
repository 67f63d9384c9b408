# Cross-builds for 64-bit Arm Linux (Raspberry Pi OS 64-bit) with Debian's cross
# compiler; the programs built run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(tovamir_triplet aarch64-linux-gnu)
set(tovamir_qemu qemu-aarch64-static)
set(tovamir_loader ld-linux-aarch64.so.1)
# Segments aligned for pages of up to 16 KiB, as the Raspberry Pi kernels use
# (4 KiB, and 16 KiB on the Pi 5), not the linker's 64 KiB, which pads the
# program with some 16 KiB of nothing.
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,-z,max-page-size=16384)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
