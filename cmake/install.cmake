# What `cmake --install` puts where. `--strip` strips the program, and so
# does CPack (cmake/package.cmake).
if(WIN32)
  # One folder: the program and a plain-text README with Windows line ends.
  configure_file(${PROJECT_SOURCE_DIR}/docs/README-windows.txt.in
                 ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS tovamir RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  return()
endif()

include(GNUInstallDirs)

configure_file(${PROJECT_SOURCE_DIR}/docs/tovamir.6.in ${PROJECT_BINARY_DIR}/tovamir.6 @ONLY)
# Debian keeps manual pages and changelogs compressed.
find_program(GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/tovamir.6.gz ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP} -9nc ${PROJECT_BINARY_DIR}/tovamir.6 > ${PROJECT_BINARY_DIR}/tovamir.6.gz
  COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/docs/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/tovamir.6 ${PROJECT_SOURCE_DIR}/docs/changelog)
add_custom_target(manual ALL DEPENDS ${PROJECT_BINARY_DIR}/tovamir.6.gz ${PROJECT_BINARY_DIR}/changelog.gz)
# Built with the program, so that `cmake --install` works after `make run`,
# which builds the program alone.
add_dependencies(tovamir manual)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The program goes to bin/, linked from games/. The Debian package is
# configured with -DCMAKE_INSTALL_BINDIR=games (make package), so that the
# program itself is in /usr/games, where Debian keeps games, with no link.
install(TARGETS tovamir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "games")
  file(CREATE_LINK ../${CMAKE_INSTALL_BINDIR}/tovamir ${PROJECT_BINARY_DIR}/games-tovamir SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/games-tovamir DESTINATION games RENAME tovamir)
endif()
install(FILES ${PROJECT_BINARY_DIR}/tovamir.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The README for players and teachers; the developers' README.md stays in the source.
install(FILES docs/README-players.txt DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README)
install(FILES docs/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The desktop's applications menu starts the program in a terminal.
install(FILES docs/tovamir.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# lintian's one word on a static program, answered (the file says why).
if(TOVAMIR_STATIC_PROGRAM)
  install(FILES docs/lintian-overrides-static DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tovamir)
endif()
