# Nothing in the program throws: without exception tables it links no
# unwinder. The tests keep exceptions, as GoogleTest and std::filesystem use them.
# In the static ARMv6 program the C++ library is linked in whole objects: there
# the program also has no unwind tables, whose Arm form names the unwinder's
# routines, and no type information, whose classes bring the C++ library's
# casting and catching code; its operator new is the program's own
# (app/new_abort.cpp). That keeps some 160 KB of the C++ library out.
function(tovamir_without_exceptions target)
  if(NOT MSVC)
    target_compile_options(${target} PRIVATE -fno-exceptions)
  endif()
  if(TOVAMIR_STATIC_PROGRAM)
    target_compile_options(${target} PRIVATE -fno-unwind-tables -fno-asynchronous-unwind-tables -fno-rtti)
  endif()
endfunction()
