#pragma once
// The desktop room exactly as the program builds it (BuildRoomGraph), with item boxes
// of the program's own kind standing in for desktop items. Shared by the example
// program and the render benchmark, so both show and measure the room users see.

#include "render/GLScene.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomGraph.h"

#include <QImage>
#include <QVector3D>

struct TRoomScene {
    TRoomScene();

    // A rectangle (0.1 thick, picture on top and bottom) or a cube, casting a shadow, in
    // the colours an item has at rest.
    TGLCubeIcon* AddIcon(const QImage& picture, float size, bool cube, const QVector3D& position);

    TGLScene Scene;
    TRoomGraph Graph;
};

// A 128 x 128 picture with a transparent border, like an item's icon.
QImage MakeSampleIcon(int index);
