# What `cmake --install` puts where. `--strip` strips the program, and so
# does CPack (cmake/package.cmake).
if(WIN32)
  # One folder: the program and a README with Windows line ends, in UTF-8
  # with a byte-order mark (the source starts with it), as Notepad reads it.
  configure_file(${PROJECT_SOURCE_DIR}/docs/README-windows.txt.in
                 ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS tovamir RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  return()
endif()

include(GNUInstallDirs)

# The version is project()'s; the package's changelog records each release,
# so its latest entry must be this one.
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/changelog latest_entry LIMIT_COUNT 1)
if(NOT latest_entry MATCHES "^tovamir \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "docs/changelog's latest entry, \"${latest_entry}\", is not version ${PROJECT_VERSION}: "
                      "add an entry for it (and say what changed in CHANGELOG.md)")
endif()
# The manual page in two languages from one source: man picks the one that
# fits the reader's locale, and keeps a formatted copy of each apart from the
# other. tovamir.6 is in English and plain ASCII, so that it reads the same in
# every locale; zh_CN/tovamir.6 has the program's texts beside their meanings.
# Lines between `.\" {LANGUAGE` and `.\" }` belong to that page alone.

# TEXT with the blocks of LANGUAGE kept and the others left out, in OUT.
function(manual_page_for language text out)
  set(page "")
  set(rest "${text}")
  while(TRUE)
    string(FIND "\n${rest}" "\n.\\\" {" at)
    if(at LESS 0)
      break()
    endif()
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(APPEND page "${before}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
    string(FIND "${rest}" "\n" line_end)
    math(EXPR name_length "${line_end} - 5")
    string(SUBSTRING "${rest}" 5 ${name_length} name)
    math(EXPR line_end "${line_end} + 1")
    string(SUBSTRING "${rest}" ${line_end} -1 rest)
    string(FIND "\n${rest}" "\n.\\\" }\n" body_end)
    if(body_end LESS 0)
      message(FATAL_ERROR "docs/tovamir.6.in: the block {${name} does not end")
    endif()
    string(SUBSTRING "${rest}" 0 ${body_end} body)
    if(name STREQUAL language)
      string(APPEND page "${body}")
    endif()
    math(EXPR body_end "${body_end} + 6")
    string(SUBSTRING "${rest}" ${body_end} -1 rest)
  endwhile()
  set(${out} "${page}${rest}" PARENT_SCOPE)
endfunction()
configure_file(${PROJECT_SOURCE_DIR}/docs/tovamir.6.in ${PROJECT_BINARY_DIR}/tovamir.6.both @ONLY)
file(READ ${PROJECT_BINARY_DIR}/tovamir.6.both manual)
manual_page_for(zh_CN "${manual}" manual_zh)
manual_page_for(C "${manual}" manual_en)
# .ZH CHINESE ENGLISH: the English alone, as the tag's text.
string(REGEX REPLACE "\n\\.ZH (\"[^\"\n]*\"|[^ \"\n]+) \"?([^\"\n]*)\"?\n" "\n\\2\n" manual_en "${manual_en}")
string(REPLACE "\\*[fullwidth]" "" manual_en "${manual_en}")
if(manual_en MATCHES "[^\t\n -~]")
  message(FATAL_ERROR "docs/tovamir.6.in: the English page keeps bytes outside ASCII")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/tovamir.6 CONTENT "${manual_en}" @ONLY)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/zh_CN/tovamir.6 CONTENT "${manual_zh}" @ONLY)
# Debian keeps manual pages and changelogs compressed.
find_program(GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/tovamir.6.gz ${PROJECT_BINARY_DIR}/zh_CN/tovamir.6.gz ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP} -9nc ${PROJECT_BINARY_DIR}/tovamir.6 > ${PROJECT_BINARY_DIR}/tovamir.6.gz
  COMMAND ${GZIP} -9nc ${PROJECT_BINARY_DIR}/zh_CN/tovamir.6 > ${PROJECT_BINARY_DIR}/zh_CN/tovamir.6.gz
  COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/docs/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/tovamir.6 ${PROJECT_BINARY_DIR}/zh_CN/tovamir.6 ${PROJECT_SOURCE_DIR}/docs/changelog)
add_custom_target(manual ALL DEPENDS ${PROJECT_BINARY_DIR}/tovamir.6.gz ${PROJECT_BINARY_DIR}/zh_CN/tovamir.6.gz
                                     ${PROJECT_BINARY_DIR}/changelog.gz)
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
install(FILES ${PROJECT_BINARY_DIR}/zh_CN/tovamir.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man6)
# The README for players and teachers; the developers' README.md stays in the source.
install(FILES docs/README-players.txt DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README)
install(FILES docs/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The desktop's applications menu starts the program in a terminal.
install(FILES docs/tovamir.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Its icon, Icon=tovamir in the hicolor theme: the sizes that docs/icons.sh
# made from docs/tovamir.svg, and the drawing itself for any other size.
file(GLOB icons RELATIVE ${PROJECT_SOURCE_DIR}/docs/icons ${PROJECT_SOURCE_DIR}/docs/icons/*.png)
foreach(icon IN LISTS icons)
  string(REGEX REPLACE "\\.png$" "" size ${icon})
  install(FILES docs/icons/${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME tovamir.png)
endforeach()
install(FILES docs/tovamir.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
