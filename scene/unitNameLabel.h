#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

// The name the room shows under each item ("ShowNames"): a picture made once per name, hung
// under the item at a fixed size in view pixels (TGLCubeIcon::SetName), so that it reads the same
// at the back of the room as at the front.

// The label's size in view pixels: about the pitch of the rows auto arrange lays small items in.
// Whole at the usual scale factors (1, 1.25, 1.5, 2), so its picture is laid on pixel for pixel.
constexpr QSize NameLabelSize(104, 20);

// The font of names and of the hover caption: the desktop's general font, bold, 8 points.
QFont CaptionFont();

// The label's picture for a name, NameLabelSize x pixelRatio device pixels: the name in the
// caption's text colour (with a dark shadow) on a rounded box of the background colour just wide
// enough for it, cut with an ellipsis where it is too long; transparent around the box. Straight
// alpha, device pixel ratio 1.
QImage NameLabelPicture(const QString& name, const QColor& text, const QColor& background,
                        qreal pixelRatio);
