# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -DSHELL=shell.html.in -DSCRIPT=program.js -DTITLE=t -DTOUCH_KEYS=k -DOUT=page.html -P page.cmake
# One page: the shell with the program's whole script inlined.
cmake_minimum_required(VERSION 3.20)
file(READ "${SHELL}" page)
file(READ "${SCRIPT}" script)
string(REPLACE "@PAGE_TITLE@" "${TITLE}" page "${page}")
string(REPLACE "@TOUCH_KEYS@" "${TOUCH_KEYS}" page "${page}")
string(FIND "${script}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${SCRIPT} holds </script and cannot be inlined")
endif()
string(REPLACE "{{{ SCRIPT }}}" "<script>\n${script}</script>" page "${page}")
file(WRITE "${OUT}" "${page}")
