# SPDX-License-Identifier: GPL-2.0-or-later
# Installation beyond the programs themselves (their manual pages in the
# games section) and a Debian package of both programs, with a test that
# builds the package, unpacks it and starts what it installed.

include(GNUInstallDirs)

set(REELMATIK_PROGRAMS)
foreach(program reelmatik cizim)
  if(TARGET ${program})
    list(APPEND REELMATIK_PROGRAMS ${program})
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  endif()
endforeach()

# --- Debian package ----------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME reelmatik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "reelmatik developers")
set(CPACK_PACKAGE_CONTACT "reelmatik developers <reelmatik@example.com>")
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

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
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
find_program(DPKG_DEB dpkg-deb)
list(LENGTH REELMATIK_PROGRAMS program_count)
if(REELMATIK_TESTS AND program_count EQUAL 2 AND DPKG_DEB AND CMAKE_CPACK_COMMAND)
  add_test(NAME package_install
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/test_package.sh
                   ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
  set_tests_properties(package_install PROPERTIES TIMEOUT 300)
endif()
