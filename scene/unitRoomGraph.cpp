/*
 * Builds the fixed furniture of the room as a tree of scene objects and hands back plain pointers
 * to them. Small helpers each create one kind of child under a given parent and set what its
 * siblings share; BuildRoomGraph calls them from the root downwards and adds placement and the
 * links between objects. Order matters twice over: siblings are added in the order they are to be
 * rendered, and an object that refers to another, as the shadow volume does to a light and the
 * camera to its target, comes after it. The camera gets its projection from a callback that keeps
 * no state.
 */
#include "scene/unitRoomGraph.h"

#include "render/GLCube.h"
#include "render/GLMaterial.h"
#include "render/GLObjects.h"
#include "render/GLScene.h"
#include "render/GLShadowVolume.h"
#include "render/GLSprite.h"
#include "render/GLText.h"

namespace {

// The address the turning text shows: the program's web site.
const QString SiteAddress = QStringLiteral("lumiroom.org");

// `direction` is the plane's normal and `up` lies within the plane, so the two must be
// perpendicular. A null `library` leaves the plane without a source of named materials.
TGLPlane* AddPlane(TGLBaseSceneObject* parent, const char* name, QVector3D position,
                   QVector3D direction, QVector3D up, TGLMaterialLibrary* library,
                   QVector4D diffuse) {
    auto* plane = parent->AddNewChild<TGLPlane>();
    plane->SetName(QString::fromLatin1(name));
    // The planes stand 10 from the room's middle, so 20 would just meet at the edges. With 20.2
    // each reaches 10.1 and overlaps its neighbours by 0.1, which leaves no seam.
    plane->Width = 20.2f;
    plane->Height = 20.2f;
    plane->SetPosition(position);
    plane->SetDirection(direction);
    plane->SetUp(up);
    plane->Material.FrontProperties.Diffuse = diffuse;
    plane->Material.Texture.Disabled = false;
    plane->Material.Texture.MinFilter = TGLMinFilter::Linear;
    plane->Material.MaterialLibrary = library;
    return plane;
}

TGLSphere* AddLightSphere(TGLBaseSceneObject* parent, const char* name, QVector3D position) {
    auto* sphere = parent->AddNewChild<TGLSphere>();
    sphere->SetName(QString::fromLatin1(name));
    sphere->Radius = 0.5f;
    sphere->SetPosition(position);
    // The sphere only gives the light a place: the light is added as its child and moves with it.
    sphere->SetVisible(false);
    const QVector4D yellow(1, 1, 0, 1);
    sphere->Material.FrontProperties.Ambient = yellow;
    sphere->Material.FrontProperties.Diffuse = yellow;
    sphere->Material.FrontProperties.Emission = yellow;
    sphere->Material.BackProperties.Diffuse = yellow;
    return sphere;
}

// No position is set here, so the light sits at its parent's centre; moving the sphere moves the
// light.
TGLLightSource* AddPointLight(TGLBaseSceneObject* parent, const char* name, QVector4D diffuse) {
    auto* light = parent->AddNewChild<TGLLightSource>();
    light->SetName(QString::fromLatin1(name));
    // In OpenGL a cut-off of 180 means no cone: the light shines in all directions.
    light->SpotCutOff = 180.0f;
    light->ConstAttenuation = 1.0f;
    light->Diffuse = diffuse;
    return light;
}

// The font size is the same for each text; callers set the size in the room through SetScale.
TGLSpaceText* AddText(TGLBaseSceneObject* parent, const char* name, float extrusion,
                      const QString& text) {
    auto* t = parent->AddNewChild<TGLSpaceText>();
    t->SetName(QString::fromLatin1(name));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    t->SetFont(font);
    t->SetExtrusion(extrusion);
    t->SetText(text);
    t->Material.FrontProperties.Diffuse = QVector4D(0, 128 / 255.0f, 1, 1);
    t->Material.Texture.MinFilter = TGLMinFilter::Linear;
    return t;
}

} // namespace

