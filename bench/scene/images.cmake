find_package(ZLIB REQUIRED)

lumiroom_bench(image_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ImageBench.cpp
    LINKS lumiroom_scene ZLIB::ZLIB)
target_include_directories(image_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests")
