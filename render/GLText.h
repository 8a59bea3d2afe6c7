#pragma once
// Extruded 3D text: a font's outlines as a solid. The front cap faces local +z at z = 0,
// the back cap lies at z = -Extrusion, sides join them. One em of the font is one unit;
// the text starts at x = 0 on the baseline y = 0. Empty text draws nothing.
//
//   auto* text = parent->AddNewChild<TGLSpaceText>();
//   text->SetFont(QFont(QStringLiteral("Arial")));
//   text->SetExtrusion(0.5f);
//   text->SetText(QStringLiteral("FPS: 60.0"));

#include "render/GLRenderContext.h"
#include "render/GLScene.h"

#include <QFont>

class TGLSpaceText : public TGLSceneObject {
public:
    TGLSpaceText();
    QString Text() const { return text; }
    void SetText(const QString& value);
    QFont Font() const { return font; }
    void SetFont(const QFont& value);
    float Extrusion() const { return extrusion; }
    void SetExtrusion(float value);

    void BuildList(TGLRenderContext& context) override;
    // The solid's triangles (for tests and tools); rebuilt when text, font or extrusion change.
    const std::vector<TGLVertex>& Mesh() const;

private:
    QString text;
    QFont font;
    float extrusion = 0.0f;
    mutable std::vector<TGLVertex> mesh;
    mutable bool meshValid = false;
};

// Triangulates polygons (outer outlines and holes, non-zero winding rule) into triangles in the
// z = 0 plane, counter-clockwise seen from +z. Uses the GLU tessellator.
std::vector<QVector3D> TessellatePolygons(const std::vector<std::vector<QVector3D>>& contours);
