# oscpack: Debian's package natively; for Windows, Debian's source package
# compiled here with the cross compiler (scripts/build fetches it into the
# build directory and passes OSCPACK_SOURCE_DIR).
if(VEXITRA_WINDOWS)
    set(OSCPACK_SOURCE_DIR "" CACHE PATH "Unpacked oscpack source for the cross build")
    if(NOT EXISTS "${OSCPACK_SOURCE_DIR}/osc/OscOutboundPacketStream.cpp")
        message(FATAL_ERROR "OSCPACK_SOURCE_DIR must name oscpack's source (scripts/build fetches it)")
    endif()
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        # oscpack takes "long" as its 64-bit integer on every x86-64 target,
        # but long has 32 bits on 64-bit Windows. Build a copy whose header
        # says so; the 32-bit product build uses the source as it is.
        set(OSCPACK_PATCHED_DIR ${CMAKE_BINARY_DIR}/oscpack-win64)
        file(COPY ${OSCPACK_SOURCE_DIR}/osc ${OSCPACK_SOURCE_DIR}/ip DESTINATION ${OSCPACK_PATCHED_DIR})
        file(READ ${OSCPACK_SOURCE_DIR}/osc/OscTypes.h OSC_TYPES)
        string(REPLACE "#elif defined(__x86_64__) || defined(_M_X64)"
                       "#elif (defined(__x86_64__) || defined(_M_X64)) && !defined(_WIN32)"
                       OSC_TYPES "${OSC_TYPES}")
        file(WRITE ${OSCPACK_PATCHED_DIR}/osc/OscTypes.h "${OSC_TYPES}")
        set(OSCPACK_SOURCE_DIR ${OSCPACK_PATCHED_DIR})
    endif()
    add_library(oscpack STATIC
        ${OSCPACK_SOURCE_DIR}/ip/IpEndpointName.cpp
        ${OSCPACK_SOURCE_DIR}/ip/win32/NetworkingUtils.cpp
        ${OSCPACK_SOURCE_DIR}/ip/win32/UdpSocket.cpp
        ${OSCPACK_SOURCE_DIR}/osc/OscTypes.cpp
        ${OSCPACK_SOURCE_DIR}/osc/OscReceivedElements.cpp
        ${OSCPACK_SOURCE_DIR}/osc/OscPrintReceivedElements.cpp
        ${OSCPACK_SOURCE_DIR}/osc/OscOutboundPacketStream.cpp)
    target_include_directories(oscpack SYSTEM PUBLIC ${OSCPACK_SOURCE_DIR})
    target_compile_options(oscpack PRIVATE -w)
    target_link_libraries(oscpack PUBLIC ws2_32 winmm)
else()
    find_path(OSCPACK_INCLUDE_DIR osc/OscTypes.h PATH_SUFFIXES oscpack REQUIRED)
    find_library(OSCPACK_LIBRARY oscpack REQUIRED)
    add_library(oscpack INTERFACE)
    target_include_directories(oscpack SYSTEM INTERFACE ${OSCPACK_INCLUDE_DIR})
    target_link_libraries(oscpack INTERFACE ${OSCPACK_LIBRARY})
endif()
