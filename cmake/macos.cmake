# Cross-builds the program for macOS with `zig c++` (Zig 0.11), which ships
# the macOS headers and C library stubs, its own libc++, and links Mach-O:
# Debian has no macOS SDK. TOVAMIR_MACOS_ARCH is aarch64 (Apple silicon,
# the default) or x86_64; ZIG names the zig program (default: zig on PATH).
# Only the program builds this way; the tests run on Linux.
set(CMAKE_SYSTEM_NAME Darwin)
if(NOT TOVAMIR_MACOS_ARCH)
  set(TOVAMIR_MACOS_ARCH aarch64)
endif()
if(NOT ZIG)
  find_program(ZIG zig REQUIRED)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${TOVAMIR_MACOS_ARCH})
# Kept for CMake's checks of the compiler, which read the cache afresh.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOVAMIR_MACOS_ARCH ZIG)

# Without -Wl,-v, with which CMake asks what the linker does: zig's refuses it.
include(${CMAKE_CURRENT_LIST_DIR}/zig-tools.cmake)
tovamir_zig_tools("-target ${TOVAMIR_MACOS_ARCH}-macos.13.0"
                  "for arg do shift; [ \"$arg\" = -Wl,-v ] || set -- \"$@\" \"$arg\"; done")
# No SDK to look for: zig brings its own.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
