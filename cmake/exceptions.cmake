# Nothing in the program throws: without exception tables it links no
# unwinder. The tests keep exceptions, as GoogleTest and std::filesystem use them.
function(tovamir_without_exceptions target)
  if(NOT MSVC)
    target_compile_options(${target} PRIVATE -fno-exceptions)
  endif()
endfunction()
