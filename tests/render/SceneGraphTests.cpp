// Scene graph behaviour that needs no pixels: placement and the shared matrix layout,
// ownership and references, materials and the library, meshes of cubes and text.
#include "RenderFixture.h"

#include "render/GLRenderer.h"
#include "render/GLShadowVolume.h"
#include "render/GLText.h"

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <map>

namespace {

void ExpectVectorNear(const QVector3D& actual, const QVector3D& expected, float tol = 1e-5f) {
    EXPECT_NEAR(actual.x(), expected.x(), tol) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tol) << "y";
    EXPECT_NEAR(actual.z(), expected.z(), tol) << "z";
}

// Signed volume of a closed triangle mesh (positive when its triangles face outwards).
double SignedVolume(const std::vector<QVector3D>& tris) {
    double v = 0;
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        v += QVector3D::dotProduct(tris[i], QVector3D::crossProduct(tris[i + 1], tris[i + 2]));
    return v / 6;
}

TEST(SceneObjectPlacement, MatrixRoundTripsInTheRowLayout) {
    // Rows: x axis, y axis, z axis (lengths are the scale), position with w = 1.
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const std::vector<std::array<float, 16>> cases = {
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 3, 4, -5, 1},           // turned about y
        {2 * c, 2 * s, 0, 0, -s, c, 0, 0, 0, 0, 0.5f, 0, 1, 2, 3, 1}, // turned about z, scaled
    };
    for (const auto& m : cases) {
        TGLBaseSceneObject o;
        o.SetMatrix(m.data());
        const auto back = o.Matrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(back[static_cast<size_t>(i)], m[static_cast<size_t>(i)], 1e-6f)
                << "element " << i;
        // The object maps its local axes onto the rows.
        const QMatrix4x4 local = o.LocalMatrix();
        ExpectVectorNear(local.map(QVector3D(1, 0, 0)),
                         QVector3D(m[0] + m[12], m[1] + m[13], m[2] + m[14]));
        ExpectVectorNear(local.map(QVector3D(0, 0, 1)),
                         QVector3D(m[8] + m[12], m[9] + m[13], m[10] + m[14]));
    }
}

TEST(SceneObjectPlacement, DirectionAndUpStayPerpendicular) {
    TGLBaseSceneObject floor; // the room's floor: faces up, picture "up" towards -z
    floor.SetDirection(0, 1, 0);
    floor.SetUp(0, 0, -1);
    ExpectVectorNear(floor.Direction(), {0, 1, 0});
    ExpectVectorNear(floor.Up(), {0, 0, -1});
    ExpectVectorNear(floor.LeftVector(), {1, 0, 0});

    TGLBaseSceneObject o; // direction along the old up: up must move out of the way
    o.SetDirection(0, 1, 0);
    EXPECT_NEAR(QVector3D::dotProduct(o.Direction(), o.Up()), 0, 1e-6);
    EXPECT_NEAR(o.Up().length(), 1, 1e-6);
    o.SetDirection(0, 0, 0); // ignored
    ExpectVectorNear(o.Direction(), {0, 1, 0});
}

TEST(SceneObjectPlacement, TurnAngleTurnsAboutUpAndParentsCompose) {
    TGLBaseSceneObject parent;
    parent.SetPosition(0, 5, 0);
    auto* child = parent.AddNewChild<TGLBaseSceneObject>();
    child->SetPosition(0, 0, 2);
    parent.SetTurnAngle(90); // local z turns onto x
    ExpectVectorNear(parent.Direction(), {1, 0, 0});
    ExpectVectorNear(child->AbsolutePosition(), {2, 5, 0});
    parent.SetTurnAngle(0);
    ExpectVectorNear(parent.Direction(), {0, 0, 1});
    ExpectVectorNear(child->AbsolutePosition(), {0, 5, 2});
}

