# Cross-builds for 32-bit Arm Linux with hardware floating point (Raspberry Pi
# OS 32-bit) for the oldest Pi, ARMv6 with VFPv2 (arm1176jzf-s: Pi 1, Zero,
# Zero W), with `zig c++` (Zig 0.11), which builds its C library (musl), C++
# library (libc++) and start files for that processor too. Debian's armhf
# compiler cannot: its start files, libgcc, libstdc++ and its loader and C
# library are ARMv7. The programs are static position-independent
# executables, so they run on any armhf system, Debian's and Raspberry Pi
# OS's alike, and run here under qemu-user as an ARMv6 (QEMU_CPU=arm1176,
# which `make test-armhf` sets). ZIG names the zig program (default: zig on
# PATH).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv6l)
if(NOT ZIG)
  find_program(ZIG zig REQUIRED)
endif()
# Kept for CMake's checks of the compiler, which read the cache afresh.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZIG)
# A static program takes no preloaded library (tests/CMakeLists.txt says which
# tests that skips) and names no shared library to depend on (package.cmake).
set(TOVAMIR_STATIC_PROGRAM ON)
# musl has no checked calls (_FORTIFY_SOURCE: hardening.cmake).
set(tovamir_musl ON)

# zig's tools (zig-tools.cmake), without link-time
# optimisation, where zig 0.11's linker crashes for 32-bit Arm. Everything zig
# builds for the target, the C and C++ libraries and the start files, stays
# in the build folder's zig-cache, where tests/armv6_check.sh reads it: a
# linked program carries the build attributes of its first object only.
include(${CMAKE_CURRENT_LIST_DIR}/zig-tools.cmake)
tovamir_zig_tools("-target arm-linux-musleabihf -mcpu=arm1176jzf_s -fno-lto"
                  "export ZIG_GLOBAL_CACHE_DIR='${CMAKE_BINARY_DIR}/zig-cache' ZIG_LOCAL_CACHE_DIR='${CMAKE_BINARY_DIR}/zig-cache'")
# Static and position-independent: loaded at a random address, its
# relocations made read-only once applied at start.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -pie")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# CTest starts the test programs through qemu; what they start in turn runs
# under qemu too, through the binfmt handler that `make test-armhf` registers.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
