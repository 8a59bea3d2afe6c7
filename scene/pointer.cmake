list(APPEND LUMIROOM_SCENE_SOURCES frmOpenGL_pointer.cpp)