TEST(SceneObjectOwnership, DeletingObjectsDetachesThemAndDropsReferences) {
    TGLScene scene;
    auto* shadow = scene.Objects().AddNewChild<TGLShadowVolume>();
    auto* light = scene.Objects().AddNewChild<TGLLightSource>();
    auto* container = scene.Objects().AddNewChild<TGLDummyCube>();
    auto* a = container->AddNewChild<TGLCube>();
    auto* b = container->AddNewChild<TGLCube>();
    auto* camera = scene.Objects().AddNewChild<TGLCamera>();
    shadow->AddLight(light);
    shadow->AddCaster(a);
    shadow->AddCaster(b);
    shadow->AddCaster(a); // twice: still one entry
    camera->SetTargetObject(b);
    ASSERT_EQ(shadow->Occluders().size(), 2u);

    delete a;
    EXPECT_EQ(container->Count(), 1);
    EXPECT_EQ(container->Child(0), b);
    ASSERT_EQ(shadow->Occluders().size(), 1u);
    EXPECT_EQ(shadow->Occluders()[0].Caster, b);

    delete container; // takes b with it
    EXPECT_TRUE(shadow->Occluders().empty());
    EXPECT_EQ(camera->TargetObject(), nullptr);
    delete light;
    EXPECT_TRUE(shadow->Lights().empty());
    EXPECT_EQ(scene.FindSceneObject(QStringLiteral("nothing")), nullptr);
    EXPECT_EQ(camera->Scene(), &scene);
}

TEST(CubeCopy, AssignCopiesShapeMaterialAndPlacementButNotChildren) {
    TGLCube source;
    source.CubeWidth = 1.1f;
    source.CubeHeight = 0.1f;
    source.CubeDepth = 1.3f;
    source.Parts = cpTop | cpBottom;
    source.SetPosition(1, 2, 3);
    source.SetDirection(1, 0, 0);
    source.SetScale(2, 2, 2);
    source.Material.FrontProperties.Diffuse = QVector4D(0.1f, 0.2f, 0.3f, 0.4f);
    source.Material.BlendingMode = TGLBlendingMode::Transparency;
    source.Material.Texture.SetImage(
        rendertest::MakePicture(2, 2, [](int, int) { return Qt::red; }));
    source.AddNewChild<TGLDummyCube>();

    TGLCube copy;
    copy.Assign(source);
    EXPECT_EQ(copy.CubeWidth, 1.1f);
    EXPECT_EQ(copy.CubeHeight, 0.1f);
    EXPECT_EQ(copy.CubeDepth, 1.3f);
    EXPECT_EQ(copy.Parts, unsigned(cpTop | cpBottom));
    EXPECT_EQ(copy.Matrix(), source.Matrix());
    EXPECT_EQ(copy.Material.FrontProperties.Diffuse, source.Material.FrontProperties.Diffuse);
    EXPECT_EQ(copy.Material.BlendingMode, TGLBlendingMode::Transparency);
    EXPECT_EQ(copy.Material.Texture.Serial(), source.Material.Texture.Serial()); // shared picture
    EXPECT_EQ(copy.Count(), 0);
    // The copy's colours are its own.
    copy.Material.FrontProperties.Diffuse.setW(0);
    EXPECT_EQ(source.Material.FrontProperties.Diffuse.w(), 0.4f);
}

TEST(CubeShadowMesh, IsTheWholeClosedBoxWhateverPartsHolds) {
    TGLCube cube;
    cube.CubeWidth = 2;
    cube.CubeHeight = 0.5f;
    cube.CubeDepth = 3;
    cube.Parts = cpTop;
    std::vector<QVector3D> tris;
    cube.BuildShadowMesh(tris);
    EXPECT_EQ(tris.size(), 36u);
    EXPECT_NEAR(SignedVolume(tris), 2 * 0.5 * 3, 1e-5); // closed and facing outwards
}

TEST(MaterialLibrary, NamesAreUniqueAndPlanesFallBackWhenTheNameIsGone) {
    auto library = std::make_unique<TGLMaterialLibrary>();
    TGLLibMaterial* first = library->AddMaterial(QStringLiteral("Wall"));
    TGLLibMaterial* second = library->AddMaterial(QStringLiteral("Wall"));
    TGLLibMaterial* third = library->AddMaterial();
    EXPECT_EQ(first->Name, QStringLiteral("Wall"));
    EXPECT_EQ(second->Name, QStringLiteral("Wall1"));
    EXPECT_EQ(third->Name, QStringLiteral("LibMaterial"));
    second->Material.FrontProperties.Diffuse = QVector4D(1, 0, 0, 1);

    TGLPlane plane;
    plane.Material.FrontProperties.Diffuse = QVector4D(0, 0, 1, 1);
    plane.Material.MaterialLibrary = library.get();
    plane.Material.LibMaterialName = second->Name;
    EXPECT_EQ(plane.Material.Resolved().FrontProperties.Diffuse, QVector4D(1, 0, 0, 1));

    library->Clear();
    EXPECT_EQ(library->Count(), 0);
    EXPECT_EQ(&plane.Material.Resolved(), &plane.Material);

    library->AddMaterial(QStringLiteral("Wall1"));
    EXPECT_NE(&plane.Material.Resolved(), &plane.Material); // the name is back
    library.reset();
    EXPECT_EQ(&plane.Material.Resolved(), &plane.Material); // the library is gone
}

