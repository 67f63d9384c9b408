# The sources are UTF-8. The Windows console build emits its texts in GBK
# (code page 936), so that there is one copy of every text.
if(WIN32)
  if(MSVC)
    target_compile_options(tovamir_core PUBLIC /source-charset:utf-8 /execution-charset:.936)
    target_compile_definitions(tovamir_core PUBLIC _CRT_SECURE_NO_WARNINGS)
  else()
    target_compile_options(tovamir_core PUBLIC -finput-charset=UTF-8 -fexec-charset=GBK)
  endif()
endif()