TRoomGraph BuildRoomGraph(TGLScene& scene, TGLMaterialLibrary* walls) {
    TRoomGraph g;
    TGLBaseSceneObject& root = scene.Objects();

    g.GL_Look = root.AddNewChild<TGLDummyCube>();
    g.GL_Look->SetName(QStringLiteral("GL_Look"));
    g.GL_Look->SetPosition(0, 2, 0);
    g.GL_Look->SetVisible(false);

    g.GL_Light = root.AddNewChild<TGLDummyCube>();
    g.GL_Light->SetName(QStringLiteral("GL_Light"));
    g.GL_LightSphere1 = AddLightSphere(g.GL_Light, "GL_LightSphere1", {5, 15, 3});
    g.GL_LightSource1 = AddPointLight(g.GL_LightSphere1, "GL_LightSource1", {1, 1, 1, 1});
    g.GL_LightSphere2 = AddLightSphere(g.GL_Light, "GL_LightSphere2", {0, 15, 0});
    const float grey = 128 / 255.0f;
    g.GL_LightSource2 = AddPointLight(g.GL_LightSphere2, "GL_LightSource2", {grey, grey, grey, 1});

    g.GL_Shadow = root.AddNewChild<TGLShadowVolume>();
    g.GL_Shadow->SetName(QStringLiteral("GL_Shadow"));
    // Only the first light is registered, so the second brightens the room without casting shadows
    // through this volume.
    g.GL_Shadow->AddLight(g.GL_LightSource1);
    g.GL_Shadow->Mode = TGLShadowVolumeMode::Darkening;
    g.GL_Shadow->DarkeningColor = QVector4D(0, 0, 0, 0.3f);

    const QVector4D top(0, 128 / 255.0f, 192 / 255.0f, 1);
    // The same colour as `top` to three decimals: 128/255 is 0.50196 and 192/255 is 0.75294.
    const QVector4D wall(0, 0.502f, 0.753f, 1);
    // Just another name for `walls`, used by the floor and both sides as well as the back.
    TGLMaterialLibrary* back = walls;
    g.GL_Floor_Top =
        AddPlane(g.GL_Shadow, "GL_Floor_Top", {0, 20, 0}, {0, -1, 0}, {0, 0, 1}, nullptr, top);
    g.GL_Floor_Bottom =
        AddPlane(g.GL_Shadow, "GL_Floor_Bottom", {0, 0, 0}, {0, 1, 0}, {0, 0, -1}, back, wall);
    g.GL_Floor_Left =
        AddPlane(g.GL_Shadow, "GL_Floor_Left", {-10, 10, 0}, {1, 0, 0}, {0, 1, 0}, back, wall);
    g.GL_Floor_Right =
        AddPlane(g.GL_Shadow, "GL_Floor_Right", {10, 10, 0}, {-1, 0, 0}, {0, 1, 0}, back, wall);
    g.GL_Floor_Front =
        AddPlane(g.GL_Shadow, "GL_Floor_Front", {0, 10, 10}, {0, 0, -1}, {0, 1, 0}, nullptr, wall);
    g.GL_Floor_Back =
        AddPlane(g.GL_Shadow, "GL_Floor_Back", {0, 10, -10}, {0, 0, 1}, {0, 1, 0}, back, wall);

    // A child of the root, not of GL_Shadow, and still empty when this function returns.
    g.GL_NewtonObjects = root.AddNewChild<TGLDummyCube>();
    g.GL_NewtonObjects->SetName(QStringLiteral("GL_NewtonObjects"));

    g.GL_TitleSprite = root.AddNewChild<TGLHUDSprite>();
    g.GL_TitleSprite->SetName(QStringLiteral("GL_TitleSprite"));
    g.GL_TitleSprite->Width = 100;
    g.GL_TitleSprite->Height = 32;
    g.GL_TitleSprite->SetVisible(false);
    g.GL_TitleSprite->Material.Texture.Disabled = false;
    g.GL_TitleSprite->Material.Texture.MinFilter = TGLMinFilter::Linear;
    g.GL_TitleSprite->Material.Texture.ImageAlpha = TGLTextureImageAlpha::Opaque;

    g.GL_URLDummyCube = root.AddNewChild<TGLDummyCube>();
    g.GL_URLDummyCube->SetName(QStringLiteral("GL_URLDummyCube"));
    g.GL_URLDummyCube->SetPosition(0, 10, -5.5f);
    g.GL_URLDummyCube->SetDirection(0, -4.0227e-7f, 1);
    g.GL_URLDummyCube->SetUp(1, 0, 0);
    g.GL_URLText = AddText(g.GL_URLDummyCube, "GL_URLText", 0.5f, SiteAddress);
    g.GL_URLText->SetPosition(0, -0.8f, 0);
    g.GL_URLText->SetDirection(0, 2.7806e-8f, 1);
    // Read in the parent's frame, whose up is world +x: this quarter turn undoes the parent's, so
    // the letters stand upright.
    g.GL_URLText->SetUp(-1, 0, 0);
    g.GL_URLText->SetScale(0.2f, 0.2f, 0.1f);

    g.GL_FPSText = AddText(&root, "GL_FPSText", 1.0f, QStringLiteral("ABC"));
    g.GL_FPSText->SetPosition(-6.5f, 9, 9.5f);
    // Direction and up are unit vectors at right angles; the text leans back about 62 degrees to
    // face upwards, where the camera is.
    g.GL_FPSText->SetDirection(0, 0.886386f, 0.462946f);
    g.GL_FPSText->SetUp(0, 0.462946f, -0.886386f);
    g.GL_FPSText->SetScale(0.2f, 0.2f, 0.1f);

    g.GL_Flicuring = root.AddNewChild<TGLDummyCube>();
    g.GL_Flicuring->SetName(QStringLiteral("GL_Flicuring"));
    g.GL_Flicuring->SetPosition(0, -1, 11);
    g.GL_Flicuring->ShowAxes = true;

    g.GL_Camera = root.AddNewChild<TGLCamera>();
    g.GL_Camera->SetName(QStringLiteral("GL_Camera"));
    // Above the ceiling plane at y = 20, looking down at GL_Look, about 25.6 units away.
    g.GL_Camera->SetPosition(0, 26, 9);
    g.GL_Camera->SetTargetObject(g.GL_Look);
    g.GL_Camera->DepthOfView = 1000;
    g.GL_Camera->FocalLength = 76;
    g.GL_Camera->CameraStyle = TGLCameraStyle::Custom;
    g.GL_Camera->OnCustomPerspective = &RoomCustomPerspective;
    return g;
}

void RoomCustomPerspective(QMatrix4x4& projection, int, int) {
    // perspective() multiplies onto what the matrix already holds, so without this reset an
    // earlier projection would be compounded.
    projection.setToIdentity();
    projection.perspective(45.0f, 1.0f, 1.0f, 500.0f);
}
