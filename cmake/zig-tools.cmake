# zig's tools as the programs CMake calls, written into the build folder:
# `zig cc` and `zig c++` with the target's FLAGS, `zig ar` and `zig ranlib`
# as they are, each after the shell line PRELUDE. For the toolchains that
# build with zig (macos.cmake, arm-linux-musleabihf.cmake); ZIG names zig.
macro(tovamir_zig_tools flags prelude)
  set(zig_tools ${CMAKE_BINARY_DIR}/zig-tools)
  foreach(tool cc c++ ar ranlib)
    set(zig_arguments "")
    if(tool MATCHES "^c")
      set(zig_arguments " ${flags}")
    endif()
    file(WRITE ${zig_tools}/${tool} "#!/bin/sh\n${prelude}\nexec '${ZIG}' ${tool}${zig_arguments} \"$@\"\n")
    file(CHMOD ${zig_tools}/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
         WORLD_READ WORLD_EXECUTE)
  endforeach()
  set(CMAKE_C_COMPILER ${zig_tools}/cc)
  set(CMAKE_CXX_COMPILER ${zig_tools}/c++)
  set(CMAKE_AR ${zig_tools}/ar CACHE FILEPATH "" FORCE)
  set(CMAKE_RANLIB ${zig_tools}/ranlib CACHE FILEPATH "" FORCE)
endmacro()
