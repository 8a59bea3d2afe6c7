# The layer check on small trees written here: it must pass a tree that keeps to the layers and
# name every include of a tree that breaks them, however the include is written; likewise for the
# architecture document. A check that let everything through would otherwise pass unseen.
#
#   cmake -DCHECKER=<cmake/CheckLayers.cmake> -DWORK=<scratch folder> -P CheckLayersTests.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(cmake_dir "${CHECKER}" DIRECTORY)
include("${cmake_dir}/Layers.cmake")

file(REMOVE_RECURSE "${WORK}")
set(failures "")

# put(<file under WORK> <line>...)
function(put file)
    list(JOIN ARGN "\n" text)
    file(WRITE "${WORK}/${file}" "${text}\n")
endfunction()

# check(<name> PASSES|FAILS <checker arguments>...): runs the checker, keeps its output in
# <name>_output, and records a failure when it does not end as expected.
function(check name expectation)
    execute_process(COMMAND "${CMAKE_COMMAND}" ${ARGN} -P "${CHECKER}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${name}_output "${output}" PARENT_SCOPE)
    if(expectation STREQUAL "PASSES" AND NOT rc EQUAL 0)
        set(failures "${failures}\n${name}: the check failed a good input:\n${output}"
            PARENT_SCOPE)
    elseif(expectation STREQUAL "FAILS" AND rc EQUAL 0)
        set(failures "${failures}\n${name}: the check passed a broken input:\n${output}"
            PARENT_SCOPE)
    endif()
endfunction()

# expect_named(<name> <text>...): each text must appear in the check's output.
function(expect_named name)
    foreach(text IN LISTS ARGN)
        string(FIND "${${name}_output}" "${text}" at)
        if(at EQUAL -1)
            string(APPEND failures "\n${name}: not named: ${text}")
        endif()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

# expect_not_named(<name> <text>...): no text may appear in the check's output.
function(expect_not_named name)
    foreach(text IN LISTS ARGN)
        string(FIND "${${name}_output}" "${text}" at)
        if(NOT at EQUAL -1)
            string(APPEND failures "\n${name}: wrongly named: ${text}")
        endif()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

# A tree that keeps to the layers: own-folder includes with and without the folder, relative ones
# that stay in the folder, libraries outside the tree, and tests, which are not a layer.
set(good "${WORK}/good")
put(good/render/GLScene.h "#pragma once" "#include <QMatrix4x4>")
put(good/render/GLScene.cpp "#include \"render/GLScene.h\"" "#include \"GLScene.h\""
    "#include <GL/gl.h>")
put(good/physics/unitNewtonImport.h "#pragma once" "#include <array>")
put(good/platform/ShellItemId.h "#pragma once" "#include <QByteArray>")
put(good/platform/GioPtr.h "#pragma once" "#include <gio/gio.h>" "#include <X11/Xlib.h>")
put(good/settings/unitConfig.h "#pragma once" "#include \"render/GLScene.h\""
    "  #  include <platform/ShellItemId.h>")
put(good/scene/frmOpenGL.h "#pragma once" "#include \"physics/unitNewtonImport.h\""
    "#include \"settings/unitConfig.h\"")
put(good/scene/parts/Helper.cpp "#include \"../frmOpenGL.h\"")
put(good/scene/parts/Round.cpp "#include \"scene/./parts/../frmOpenGL.h\"")
put(good/app/main.cpp "#include \"scene/frmOpenGL.h\"" "#include \"platform/ShellItemId.h\"")
put(good/tests/support/TempHome.h "#pragma once")
put(good/tests/scene/SceneTests.cpp "#include \"app/main.h\"" "#include \"support/TempHome.h\"")
check(good_tree PASSES -DTREE=${good})

# The same tree with includes that break the layers, one way of writing them each.
set(bad "${WORK}/bad")
file(COPY "${good}/" DESTINATION "${bad}")
put(bad/render/GLPick.cpp "#include \"render/GLScene.h\"" "#include \"physics/unitNewtonImport.h\"")
put(bad/physics/Body.h "#pragma once" "  #  include <platform/ShellItemId.h>")
put(bad/settings/unitTheme.cpp "#include \"../scene/frmOpenGL.h\"")
put(bad/platform/icons/Icons.cpp "#include \"../../render/GLScene.h\"")
put(bad/scene/unitIconItem.cpp "#include \"app/frmMain.h\"")
put(bad/app/frmMain.cpp "#include \"tests/support/TempHome.h\"")
put(bad/render/GLShadow.cpp "#include \"render/../app/frmMain.h\"")
put(bad/physics/Step.cpp "#include <physics/../scene/frmOpenGL.h>")
put(bad/platform/Climb.cpp "#include \"platform/../../outside/X.h\"")
check(bad_tree FAILS -DTREE=${bad})
expect_named(bad_tree
    "render/GLPick.cpp: #include \"physics/unitNewtonImport.h\""
    "physics/Body.h: #  include <platform/ShellItemId.h>"
    "settings/unitTheme.cpp: #include \"../scene/frmOpenGL.h\""
    "platform/icons/Icons.cpp: #include \"../../render/GLScene.h\""
    "scene/unitIconItem.cpp: #include \"app/frmMain.h\""
    "app/frmMain.cpp: #include \"tests/support/TempHome.h\""
    "render/GLShadow.cpp: #include \"render/../app/frmMain.h\""
    "physics/Step.cpp: #include <physics/../scene/frmOpenGL.h>"
    "platform/Climb.cpp: #include \"platform/../../outside/X.h\"")
expect_not_named(bad_tree "GLScene.cpp" "unitConfig.h:" "frmOpenGL.h:" "Helper.cpp" "Round.cpp"
    "main.cpp" "SceneTests.cpp")

# Architecture documents written from the table, with the semicolons and brackets that real
# prose has; one agrees, one gives settings/ a folder too many and has no row for app/. Built as
# plain text: as CMake lists, those semicolons and brackets would split and join the rows.
set(head "# Architecture\n\n| folder | targets | what it holds | other libraries | may include |\n")
string(APPEND head "| --- | --- | --- | --- | --- |\n")
set(agrees "${head}")
set(disagrees "${head}")
foreach(layer IN LISTS LUMIROOM_LAYERS)
    set(cell "nothing of ours")
    if(LUMIROOM_LAYER_${layer}_USES)
        list(TRANSFORM LUMIROOM_LAYER_${layer}_USES REPLACE "(.+)" "`\\1/`" OUTPUT_VARIABLE named)
        list(JOIN named ", " cell)
    endif()
    set(row "| `${layer}/` | `lumiroom_${layer}` | what it holds; see [the notes](notes.md) | Qt |")
    string(APPEND agrees "${row} ${cell} |\n")
    if(layer STREQUAL "settings")
        string(APPEND disagrees "${row} ${cell}, `scene/` |\n")
    elseif(NOT layer STREQUAL "app")
        string(APPEND disagrees "${row} ${cell} |\n")
    endif()
endforeach()
set(tail "| `data/` | | pictures | | |\n\nText that mentions `scene/` and `app/` in passing.\n")
file(WRITE "${WORK}/docs/agrees.md" "${agrees}${tail}")
file(WRITE "${WORK}/docs/disagrees.md" "${disagrees}${tail}")
check(agreeing_document PASSES -DDOCS=${WORK}/docs/agrees.md)
check(disagreeing_document FAILS -DDOCS=${WORK}/docs/disagrees.md)
expect_named(disagreeing_document "settings/: the document says" "app/: no row")
expect_not_named(disagreeing_document "render/:" "scene/: ")

if(failures)
    message(FATAL_ERROR "The layer check misjudged:${failures}")
endif()
