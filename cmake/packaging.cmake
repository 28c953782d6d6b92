# SPDX-License-Identifier: GPL-2.0-or-later
# Installation of both programs as Debian lays out a game (the programs in
# games/, their manual pages gzipped in section 6, a desktop entry and an
# icon for each, the copyright and changelog in doc/reelmatik), the Debian
# package made from exactly that tree, and the package test. `cmake
# --install` with any prefix and the package install the same files.

# The browser build has pages to serve, not programs to install.
if(EMSCRIPTEN)
  return()
endif()

include(GNUInstallDirs)

set(REELMATIK_MAINTAINER "reelmatik developers <reelmatik@example.invalid>"
    CACHE STRING "Maintainer of the Debian package: name <address> (the default is a placeholder)")
set(REELMATIK_HOMEPAGE "https://example.invalid/reelmatik"
    CACHE STRING "Home page of the project (the default is a placeholder)")
# The Debian revision: 0 (this project's package is not Debian's, and a
# Debian revision 1 of the same version replaces it), then who made it and
# their count, as a distribution marks its own packages of software Debian
# does not carry.
set(REELMATIK_DEBIAN_REVISION 0reelmatik1 CACHE STRING "Debian revision of the package")
set(REELMATIK_GAMESDIR games CACHE STRING "Where the programs go, under the prefix (Debian: games)")
set(REELMATIK_DEBIAN_VERSION ${PROJECT_VERSION}-${REELMATIK_DEBIAN_REVISION})
set(REELMATIK_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/reelmatik)
set(generated ${CMAKE_BINARY_DIR}/packaging)
find_program(GZIP gzip REQUIRED)

# gzip -9n: the smallest file, and no name or time stamp, so two builds give the same bytes.
function(reelmatik_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND ${GZIP} -9nc ${source} > ${output} DEPENDS ${source} VERBATIM)
endfunction()

set(REELMATIK_PROGRAMS)
set(packaged)
foreach(program reelmatik cizim)
  if(TARGET ${program})
    list(APPEND REELMATIK_PROGRAMS ${program})
    # The compilers' and C runtime's identification (.comment) is of no use in the installed program.
    if(CMAKE_OBJCOPY)
      add_custom_command(TARGET ${program} POST_BUILD
                         COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${program}> VERBATIM)
    endif()
    install(TARGETS ${program} RUNTIME DESTINATION ${REELMATIK_GAMESDIR})
    reelmatik_gzip(${PROJECT_SOURCE_DIR}/man/${program}.6 ${generated}/${program}.6.gz)
    install(FILES ${generated}/${program}.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # The icon is a piece of the program's own screen, drawn by running its code headless.
    add_custom_command(OUTPUT ${generated}/${program}.svg COMMAND reelmatik_icon ${program} ${generated}/${program}.svg
                       DEPENDS reelmatik_icon VERBATIM)
    install(FILES ${generated}/${program}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    list(APPEND packaged ${generated}/${program}.6.gz ${generated}/${program}.svg)
  endif()
endforeach()

if(TARGET reelmatik_program AND TARGET cizim_program)
  add_executable(reelmatik_icon ${PROJECT_SOURCE_DIR}/packaging/icon.cpp)
  target_link_libraries(reelmatik_icon PRIVATE reelmatik_program cizim_program)
endif()

configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${generated}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${generated}/changelog @ONLY)
reelmatik_gzip(${generated}/changelog ${generated}/changelog.Debian.gz)
install(FILES ${generated}/copyright ${generated}/changelog.Debian.gz DESTINATION ${REELMATIK_DOCDIR})
list(APPEND packaged ${generated}/changelog.Debian.gz)
add_custom_target(packaging_files ALL DEPENDS ${packaged})

# --- Debian package ----------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME reelmatik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "reelmatik developers")
set(CPACK_PACKAGE_CONTACT "${REELMATIK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PC text-mode slot machine and mouse drawing program for terminals")
# Kept to lines of Debian's width; the summary becomes its first line.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Two small full-screen programs from the PC text console, in Turkish,\n"
       "brought to terminal emulators: reelmatik, a three-reel slot machine played\n"
       "with the arrow keys on an 80x25 colour screen, and cizim, a drawing program\n"
       "that paints full blocks with the mouse on an 80x50 screen. Both draw the\n"
       "PC's code page 857 glyphs and its sixteen colours, and give the terminal\n"
       "back as they found it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The package is written into the build tree, wherever cpack is started.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${REELMATIK_DEBIAN_VERSION})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${REELMATIK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${REELMATIK_HOMEPAGE}")
# The programs need the C and C++ runtimes and nothing else; dpkg-shlibdeps
# finds their exact versions where it is there to ask.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)

# --- The package test ----------------------------------------------------------
# It configures and builds a Release tree of its own with the default compiler
# (the package as shipped, hardened, whatever this tree's build type and
# compiler), makes the package there and checks it, lintian included.
find_program(DPKG_DEB dpkg-deb)
list(LENGTH REELMATIK_PROGRAMS program_count)
if(REELMATIK_TESTS AND program_count EQUAL 2 AND DPKG_DEB AND CMAKE_CPACK_COMMAND)
  add_test(NAME package_install
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/test_package.sh ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND}
                   ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/package-test)
  set_tests_properties(package_install PROPERTIES TIMEOUT 600)
endif()
