# SPDX-License-Identifier: GPL-2.0-or-later
# The programs' words in the user's language: the catalogues of po/ compiled
# by GNU msgfmt (Debian gettext) into the build tree's locale/ (where the
# tests find them through REELMATIK_LOCALEDIR) and installed in the prefix's
# share/locale, one domain "reelmatik" for both programs; the translated
# manual pages of man/<language>/ beside the English ones.

if(EMSCRIPTEN)
  return()
endif()

set(REELMATIK_LANGUAGES tr)
# Where users report bugs, said by --help; none is configured by default,
# and without one --help has no such line.
set(REELMATIK_BUG_ADDRESS "" CACHE STRING "The address --help gives for bug reports (empty: no bug line)")
# The programs find the catalogues from where they are installed (games/ ->
# ../share/locale), whatever the prefix; the configured one is the fallback.
file(RELATIVE_PATH locale_from_program /prefix/${REELMATIK_GAMESDIR} /prefix/${CMAKE_INSTALL_LOCALEDIR})
if(TARGET console_terminal)
  target_compile_definitions(console_terminal PRIVATE CONSOLE_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}"
                                                      CONSOLE_LOCALEDIR_FROM_PROGRAM="${locale_from_program}"
                                                      CONSOLE_BUGS="${REELMATIK_BUG_ADDRESS}")
endif()

find_program(MSGFMT msgfmt REQUIRED)
set(catalogues)
foreach(language ${REELMATIK_LANGUAGES})
  set(mo ${REELMATIK_BUILD_LOCALEDIR}/${language}/LC_MESSAGES/reelmatik.mo)
  add_custom_command(OUTPUT ${mo}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${REELMATIK_BUILD_LOCALEDIR}/${language}/LC_MESSAGES
                     COMMAND ${MSGFMT} --check -o ${mo} ${PROJECT_SOURCE_DIR}/po/${language}.po
                     DEPENDS ${PROJECT_SOURCE_DIR}/po/${language}.po VERBATIM)
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
  list(APPEND catalogues ${mo})
  file(MAKE_DIRECTORY ${generated}/${language})
  foreach(program reelmatik cizim)
    reelmatik_gzip(${PROJECT_SOURCE_DIR}/man/${language}/${program}.6 ${generated}/${language}/${program}.6.gz)
    install(FILES ${generated}/${language}/${program}.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}/man6)
    list(APPEND catalogues ${generated}/${language}/${program}.6.gz)
  endforeach()
endforeach()
add_custom_target(catalogues ALL DEPENDS ${catalogues})
foreach(program reelmatik cizim)
  add_dependencies(${program} catalogues)
endforeach()

# The template the translations start from, made again from the sources
# with `cmake --build <dir> --target reelmatik-pot`.
find_program(XGETTEXT xgettext)
if(XGETTEXT)
  add_custom_target(reelmatik-pot
                    COMMAND ${XGETTEXT} --from-code=UTF-8 --language=C++ --keyword=tr --keyword=N_ --add-comments=TRANSLATORS:
                            --package-name=reelmatik --package-version=${PROJECT_VERSION}
                            --msgid-bugs-address=${REELMATIK_BUG_ADDRESS} --no-location --sort-output
                            -o po/reelmatik.pot console/terminal/entry.cpp console/usage.hpp console/windows/entry.cpp reelmatik/reelmatik.cpp cizim/cizim.cpp
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
endif()
