# The suite's one version number is the one given to project() in the top
# CMakeLists.txt. From there it reaches each shipped Windows image as its file
# properties (a VERSIONINFO resource) and the installer through
# <build>/version.txt, which scripts/package hands to makensis.

file(WRITE ${CMAKE_BINARY_DIR}/version.txt "${PROJECT_VERSION}\n")

# vexitra_add_version_info(<target> "<file description>" "<original file name>")
# Gives a Windows program or DLL its file properties; does nothing in native
# builds. A target may carry only one VERSIONINFO, so the programs' own
# resource scripts have none.
function(vexitra_add_version_info target description original_name)
    if(NOT VEXITRA_WINDOWS)
        return()
    endif()
    set(VI_DESCRIPTION "${description}")
    set(VI_ORIGINAL_NAME "${original_name}")
    get_filename_component(VI_INTERNAL_NAME "${original_name}" NAME_WE)
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "SHARED_LIBRARY")
        set(VI_FILE_TYPE "VFT_DLL")
    else()
        set(VI_FILE_TYPE "VFT_APP")
    endif()
    set(rc ${CMAKE_BINARY_DIR}/versioninfo/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
