# What the Linux cross-builds with Debian's cross compilers share. The toolchain
# file that includes this sets CMAKE_SYSTEM_PROCESSOR and tovamir_triplet and,
# where the programs built run under qemu-user, tovamir_qemu and tovamir_loader.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${tovamir_triplet}-gcc)  # GoogleTest's build, for the tests
set(CMAKE_CXX_COMPILER ${tovamir_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${tovamir_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(tovamir_qemu)
  # CTest starts the test programs through qemu; what they start in turn runs
  # under qemu too, through the binfmt handler that `make test-...` registers.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${tovamir_qemu})
  # Built to run here (TOVAMIR_RUN_HERE, as `make test-...` builds them), the
  # programs name the cross C library's loader and folder, where Debian's cross
  # packages put them, by absolute path. qemu's -L would find the loader too,
  # but it also shows every path that exists under it, "/" among them, in place
  # of the machine's own.
  if(TOVAMIR_RUN_HERE)
    set(CMAKE_EXE_LINKER_FLAGS_INIT
        "${CMAKE_EXE_LINKER_FLAGS_INIT} -Wl,--dynamic-linker=/usr/${tovamir_triplet}/lib/${tovamir_loader} -Wl,-rpath,/usr/${tovamir_triplet}/lib -Wl,--disable-new-dtags")
  endif()
endif()
