# Holds the program to the layer table of cmake/Layers.cmake:
#
#   cmake -DTREE=<source tree> -P cmake/CheckLayers.cmake
#       fails, naming each file and include, when a file of a layer folder includes a folder of
#       the tree that its layer may not use. The first component of the normalised path names
#       the folder ("render/X.h", <render/X.h>, and "render/../app/X.h" is app/). A quoted include that exists beside the including file is
#       found there first, as the compiler finds it, so "../render/X.h" names the folder it lands
#       in and cannot slip past. Includes of the file's own folder and of libraries outside the
#       tree (<QString>, <X11/Xlib.h>) are always allowed.
#
#   cmake -DDOCS=<docs/ARCHITECTURE.md> -P cmake/CheckLayers.cmake
#       fails when the last column ("may include") of the document's subsystem table names other
#       folders for a layer than the table does, or when a layer has no row.
#
# The build enforces most of the table by itself (include roots and link checks); this catches
# the rest: relative includes, and headers whose folder is visible through some other link.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/Layers.cmake")

if(NOT DEFINED TREE AND NOT DEFINED DOCS)
    message(FATAL_ERROR "Give -DTREE=<source tree> and/or -DDOCS=<architecture document>")
endif()

# The table itself: a layer uses only layers before it, so the layers can never form a cycle.
set(earlier "")
foreach(layer IN LISTS LUMIROOM_LAYERS)
    foreach(used IN LISTS LUMIROOM_LAYER_${layer}_USES)
        if(NOT used IN_LIST earlier)
            message(FATAL_ERROR "cmake/Layers.cmake: ${layer} uses ${used}, which is not listed "
                "before it in LUMIROOM_LAYERS")
        endif()
    endforeach()
    list(APPEND earlier ${layer})
endforeach()

# "render/, platform/" or "no folder of ours", for messages.
function(describe_uses layer out)
    if(LUMIROOM_LAYER_${layer}_USES)
        list(JOIN LUMIROOM_LAYER_${layer}_USES "/, " text)
        set(${out} "${text}/" PARENT_SCOPE)
    else()
        set(${out} "no folder of ours" PARENT_SCOPE)
    endif()
endfunction()

if(DEFINED TREE)
    get_filename_component(tree "${TREE}" ABSOLUTE)
    set(broken "")
    foreach(layer IN LISTS LUMIROOM_LAYERS)
        file(GLOB_RECURSE files LIST_DIRECTORIES false
            "${tree}/${layer}/*.h" "${tree}/${layer}/*.hpp" "${tree}/${layer}/*.cpp"
            "${tree}/${layer}/*.cc")
        list(SORT files)
        foreach(file IN LISTS files)
            get_filename_component(dir "${file}" DIRECTORY)
            file(RELATIVE_PATH shown "${tree}" "${file}")
            file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
            foreach(line IN LISTS lines)
                if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
                    continue()
                endif()
                set(quote "${CMAKE_MATCH_1}")
                set(path "${CMAKE_MATCH_2}")
                set(folder "")
                if(quote STREQUAL "\"" AND EXISTS "${dir}/${path}")
                    get_filename_component(landed "${dir}/${path}" ABSOLUTE)
                    file(RELATIVE_PATH landed "${tree}" "${landed}")
                    if(landed MATCHES "^([^/.][^/]*)/")
                        set(folder "${CMAKE_MATCH_1}")
                    endif()
                else()
                    # The folder the path lands in, not the one it starts with:
                    # "render/../app/X.h" is app/X.h. A path that climbs out of the include
                    # roots ("../X.h" not beside the file) lands in no folder the layer may use.
                    cmake_path(NORMAL_PATH path OUTPUT_VARIABLE normal)
                    if(normal MATCHES "^\\.\\./")
                        set(folder "..")
                    elseif(normal MATCHES "^([^/.][^/]*)/")
                        # Not in the same condition: ${CMAKE_MATCH_1} would be expanded before
                        # the match that sets it.
                        if(IS_DIRECTORY "${tree}/${CMAKE_MATCH_1}")
                            set(folder "${CMAKE_MATCH_1}")
                        endif()
                    endif()
                endif()
                if(folder AND NOT folder STREQUAL layer
                        AND NOT folder IN_LIST LUMIROOM_LAYER_${layer}_USES)
                    describe_uses(${layer} allowed)
                    string(STRIP "${line}" line)
                    list(APPEND broken "  ${shown}: ${line}   (${layer}/ may use ${allowed})")
                endif()
            endforeach()
        endforeach()
    endforeach()
    if(broken)
        list(JOIN broken "\n" text)
        message(FATAL_ERROR "Includes that break the layers of cmake/Layers.cmake:\n${text}\n"
            "Include through a layer that may, or move the code. If the design has changed, "
            "change cmake/Layers.cmake, the libraries' link lines and docs/ARCHITECTURE.md "
            "together.")
    endif()
    message(STATUS "Every include of ${tree} keeps to the layers")
endif()

if(DEFINED DOCS)
    file(READ "${DOCS}" text)
    # One list item a line: semicolons would split a line and brackets would join lines.
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "[" "(" text "${text}")
    string(REPLACE "]" ")" text "${text}")
    string(REPLACE "\n" ";" rows "${text}")
    set(disagreements "")
    foreach(layer IN LISTS LUMIROOM_LAYERS)
        set(found FALSE)
        foreach(row IN LISTS rows)
            if(NOT row MATCHES "^\\| `${layer}/` \\|")
                continue()
            endif()
            set(found TRUE)
            # The last cell of the row.
            string(REGEX MATCH "\\|([^|]*)\\|[ \t]*$" cell "${row}")
            string(STRIP "${CMAKE_MATCH_1}" said)
            string(REGEX MATCHALL "`[a-z]+/`" named "${said}")
            string(REGEX REPLACE "[`/]" "" named "${named}")
            set(expected ${LUMIROOM_LAYER_${layer}_USES})
            list(SORT named)
            list(SORT expected)
            if(NOT "${named}" STREQUAL "${expected}")
                describe_uses(${layer} allowed)
                list(APPEND disagreements
                    "  ${layer}/: the document says \"${said}\", the table says ${allowed}")
            endif()
        endforeach()
        if(NOT found)
            list(APPEND disagreements "  ${layer}/: no row in the subsystem table")
        endif()
    endforeach()
    if(disagreements)
        list(JOIN disagreements "\n" text)
        message(FATAL_ERROR "${DOCS} disagrees with cmake/Layers.cmake:\n${text}")
    endif()
    message(STATUS "${DOCS} agrees with the layers")
endif()
