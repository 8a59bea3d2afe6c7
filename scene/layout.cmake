# The item layout file: the document, its reader and writer.
list(APPEND LUMIROOM_SCENE_SOURCES unitLayout.cpp unitLayout.h unitLayoutXml.cpp)
