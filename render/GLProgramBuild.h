#pragma once
// Building the renderer's GLSL programs (the sources in GLShaders.h); internal to the scene
// library. Apart from GLShaders.h, which frame recording reads and which must not see GL.

#include "render/GLName.h"

// Compiles the two sources and links them into `program`, with its context current. False when
// the driver refuses them; its log is told as a warning.
bool BuildProgram(TGLFunctions* gl, const GLProgram& program, const char* vertexSource,
                  const char* fragmentSource);
