/*
 * Models the room in plain members, with one array slot per wall plane, so that a record can work
 * without a 3D form. Nothing is drawn, but theme pictures are really loaded, and their file, size
 * and tiling are noted under a material number.
 */
#include "settings/unitConfigScene.h"

#include "settings/unitTheme.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace {

// The enumerators count from 0 in declaration order and index the four-element arrays, so a new
// plane needs larger arrays too.
std::size_t IndexOf(TWallPlane plane) {
    return static_cast<std::size_t>(plane);
}

} // namespace

QString WallPlaneName(TWallPlane plane) {
    switch (plane) {
    case TWallPlane::Bottom:
        return QStringLiteral("GL_Floor_Bottom");
    case TWallPlane::Back:
        return QStringLiteral("GL_Floor_Back");
    case TWallPlane::Left:
        return QStringLiteral("GL_Floor_Left");
    case TWallPlane::Right:
        return QStringLiteral("GL_Floor_Right");
    }
    return QString();
}

TMemoryConfigScene::TMemoryConfigScene() {
    // The room's built-in plain colour (0, 128, 192).
    planeColors.fill(ColorValueToSceneColor(ColorValueFromRgb(0, 128, 192), 1.0f));
    // The screen list needs a QGuiApplication; the cast gives null for a console application or
    // none. The areas are read once, here.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        for (const QScreen* screen : QGuiApplication::screens())
            monitorWorkAreas.append(screen->availableGeometry());
    }
}

TSceneColor TMemoryConfigScene::PlaneColor(TWallPlane plane) const {
    return planeColors[IndexOf(plane)];
}

void TMemoryConfigScene::SetPlaneColor(TWallPlane plane, const TSceneColor& color) {
    planeColors[IndexOf(plane)] = color;
}

// nextMaterialId is not reset, so numbers from before a clear are not handed out again.
void TMemoryConfigScene::ClearWallMaterials() {
    wallMaterials.fill(TWallMaterial{});
    materialCount = 0;
}

bool TMemoryConfigScene::ApplyWallImage(TWallPlane plane, const QString& file, int xTiles,
                                        int yTiles) {
    if (!QFileInfo::exists(file))
        return false;
    // Loading comes before any change, so a picture that throws leaves the plane and the count
    // untouched.
    const QImage picture = LoadThemePicture(file);
    ++materialCount;
    wallMaterials[IndexOf(plane)] =
        TWallMaterial{nextMaterialId++, file, picture.size(), xTiles, yTiles};
    return true;
}

// Copies the number along with the picture, so both planes show one material and the count stays
// the same.
void TMemoryConfigScene::ShareWallMaterial(TWallPlane target, TWallPlane source) {
    wallMaterials[IndexOf(target)] = wallMaterials[IndexOf(source)];
}

const TMemoryConfigScene::TWallMaterial& TMemoryConfigScene::WallMaterial(TWallPlane plane) const {
    return wallMaterials[IndexOf(plane)];
}
