# vexitra_add_manifest(<target> <manifest file>)
# Embeds an application manifest (resource type 24, id 1) in a Windows
# program; does nothing in native builds. For programs without a resource
# script of their own.
function(vexitra_add_manifest target manifest)
    if(NOT VEXITRA_WINDOWS)
        return()
    endif()
    set(rc ${CMAKE_BINARY_DIR}/manifest/${target}.rc)
    file(WRITE ${rc} "1 24 \"${manifest}\"\n")
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${manifest})
endfunction()
