option(TOVAMIR_WERROR "Treat warnings as errors" OFF)

function(tovamir_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${TOVAMIR_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                           $<$<BOOL:${TOVAMIR_WERROR}>:-Werror>)
  endif()
endfunction()
