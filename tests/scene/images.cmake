find_package(ZLIB REQUIRED)

lumiroom_test(image_tests
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/ImageFixtures.h
        ${CMAKE_CURRENT_SOURCE_DIR}/IconReaderTests.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/ImageConversionTests.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/ImagePictureTests.cpp
    LINKS lumiroom_scene lumiroom_testsupport ZLIB::ZLIB
    GUI)
