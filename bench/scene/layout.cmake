# Saving and loading a 10,000-item layout, from the layout sources alone.
lumiroom_bench(layout_bench
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/LayoutBench.cpp
        ${PROJECT_SOURCE_DIR}/scene/unitLayout.cpp
        ${PROJECT_SOURCE_DIR}/scene/unitLayoutXml.cpp
    LINKS lumiroom_platform Qt6::Core)
target_include_directories(layout_bench PRIVATE "${PROJECT_SOURCE_DIR}")
