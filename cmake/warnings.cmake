option(TOVAMIR_WERROR "Treat warnings as errors" OFF)

function(tovamir_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${TOVAMIR_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                           $<$<BOOL:${TOVAMIR_WERROR}>:-Werror>)
  endif()
endfunction()

# The program's own files, on every platform (POSIX and Windows, GCC, MinGW
# and clang alike), pass more: shadowed names, conversions that lose a sign or
# bits, C casts, and the rest below; CI builds them with warnings as errors.
# The tests keep the set above. GCC's -Wlogical-op is left out: it takes
# EAGAIN == EWOULDBLOCK, which POSIX allows to differ, for a duplicate.
set(TOVAMIR_STRICT_WARNINGS
  -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wcast-align -Wcast-qual
  -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2
  -Wimplicit-fallthrough -Wmisleading-indentation -Wextra-semi -Wmissing-declarations
  -Wredundant-decls -Wundef -Wzero-as-null-pointer-constant -Wunused)
set(TOVAMIR_STRICT_GCC_WARNINGS -Wduplicated-cond -Wduplicated-branches -Wuseless-cast)

function(tovamir_strict_warnings target)
  if(MSVC)
    return()
  endif()
  target_compile_options(${target} PRIVATE ${TOVAMIR_STRICT_WARNINGS}
                         $<$<CXX_COMPILER_ID:GNU>:${TOVAMIR_STRICT_GCC_WARNINGS}>)
endfunction()
