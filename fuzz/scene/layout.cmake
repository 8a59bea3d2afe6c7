# The layout file reader, built from its own sources so the fuzzer instruments them.
lumiroom_fuzz(fuzz_layout
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/FuzzLayout.cpp
        ${PROJECT_SOURCE_DIR}/scene/unitLayout.cpp
        ${PROJECT_SOURCE_DIR}/scene/unitLayoutXml.cpp
    LINKS lumiroom_platform Qt6::Core lumiroom_compiler_settings)
target_include_directories(fuzz_layout PRIVATE "${PROJECT_SOURCE_DIR}")
