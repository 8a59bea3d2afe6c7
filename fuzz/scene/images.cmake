# Fuzz targets of the picture readers. The readers' sources are compiled into each target so
# that they carry the fuzzer's coverage instrumentation.
set(LUMIROOM_ICON_READER_SOURCES
    ${PROJECT_SOURCE_DIR}/scene/KFileBytes.cpp
    ${PROJECT_SOURCE_DIR}/scene/KPeResource.cpp
    ${PROJECT_SOURCE_DIR}/scene/KExtIcon.cpp
    ${PROJECT_SOURCE_DIR}/scene/KGraphics.cpp)

lumiroom_fuzz(fuzz_ico
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FuzzIco.cpp ${LUMIROOM_ICON_READER_SOURCES}
    LINKS Qt6::Gui)
lumiroom_fuzz(fuzz_pe_icon
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FuzzPeIcon.cpp ${LUMIROOM_ICON_READER_SOURCES}
    LINKS Qt6::Gui)
foreach(target fuzz_ico fuzz_pe_icon)
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE lumiroom_compiler_settings)
endforeach()

# Seeds for both targets, written by the same builders the tests use.
find_package(ZLIB REQUIRED)
add_executable(fuzz_icon_seeds ${CMAKE_CURRENT_SOURCE_DIR}/MakeIconSeeds.cpp)
target_include_directories(fuzz_icon_seeds PRIVATE "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(fuzz_icon_seeds PRIVATE Qt6::Gui ZLIB::ZLIB)
