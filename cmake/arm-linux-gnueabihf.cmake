# Cross-builds for 32-bit Arm Linux with hardware floating point (Raspberry Pi
# OS 32-bit) with Debian's cross compiler; the programs built run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)  # GoogleTest's build, for the tests
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# CTest starts the test programs through qemu; what they start in turn runs
# under qemu too, through the binfmt handler that `make test-...` registers.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
# Built to run here (TOVAMIR_RUN_HERE, as `make test-...` builds them), the
# programs name the cross C library's loader and folder, where Debian's cross
# packages put them, by absolute path. qemu's -L would find the loader too,
# but it also shows every path that exists under it, "/" among them, in place
# of the machine's own.
if(TOVAMIR_RUN_HERE)
  set(CMAKE_EXE_LINKER_FLAGS_INIT
      "${CMAKE_EXE_LINKER_FLAGS_INIT} -Wl,--dynamic-linker=/usr/arm-linux-gnueabihf/lib/ld-linux-armhf.so.3 -Wl,-rpath,/usr/arm-linux-gnueabihf/lib -Wl,--disable-new-dtags")
endif()
