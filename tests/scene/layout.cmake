# The layout document needs no window: its tests build its sources on their own, so they run
# (and fail only for their own faults) without the rest of the scene library.
lumiroom_test(layout_tests
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/LayoutTests.cpp
        ${PROJECT_SOURCE_DIR}/scene/unitLayout.cpp
        ${PROJECT_SOURCE_DIR}/scene/unitLayoutXml.cpp
    LINKS lumiroom_platform Qt6::Core)
target_include_directories(layout_tests PRIVATE "${PROJECT_SOURCE_DIR}")
