lumiroom_test(pointer_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PointerTests.cpp
    LINKS lumiroom_scene lumiroom_testsupport Qt6::Test
    GUI)
