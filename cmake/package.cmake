# The packages that CPack makes (`cpack` in the build folder): for Windows a
# ZIP to download, elsewhere the Debian package. Both hold stripped programs.
set(CPACK_PACKAGE_NAME tovamir)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # tovamir-VERSION-win64.zip, one folder of that name: tovamir.exe, README.txt.
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME tovamir-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME tovamir-${PROJECT_VERSION}-win32)
  endif()
  include(CPack)
  return()
endif()

# tovamir_VERSION_ARCH.deb; configured with -DCMAKE_INSTALL_BINDIR=games
# (cmake/install.cmake), as `make package` does.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "Tovamir developers <developers@tovamir.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arithmetic quiz for young pupils, with a leaderboard")
set(CPACK_PACKAGE_DESCRIPTION
    "Tovamir asks ten additions and subtractions within 0 to 50 in a terminal,\n\
allows three attempts per question, grades the total and keeps a ten-place\n\
leaderboard in ranking.txt in the working directory. The dialogue is in\n\
Simplified Chinese.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A cross-built package is labelled with its own architecture, and names the
# C library that dpkg-shlibdeps, which reads only the machine's own libraries,
# would have found: the program asks for symbols of glibc 2.34 at most
# (tests/package_check.sh reads them). A static program depends on nothing.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(debian_architectures aarch64 arm64 armv6l armhf i686 i386)
  list(FIND debian_architectures ${CMAKE_SYSTEM_PROCESSOR} at)
  if(at LESS 0)
    message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  math(EXPR at "${at} + 1")
  list(GET debian_architectures ${at} CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  if(NOT TOVAMIR_STATIC_PROGRAM)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
  endif()
endif()
include(CPack)
