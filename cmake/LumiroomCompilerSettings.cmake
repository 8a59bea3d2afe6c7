# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Warnings for every target; tests take these alone.
add_library(lumiroom_warnings INTERFACE)
target_compile_options(lumiroom_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
if(LUMIROOM_WERROR)
    target_compile_options(lumiroom_warnings INTERFACE -Werror)
endif()
target_compile_definitions(lumiroom_warnings INTERFACE QT_NO_KEYWORDS)

# The program's own code: warnings and Qt's strictness.
add_library(lumiroom_compiler_settings INTERFACE)
target_link_libraries(lumiroom_compiler_settings INTERFACE lumiroom_warnings)

# Qt strictness: no bare signals/slots keywords (GLib has a struct field named
# "signals"), no implicit conversions from char*, fast string concatenation.
target_compile_definitions(lumiroom_compiler_settings INTERFACE
    QT_NO_KEYWORDS
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_USE_QSTRINGBUILDER
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

if(LUMIROOM_ASAN AND LUMIROOM_TSAN)
    message(FATAL_ERROR "LUMIROOM_ASAN and LUMIROOM_TSAN cannot be combined")
endif()

if(LUMIROOM_ASAN)
    set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${_san})
    add_link_options(${_san})
endif()

# lumiroom_sanitizer_runtime(<executable>): in the AddressSanitizer build, the program keeps
# every library it loads until it ends, so the leak checker sees the OpenGL driver's memory as
# reachable and can name the stacks of real leaks (cmake/sanitizers/KeepLibrariesLoaded.cpp).
# The ThreadSanitizer build keeps them too: it stops a program that unloads a library whose
# calls it was told to ignore (cmake/sanitizers/tsan.supp names the OpenGL driver).
# Does nothing in other builds.
function(lumiroom_sanitizer_runtime target)
    if(LUMIROOM_ASAN OR LUMIROOM_TSAN)
        target_sources(${target} PRIVATE
            "${PROJECT_SOURCE_DIR}/cmake/sanitizers/KeepLibrariesLoaded.cpp")
        target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=dlclose")
    endif()
endfunction()

if(LUMIROOM_TSAN)
    set(_san -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${_san})
    add_link_options(${_san})
endif()

# A fuzz build instruments every library, so the ones the fuzz targets link carry the fuzzer's
# coverage and the sanitizers. The sanitizer runtimes, linked into every program of such a build,
# also answer the coverage hooks in the programs that have no fuzzer.
if(LUMIROOM_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "Fuzz targets need clang (CC=clang CXX=clang++)")
    endif()
    if(LUMIROOM_TSAN)
        message(FATAL_ERROR "LUMIROOM_BUILD_FUZZ and LUMIROOM_TSAN cannot be combined")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
