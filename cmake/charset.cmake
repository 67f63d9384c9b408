# The sources are UTF-8. The Windows console build emits its texts in GBK
# (code page 936), so that there is one copy of every text. Public: whatever
# includes the headers' texts writes them in the same code page.
function(tovamir_console_charset target)
  if(NOT WIN32)
    return()
  endif()
  if(MSVC)
    target_compile_options(${target} PUBLIC /source-charset:utf-8 /execution-charset:.936)
    target_compile_definitions(${target} PUBLIC _CRT_SECURE_NO_WARNINGS)
  else()
    target_compile_options(${target} PUBLIC -finput-charset=UTF-8 -fexec-charset=GBK)
  endif()
endfunction()
