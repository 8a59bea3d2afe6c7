# Icon pictures: readers of icon files and of icon resources in programs, picture conversions,
# and the texture picture of a desktop item.
list(APPEND LUMIROOM_SCENE_SOURCES
    KFileBytes.cpp KFileBytes.h
    KPeResource.cpp KPeResource.h
    KExtIcon.cpp KExtIcon.h
    KGraphics.cpp KGraphics.h
    unitItemPicture.cpp unitItemPicture.h)
