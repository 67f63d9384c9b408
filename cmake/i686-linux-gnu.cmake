# Cross-builds for 32-bit PC Linux with Debian's cross compiler; an amd64
# kernel runs the programs built as they are (libc6-i386, lib32stdc++6).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(tovamir_triplet i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
