# SPDX-License-Identifier: GPL-2.0-or-later
# Installation of both programs as Debian lays out a game: the programs in
# games/, their manual pages gzipped in section 6, a desktop entry, an
# AppStream entry and icons (an SVG and PNGs of the theme's sizes) for
# each, and the copyright and changelog in doc/reelmatik. The Debian package
# (debian/, built by dh's cmake build system) is made from exactly this
# install; `cmake --install` with any prefix lays out the same files.

# The browser build has pages to serve, not programs to install.
if(EMSCRIPTEN)
  return()
endif()

include(GNUInstallDirs)

set(REELMATIK_GAMESDIR games CACHE STRING "Where the programs go, under the prefix (Debian: games)")
# debhelper installs debian/copyright and debian/changelog itself.
option(REELMATIK_INSTALL_DOCS "Install the copyright and changelog in share/doc/reelmatik" ON)
set(REELMATIK_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/reelmatik)
# The AppStream components' IDs are this and the program's name: a name under
# the domain reserved for examples, until the project has an address of its own.
set(REELMATIK_APPSTREAM_PREFIX com.example)
set(REELMATIK_ICON_SIZES 16 32 48 64 128 256)
set(generated ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})
find_program(GZIP gzip REQUIRED)

# gzip -9n: the smallest file, and no name or time stamp, so two builds give the same bytes.
function(reelmatik_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND ${GZIP} -9nc ${source} > ${output} DEPENDS ${source} VERBATIM)
endfunction()

# The icons are pieces of the programs' own screens, drawn by running their
# code headless through the pixel renderer, in the PC's own font.
add_library(reelmatik_png STATIC ${PROJECT_SOURCE_DIR}/packaging/png.cpp)
target_include_directories(reelmatik_png PUBLIC ${PROJECT_SOURCE_DIR})
add_executable(reelmatik_icon ${PROJECT_SOURCE_DIR}/packaging/icon.cpp)
target_link_libraries(reelmatik_icon PRIVATE reelmatik_program cizim_program console_headless console_pixels reelmatik_png)

set(packaged)
foreach(program reelmatik cizim)
  # The compilers' and C runtime's identification (.comment) is of no use in the installed program.
  if(CMAKE_OBJCOPY)
    add_custom_command(TARGET ${program} POST_BUILD
                       COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${program}> VERBATIM)
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${REELMATIK_GAMESDIR})
  reelmatik_gzip(${PROJECT_SOURCE_DIR}/man/${program}.6 ${generated}/${program}.6.gz)
  install(FILES ${generated}/${program}.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # Installed under its component ID, as AppStream names the files.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${program}.metainfo.xml RENAME ${REELMATIK_APPSTREAM_PREFIX}.${program}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  list(APPEND packaged ${generated}/${program}.6.gz)
  set(icons ${generated}/${program}.svg)
  foreach(size ${REELMATIK_ICON_SIZES})
    list(APPEND icons ${generated}/${program}-${size}.png)
    install(FILES ${generated}/${program}-${size}.png RENAME ${program}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_command(OUTPUT ${icons} COMMAND reelmatik_icon ${program} ${generated} DEPENDS reelmatik_icon
                     VERBATIM)
  install(FILES ${generated}/${program}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  list(APPEND packaged ${icons})
endforeach()

if(REELMATIK_INSTALL_DOCS)
  reelmatik_gzip(${PROJECT_SOURCE_DIR}/debian/changelog ${generated}/changelog.Debian.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${generated}/changelog.Debian.gz DESTINATION ${REELMATIK_DOCDIR})
  list(APPEND packaged ${generated}/changelog.Debian.gz)
endif()
add_custom_target(packaging_files ALL DEPENDS ${packaged})

# --- The package test ----------------------------------------------------------
# It builds the Debian package from a copy of this source tree with
# dpkg-buildpackage (the package as shipped, with Debian's flags, whatever
# this tree's build type and compiler) and checks it, lintian included.
# They take minutes and do not depend on this tree's compiler: one tree of
# a machine is enough to run them.
option(REELMATIK_PACKAGE_TESTS "Build and check the Debian package in the tests" ON)
find_program(DPKG_BUILDPACKAGE dpkg-buildpackage)
if(REELMATIK_TESTS AND REELMATIK_PACKAGE_TESTS AND DPKG_BUILDPACKAGE)
  add_test(NAME package_install
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/test_package.sh ${PROJECT_SOURCE_DIR}
                   ${CMAKE_BINARY_DIR}/package-test ${CMAKE_COMMAND})
  set_tests_properties(package_install PROPERTIES TIMEOUT 600 LABELS package)
  # Two builds of the committed HEAD (not of the work tree's changes) in
  # other folders, zones and locales must give the same bytes; about a minute.
  find_program(GIT git)
  if(GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    add_test(NAME package_reproducible COMMAND bash ${PROJECT_SOURCE_DIR}/tools/reproducible.sh)
    set_tests_properties(package_reproducible PROPERTIES TIMEOUT 900 LABELS package)
  endif()
endif()
