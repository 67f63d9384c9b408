# The libFuzzer targets (tests/fuzz), built with clang: everything is
# instrumented for the fuzzer and checked by the sanitizers; only the targets
# link the fuzzer's own main.
option(TOVAMIR_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(TOVAMIR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
