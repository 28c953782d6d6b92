# SPDX-License-Identifier: GPL-2.0-or-later
# The hardening Debian's dpkg-buildflags asks of a package (hardening=+all):
# fortified libc calls, the stack protector, stack-clash and control-flow
# protection, a position-independent executable, read-only relocations bound
# at start-up. For the optimised build types that a
# release or the package is made from; the Debug and sanitizer builds keep
# their own flags (the sanitizers bring their own stack checks, and the
# fortified calls need optimisation).

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

set(REELMATIK_HARDENED_BUILD_TYPES Release RelWithDebInfo MinSizeRel)

# The browser build (emscripten) runs in the browser's own sandbox and has none of these. The
# Windows build (mingw-w64's GCC 12) fails on stack-clash protection with an internal error; its
# linker marks the programs for ASLR (high entropy) and DEP by itself.
if(CMAKE_BUILD_TYPE IN_LIST REELMATIK_HARDENED_BUILD_TYPES AND NOT REELMATIK_SANITIZE AND NOT EMSCRIPTEN AND NOT WIN32)
  set(REELMATIK_HARDENED ON)
  # -U first: a toolchain that already defines another level must not warn of a redefinition.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  # -Werror=format-security is refused alone (it needs -Wformat, which -Wall gives the build).
  set(CMAKE_REQUIRED_FLAGS -Wformat)
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection -Wformat
               -Werror=format-security)
    string(MAKE_C_IDENTIFIER "REELMATIK_HAS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      add_compile_options(${flag})
    endif()
  endforeach()
  unset(CMAKE_REQUIRED_FLAGS)
  foreach(flag -Wl,-z,relro -Wl,-z,now)
    string(MAKE_C_IDENTIFIER "REELMATIK_LINKS${flag}" known)
    check_linker_flag(CXX ${flag} ${known})
    if(${known})
      add_link_options(${flag})
    endif()
  endforeach()
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
else()
  set(REELMATIK_HARDENED OFF)
endif()
