# Cross-builds for 64-bit Arm Linux (Raspberry Pi OS 64-bit) with Debian's cross
# compiler; the programs built run under qemu-user. Linked with the linker's
# own 64 KiB maximum page size, as Debian links its arm64 programs, so that
# kernels with 64 KiB pages map them too, not only the Raspberry Pi's 4 KiB and
# 16 KiB ones.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(tovamir_triplet aarch64-linux-gnu)
set(tovamir_qemu qemu-aarch64-static)
set(tovamir_loader ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
