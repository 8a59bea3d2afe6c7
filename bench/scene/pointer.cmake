# The pointer's hover test and the whole frame on the 3D desktop with 500 items.
# Needs a display (run under xvfb-run).
lumiroom_bench(pointer_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PointerBench.cpp
    LINKS lumiroom_scene Qt6::Test Qt6::Widgets)
