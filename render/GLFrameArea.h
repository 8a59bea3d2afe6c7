#pragma once
// The part of the framebuffer a frame draws (pixels, origin bottom-left); internal to the scene
// library. A frame limited to part of the view (TGLRenderer::TLimit) keeps everything it does,
// clearing too, inside its own scissor box, and work with a scissor of its own (the shadow
// passes) cuts that box down rather than leaving it.

#include "render/GLName.h"

#include <algorithm>

struct TGLFrameArea {
    int Width = 0, Height = 0; // the viewport
    bool Limited = false;
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0; // when Limited: x0 y0 inclusive, x1 y1 exclusive

    // The box (x0 y0 inclusive, x1 y1 exclusive) cut down to what the frame may draw; empty
    // (x1 <= x0 or y1 <= y0) when nothing of it may be drawn.
    struct TBox {
        int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
        bool Empty() const { return X1 <= X0 || Y1 <= Y0; }
    };
    TBox Clip(TBox box) const {
        box.X0 = std::max(box.X0, Limited ? X0 : 0);
        box.Y0 = std::max(box.Y0, Limited ? Y0 : 0);
        box.X1 = std::min(box.X1, Limited ? X1 : Width);
        box.Y1 = std::min(box.Y1, Limited ? Y1 : Height);
        return box;
    }

    // The scissor test back to the frame's own box, or off for a whole frame.
    void RestoreScissor(TGLFunctions* gl) const {
        if (Limited) {
            gl->glEnable(GL_SCISSOR_TEST);
            gl->glScissor(X0, Y0, X1 - X0, Y1 - Y0);
        } else {
            gl->glDisable(GL_SCISSOR_TEST);
        }
    }
};