TEST(MaterialTexture, AMissingOrUnreadablePictureLeavesTheMaterialPlain) {
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.png"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    for (const QString& path : {dir.filePath(QStringLiteral("missing.bmp")), junk}) {
        TGLMaterial m;
        m.Texture.Disabled = false;
        EXPECT_FALSE(m.Texture.LoadFromFile(path)) << path.toStdString();
        EXPECT_FALSE(m.Texture.Active());
        EXPECT_FALSE(TGLMaterialState::From(m).Textured);
    }
    TGLMaterialLibrary library;
    TGLLibMaterial* entry = library.AddTextureMaterial(QStringLiteral("x"), junk);
    EXPECT_FALSE(entry->Material.Texture.Disabled);
    EXPECT_FALSE(entry->Material.Texture.Active());
}

TEST(SpaceText, IsAClosedOutwardFacingSolidOneEmHigh) {
    TGLSpaceText text;
    text.SetExtrusion(0.5f);
    text.SetText(QStringLiteral("O")); // an outline with a hole
    const auto& mesh = text.Mesh();
    ASSERT_FALSE(mesh.empty());
    std::vector<QVector3D> tris;
    double capArea = 0;
    QVector3D lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (size_t i = 0; i < mesh.size(); ++i) {
        tris.push_back(mesh[i].Position());
        lo = QVector3D(std::min(lo.x(), mesh[i].X), std::min(lo.y(), mesh[i].Y),
                       std::min(lo.z(), mesh[i].Z));
        hi = QVector3D(std::max(hi.x(), mesh[i].X), std::max(hi.y(), mesh[i].Y),
                       std::max(hi.z(), mesh[i].Z));
    }
    for (size_t i = 0; i + 2 < mesh.size(); i += 3)
        if (mesh[i].NZ > 0.5f && mesh[i + 1].NZ > 0.5f && mesh[i + 2].NZ > 0.5f)
            capArea +=
                QVector3D::crossProduct(tris[i + 1] - tris[i], tris[i + 2] - tris[i]).z() / 2.0;
    EXPECT_GT(capArea, 0.05);
    // A closed solid facing outwards encloses cap area x extrusion.
    EXPECT_NEAR(SignedVolume(tris), capArea * 0.5, capArea * 0.5 * 0.02);
    EXPECT_NEAR(hi.z(), 0.0f, 1e-6f);
    EXPECT_NEAR(lo.z(), -0.5f, 1e-6f);
    EXPECT_GT(hi.y() - lo.y(), 0.4f); // a capital letter, one em = one unit
    EXPECT_LT(hi.y() - lo.y(), 1.2f);
    EXPECT_GE(lo.x(), -0.1f);

    text.SetText(QString());
    EXPECT_TRUE(text.Mesh().empty());
}

TEST(Tessellation, HolesAreLeftOpenAndTrianglesWindCounterClockwise) {
    const std::vector<std::vector<QVector3D>> contours = {
        {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},
        {{1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}}, // the hole winds the other way
    };
    const auto tris = TessellatePolygons(contours);
    ASSERT_EQ(tris.size() % 3, 0u);
    double area = 0;
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        const float z = QVector3D::crossProduct(tris[i + 1] - tris[i], tris[i + 2] - tris[i]).z();
        EXPECT_GE(z, 0.0f);
        area += z / 2.0;
    }
    EXPECT_NEAR(area, 16 - 4, 1e-6);
    EXPECT_TRUE(TessellatePolygons({}).empty());
}

