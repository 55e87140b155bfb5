# Cross build for 64-bit Windows with clang 15 in mingw mode, against Debian's
# mingw-w64 headers and libraries, linked by GNU ld (lld would write an export
# table with ordinal base 0). Everything but the compilers is the GCC build's.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-x86_64.cmake)
set(CMAKE_C_COMPILER clang-15)
set(CMAKE_CXX_COMPILER clang++-15)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)

# clang looks for GCC's files in lib/gcc/<triple>/12, where Debian has
# 12-win32, and would fall back to the host's libstdc++. A sysroot of links
# in the build tree lays the toolchain out as clang expects it.
if(NOT CMAKE_SYSROOT)
    set(CMAKE_SYSROOT ${CMAKE_BINARY_DIR}/clang-sysroot)
endif()
if(NOT EXISTS ${CMAKE_SYSROOT}/x86_64-w64-mingw32)
    file(MAKE_DIRECTORY ${CMAKE_SYSROOT}/lib/gcc/x86_64-w64-mingw32)
    file(CREATE_LINK /usr/lib/gcc/x86_64-w64-mingw32/12-win32 ${CMAKE_SYSROOT}/lib/gcc/x86_64-w64-mingw32/12 SYMBOLIC)
    file(CREATE_LINK /usr/x86_64-w64-mingw32 ${CMAKE_SYSROOT}/x86_64-w64-mingw32 SYMBOLIC)
endif()
