lumiroom_bench(items_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ItemsBench.cpp LINKS lumiroom_scene)