TEST(FrameRecording, HiddenBranchesAndEmptyShapesDrawNothingButLightsStillShine) {
    TGLScene scene;
    auto* hidden = scene.Objects().AddNewChild<TGLDummyCube>();
    hidden->SetVisible(false);
    hidden->AddNewChild<TGLPlane>();
    auto* light = hidden->AddNewChild<TGLLightSource>();
    light->SetPosition(1, 2, 3);
    auto* flat = scene.Objects().AddNewChild<TGLPlane>();
    flat->Width = 0;
    auto* empty = scene.Objects().AddNewChild<TGLCube>();
    empty->CubeWidth = empty->CubeHeight = empty->CubeDepth = 0;
    scene.Objects().AddNewChild<TGLSpaceText>();
    auto* seen = scene.Objects().AddNewChild<TGLPlane>();

    TGLFrame frame;
    RecordFrame(scene, nullptr, QSize(10, 10), frame);
    ASSERT_EQ(frame.Commands.size(), 1u);
    EXPECT_EQ(frame.Commands[0].Object, seen);
    ASSERT_EQ(frame.Lights.size(), 1u);
    ExpectVectorNear(frame.Lights[0].Position, {1, 2, 3});
}

TEST(FrameRecording, AShadowVolumeIsClosedFacesOutwardAndEndsJustPastTheReceivers) {
    // A 20 x 20 floor at z = 0 receives; a unit cube centred at (0, 0, 2) casts from a light
    // at (-3, 0, 8), which sees the cube's top and its -x side.
    TGLScene scene;
    auto* light = scene.Objects().AddNewChild<TGLLightSource>();
    light->SetPosition(-3, 0, 8);
    auto* shadow = scene.Objects().AddNewChild<TGLShadowVolume>();
    shadow->AddLight(light);
    auto* floor = shadow->AddNewChild<TGLPlane>();
    floor->Width = floor->Height = 20;
    auto* caster = scene.Objects().AddNewChild<TGLCube>();
    caster->SetPosition(0, 0, 2);
    shadow->AddCaster(caster);

    TGLFrame frame;
    RecordFrame(scene, nullptr, QSize(10, 10), frame);
    const auto stage = std::find_if(frame.Stages.begin(), frame.Stages.end(),
                                    [](const auto& s) { return s.Type == TGLFrameStage::Shadow; });
    ASSERT_NE(stage, frame.Stages.end()) << "an active volume with a light records a shadow step";
    const std::vector<QVector4D>& v = stage->ShadowVertices;
    ASSERT_FALSE(v.empty());
    ASSERT_EQ(v.size() % 3, 0u);
    EXPECT_EQ(stage->LightSplits, std::vector<std::uint32_t>{static_cast<std::uint32_t>(v.size())});

    // Stencil counting leaks through any gap or reversed triangle: every edge must be walked
    // as often one way as the other.
    std::map<std::array<float, 6>, int> edges;
    for (size_t t = 0; t < v.size(); t += 3)
        for (size_t e = 0; e < 3; ++e) {
            const QVector4D &a = v[t + e], &b = v[t + (e + 1) % 3];
            ++edges[{a.x(), a.y(), a.z(), b.x(), b.y(), b.z()}];
        }
    int unmatched = 0;
    for (const auto& [edge, count] : edges) {
        const auto reverse = edges.find({edge[3], edge[4], edge[5], edge[0], edge[1], edge[2]});
        if (reverse == edges.end() || reverse->second != count)
            ++unmatched;
    }
    EXPECT_EQ(unmatched, 0) << "of " << edges.size() << " directed edges";

    // The floor's box, widened by 1 % of its size plus 0.5, spans z = -0.5 .. 0.5; the rays
    // from the light leave it through the bottom.
    float lowest = 0;
    std::vector<QVector3D> triangles;
    for (const QVector4D& p : v) {
        lowest = std::min(lowest, p.z());
        triangles.push_back(p.toVector3D());
    }
    EXPECT_NEAR(lowest, -0.5f, 1e-5f);

    // The volume is the light's pyramid over the shadow's outline on z = -0.5 less the
    // pyramids over the two lit faces (area 1 each, 5.5 and 2.5 from the light). The top's
    // corners project onto z = -0.5 scaled by 8.5 / 5.5 about the light, the bottom's by
    // 8.5 / 6.5: the outline is the top's square (side 17/11, from x = 19/22) and a trapezoid
    // back to the bottom's near edge (x = 7/26, length 17/13).
    const double outline =
        (17.0 / 11) * (17.0 / 11) + (19.0 / 22 - 7.0 / 26) * (17.0 / 11 + 17.0 / 13) / 2;
    const double expected = outline * 8.5 / 3 - (1 * 5.5 + 1 * 2.5) / 3;
    EXPECT_NEAR(SignedVolume(triangles), expected, 1e-3) << "positive: the faces point outwards";
}

} // namespace
