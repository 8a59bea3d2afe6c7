# The program's libraries: each belongs to the layer folder it is declared in (cmake/Layers.cmake).
include(Layers)

# lumiroom_include_root(<var> <folder>): sets <var> to a folder of the build tree that holds one
# symbolic link, <folder>, to the source folder of that name. On a target's include path it makes
# "<folder>/X.h" resolve and no other folder of the tree: with the whole source tree there, any
# file could include any other, whatever its target links.
function(lumiroom_include_root var folder)
    set(root "${PROJECT_BINARY_DIR}/include-roots/${folder}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" RESULT failed SYMBOLIC)
    if(failed)
        message(FATAL_ERROR "Cannot make the include root of ${folder}/: ${failed}")
    endif()
    set(${var} "${root}" PARENT_SCOPE)
endfunction()

# lumiroom_library(<target> SOURCES <file>... [PUBLIC <lib>...] [PRIVATE <lib>...]): a static
# library of the folder it is declared in, with the project's compiler settings. Its sources and
# its users include "<folder>/X.h"; users also see the folders of the libraries it links PUBLIC,
# so link PUBLIC exactly what its headers include. A library of another folder may be linked only
# when cmake/Layers.cmake lets this folder use that one.
function(lumiroom_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT folder IN_LIST LUMIROOM_LAYERS)
        message(FATAL_ERROR "${target}: ${folder}/ is not a layer; "
            "add it to cmake/Layers.cmake with the folders it may use")
    endif()
    foreach(lib IN LISTS ARG_PUBLIC ARG_PRIVATE)
        set(layer "")
        if(TARGET ${lib})
            get_target_property(layer ${lib} LUMIROOM_LAYER)
        elseif(lib MATCHES "^lumiroom_")
            message(FATAL_ERROR "${target} links ${lib}, which is not declared yet: a folder uses "
                "only the folders before it in cmake/Layers.cmake, and those are added first")
        endif()
        if(layer AND NOT layer STREQUAL folder AND NOT layer IN_LIST LUMIROOM_LAYER_${folder}_USES)
            message(FATAL_ERROR "${target} links ${lib}, but ${folder}/ may not use ${layer}/ "
                "(cmake/Layers.cmake)")
        endif()
    endforeach()

    add_library(${target} STATIC ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES LUMIROOM_LAYER ${folder})
    lumiroom_include_root(root ${folder})
    target_include_directories(${target} PUBLIC "${root}")
    target_link_libraries(${target}
        PUBLIC ${ARG_PUBLIC}
        PRIVATE ${ARG_PRIVATE} lumiroom_compiler_settings)
endfunction()
