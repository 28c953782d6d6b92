# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -DSW=sw.js.in -DDIR=pages -DFILES=a;b;... -P sw.cmake
# The service worker, its cache named by the build: a digest of every file
# it keeps, so a new build (any page changed) brings a new cache.
cmake_minimum_required(VERSION 3.20)
set(all "")
foreach(f ${FILES})
  file(SHA256 "${DIR}/${f}" digest)
  string(APPEND all "${f} ${digest}\n")
endforeach()
string(SHA256 build "${all}")
string(SUBSTRING "${build}" 0 16 build)
list(TRANSFORM FILES PREPEND "'")
list(TRANSFORM FILES APPEND "'")
list(JOIN FILES ", " files)
file(READ "${SW}" sw)
string(REPLACE "@BUILD@" "${build}" sw "${sw}")
string(REPLACE "@FILES@" "${files}" sw "${sw}")
file(WRITE "${DIR}/sw.js" "${sw}")
