# The program is built as Debian hardens its packages: checked buffer sizes in
# the C library (_FORTIFY_SOURCE=3) and the C++ library's checks, a canary in
# each frame that has a buffer, stack growth probed a page at a time, control
# flow marked for the processor where it checks it (x86's CET, Arm's BTI and
# PAC), the relocations read-only once loaded and resolved at start. The
# tests that run the real program run it hardened. The test programs
# themselves are not: they are built without optimisation, which
# _FORTIFY_SOURCE needs.
option(TOVAMIR_HARDEN "Build the program with Debian's hardening flags" ON)

function(tovamir_hardened target)
  # The flags are GCC's and Clang's for Linux's C library and ELF.
  if(NOT TOVAMIR_HARDEN OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
  endif()
  # Not where a sanitizer checks the same and more, nor without optimisation;
  # musl, the C library of the ARMv6 build, has no checked calls.
  if(NOT TOVAMIR_SANITIZE AND NOT TOVAMIR_FUZZ AND NOT tovamir_musl)
    target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=3>)
  endif()
  # The C++ library's checks everywhere but in the release build: their
  # handler in libstdc++ would bring the unwinder and glibc 2.35 along and
  # make the program three times its size.
  # The same for libc++, which the ARMv6 build links.
  target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Release>>:_GLIBCXX_ASSERTIONS>
                             $<$<NOT:$<CONFIG:Release>>:_LIBCPP_ENABLE_ASSERTIONS=1>)
  target_compile_options(${target} PRIVATE -fstack-protector-strong -Wformat -Werror=format-security)
  # Clang probes the stack on x86 and 64-bit Arm, not on 32-bit Arm.
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^arm"))
    target_compile_options(${target} PRIVATE -fstack-clash-protection)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    target_compile_options(${target} PRIVATE -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    target_compile_options(${target} PRIVATE -mbranch-protection=standard)
  endif()
  target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
endfunction()
