# What `cmake --install` puts where, and the Debian package made by CPack.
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

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS tovamir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Games are found in games/ too, where Debian keeps them.
file(CREATE_LINK ../${CMAKE_INSTALL_BINDIR}/tovamir ${PROJECT_BINARY_DIR}/games-tovamir SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/games-tovamir DESTINATION games RENAME tovamir)
install(FILES ${PROJECT_BINARY_DIR}/tovamir.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES README.md docs/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovamir)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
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
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
