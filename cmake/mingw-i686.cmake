# Cross build for 32-bit Windows with MinGW-w64. The -posix compiler variant
# gives std::thread; the runtime is linked statically so the programs run on a
# bare Windows (and Wine) without MinGW's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Floating point on SSE2, as in the 64-bit and native builds that the tests
# run: the x87 unit would keep intermediates in extended precision, so single
# precision steps (calibration, TUIO speeds) would round differently from the
# tested code. Every processor that runs a supported Windows has SSE2.
# 32-bit Windows only keeps the stack 4-byte aligned at the calls it makes
# into us (window procedures, thread starts, the frame library's callbacks),
# while SSE2 code may keep 16-byte aligned slots on the stack: -mstackrealign
# makes just those functions align their own frame. It is this target's
# default already; it is named so that it stays.
# scripts/check-x87 proves the result on the compiled objects.
set(VEXITRA_I686_FLAGS "-msse2 -mfpmath=sse -mstackrealign")
foreach(lang C CXX)
    if(NOT CMAKE_${lang}_FLAGS_INIT MATCHES "-mfpmath=sse")
        string(APPEND CMAKE_${lang}_FLAGS_INIT " ${VEXITRA_I686_FLAGS}")
    endif()
    # A build directory configured before these flags were required keeps
    # its cached flags; give it the missing ones rather than let it build
    # x87 code.
    if(DEFINED CACHE{CMAKE_${lang}_FLAGS} AND NOT "$CACHE{CMAKE_${lang}_FLAGS}" MATCHES "-mfpmath=sse")
        set(CMAKE_${lang}_FLAGS "$CACHE{CMAKE_${lang}_FLAGS} ${VEXITRA_I686_FLAGS}" CACHE STRING
            "Flags used by the compiler during all build types." FORCE)
    endif()
endforeach()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
