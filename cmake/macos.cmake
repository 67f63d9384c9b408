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

# zig's tools, each as one program for CMake to call.
set(zig_tools ${CMAKE_BINARY_DIR}/zig-tools)
foreach(tool c++ ar ranlib)
  file(WRITE ${zig_tools}/${tool} "#!/bin/sh\n")
  if(tool STREQUAL "c++")
    # Without -Wl,-v, with which CMake asks what the linker does: zig's refuses it.
    file(APPEND ${zig_tools}/${tool} "for arg do shift; [ \"$arg\" = -Wl,-v ] || set -- \"$@\" \"$arg\"; done\n")
    file(APPEND ${zig_tools}/${tool} "exec '${ZIG}' c++ -target ${TOVAMIR_MACOS_ARCH}-macos.13.0 \"$@\"\n")
  else()
    file(APPEND ${zig_tools}/${tool} "exec '${ZIG}' ${tool} \"$@\"\n")
  endif()
  file(CHMOD ${zig_tools}/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_CXX_COMPILER ${zig_tools}/c++)
set(CMAKE_AR ${zig_tools}/ar CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${zig_tools}/ranlib CACHE FILEPATH "" FORCE)
# No SDK to look for: zig brings its own.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
