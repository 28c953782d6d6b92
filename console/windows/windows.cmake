# SPDX-License-Identifier: GPL-2.0-or-later
# The host in the Windows console, built by Debian's mingw-w64 (the preset
# `windows`, cmake/mingw-w64.cmake): one static .exe a program, the words in
# both languages built in (Debian has no gettext for this compiler), and a
# zip with both programs, the README and the licence.

list(APPEND CONSOLE_SOURCES console/windows/entry.cpp console/windows/host.cpp console/windows/words.cpp)

function(windows_console_setup)
  set(catalogue ${CMAKE_BINARY_DIR}/windows/catalogue_tr.inc)
  add_custom_command(OUTPUT ${catalogue}
                     COMMAND ${CMAKE_COMMAND} -DPO=${PROJECT_SOURCE_DIR}/po/tr.po -DOUT=${catalogue}
                             -P ${PROJECT_SOURCE_DIR}/console/windows/catalogue.cmake
                     DEPENDS ${PROJECT_SOURCE_DIR}/po/tr.po ${PROJECT_SOURCE_DIR}/console/windows/catalogue.cmake
                     VERBATIM)
  target_sources(console PRIVATE ${catalogue})
  target_include_directories(console PRIVATE ${CMAKE_BINARY_DIR}/windows)
  target_compile_definitions(console PRIVATE CONSOLE_BUGS="${REELMATIK_BUG_ADDRESS}" UNICODE _UNICODE)
  # winmm: the timer's resolution of a millisecond, for the waits.
  target_link_libraries(console PUBLIC winmm shell32)
  # Nothing beside the .exe: the C++ and C runtimes and winpthread linked in;
  # no symbols (a debugger on Windows would not read GCC's anyway).
  target_link_options(console INTERFACE -static -s)
endfunction()

function(windows_console_package)
  set(zip ${CMAKE_BINARY_DIR}/reelmatik-${PROJECT_VERSION}-windows.zip)
  set(staging ${CMAKE_BINARY_DIR}/zip/reelmatik-${PROJECT_VERSION})
  add_custom_command(OUTPUT ${zip}
                     COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${staging}
                     COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:reelmatik> $<TARGET_FILE:cizim> ${staging}
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${staging}/README.md
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/COPYING ${staging}/COPYING.txt
                     COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
                             ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip reelmatik-${PROJECT_VERSION}
                     DEPENDS reelmatik cizim ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/COPYING
                     VERBATIM)
  add_custom_target(windows_zip ALL DEPENDS ${zip})
endfunction()
