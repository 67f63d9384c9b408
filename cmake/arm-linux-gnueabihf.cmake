# Cross-builds for 32-bit Arm Linux with hardware floating point (Raspberry Pi
# OS 32-bit) with Debian's cross compiler; the programs built run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(tovamir_triplet arm-linux-gnueabihf)
set(tovamir_qemu qemu-arm-static)
set(tovamir_loader ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
