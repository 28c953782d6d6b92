# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -DSHELL=shell.html.in -DSCRIPT=program.js -DPROGRAM=name -DTITLE=t -DDESCRIPTION=d
#       -DTOUCH_KEYS=k -DKEYS=k -DMENU=m -DZOOM=z -DICON=icon.svg -DOUT=page.html -P page.cmake
# One page: the shell with the program's whole script and its icon inlined.
# Without SCRIPT, the page (the index) only has its icon inlined.
cmake_minimum_required(VERSION 3.20)
file(READ "${SHELL}" page)
# The icon as a data: URL in a double-quoted attribute: the characters that
# would end the attribute or mean something in a URL are escaped.
file(READ "${ICON}" icon)
string(REPLACE "%" "%25" icon "${icon}")
string(REPLACE "#" "%23" icon "${icon}")
string(REPLACE "\"" "'" icon "${icon}")
string(REPLACE "<" "%3C" icon "${icon}")
string(REPLACE ">" "%3E" icon "${icon}")
string(REPLACE "&" "%26" icon "${icon}")
string(REPLACE "\n" " " icon "${icon}")
string(REPLACE "@PAGE_ICON@" "data:image/svg+xml,${icon}" page "${page}")
if(NOT SCRIPT)
  file(WRITE "${OUT}" "${page}")
  return()
endif()
file(READ "${SCRIPT}" script)
string(REPLACE "@PAGE_PROGRAM@" "${PROGRAM}" page "${page}")
string(REPLACE "@PAGE_TITLE@" "${TITLE}" page "${page}")
string(REPLACE "@PAGE_DESCRIPTION@" "${DESCRIPTION}" page "${page}")
string(REPLACE "@TOUCH_KEYS@" "${TOUCH_KEYS}" page "${page}")
string(REPLACE "@KEYS@" "${KEYS}" page "${page}")
string(REPLACE "@MENU@" "${MENU}" page "${page}")
string(REPLACE "@ZOOM@" "${ZOOM}" page "${page}")
string(FIND "${script}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${SCRIPT} holds </script and cannot be inlined")
endif()
string(REPLACE "{{{ SCRIPT }}}" "<script>\n${script}</script>" page "${page}")
file(WRITE "${OUT}" "${page}")
