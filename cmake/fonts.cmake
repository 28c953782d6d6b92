# SPDX-License-Identifier: GPL-2.0-or-later
# The pixel display draws with the CP857 fonts of Debian's console-data (GPL-2):
# at build time they are unpacked and turned into constexpr tables by our own
# PSF reader, tools/fontgen. The browser pages draw with them, and cizim
# keeps its drawing in a PNG drawn with them.
set(CONSOLE_FONT_DIR /usr/share/consolefonts CACHE PATH "Where console-data keeps its fonts")
set(fonts_found TRUE)
foreach(size 8x16 8x8)
  if(NOT EXISTS ${CONSOLE_FONT_DIR}/cp857-${size}.psf.gz)
    set(fonts_found FALSE)
  endif()
endforeach()
if(NOT fonts_found)
  message(FATAL_ERROR "No CP857 fonts in ${CONSOLE_FONT_DIR}: apt-get install console-data")
endif()

# The PSF reader is the font generator's alone; its test links it too.
add_library(psf STATIC tools/fontgen/psf.cpp)
target_include_directories(psf PUBLIC ${PROJECT_SOURCE_DIR})
add_executable(fontgen tools/fontgen/fontgen.cpp)
target_link_libraries(fontgen PRIVATE psf)
if(EMSCRIPTEN)
  # Built by emcc, it runs under node and reads the real files.
  # Under Node 20 the loader of a separate .wasm fails, so the module is embedded.
  target_link_options(fontgen PRIVATE -sNODERAWFS=1 -sSINGLE_FILE=1)
endif()

set(font_dir ${PROJECT_BINARY_DIR}/fonts)
file(MAKE_DIRECTORY ${font_dir})
set(font_args)
set(font_files)
foreach(size 8x16 8x8)
  add_custom_command(
    OUTPUT ${font_dir}/cp857-${size}.psf
    COMMAND ${CMAKE_COMMAND} -DIN=${CONSOLE_FONT_DIR}/cp857-${size}.psf.gz -DOUT=${font_dir}/cp857-${size}.psf
            -P ${PROJECT_SOURCE_DIR}/cmake/gunzip.cmake
    DEPENDS ${CONSOLE_FONT_DIR}/cp857-${size}.psf.gz ${PROJECT_SOURCE_DIR}/cmake/gunzip.cmake
    VERBATIM)
  list(APPEND font_args cp857_${size} ${font_dir}/cp857-${size}.psf)
  list(APPEND font_files ${font_dir}/cp857-${size}.psf)
endforeach()
add_custom_command(
  OUTPUT ${font_dir}/console_fonts.hpp
  COMMAND fontgen ${font_dir}/console_fonts.hpp ${font_args}
  DEPENDS fontgen ${font_files}
  VERBATIM)

# The VGA's picture of the screen (console/pixels), drawn with these tables:
# built here, where the tables are made.
add_library(console_pixels STATIC console/pixels/pixels.cpp ${font_dir}/console_fonts.hpp)
target_include_directories(console_pixels PRIVATE ${font_dir})
target_link_libraries(console_pixels PUBLIC console)
