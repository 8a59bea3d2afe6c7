#pragma once
// The renderer's GLSL programs (version 330 core), as source text; internal to the scene
// library. Kept apart from the calls that build them so that the text reads as one piece.

#include <string>

// The main program's light uniforms are arrays of this many entries, so a recorded frame
// keeps no more lights than that.
constexpr int kMaxLights = 8;

// Scene geometry. Attributes: 0 position, 1 normal, 2 texture coordinates (TGLVertex).
// Lighting is per fragment in world space; back faces take uBackDiffuse.
// The text has no #version line: MainShaderSource makes a program's text of it for a number of
// lights (LIGHTS, the first of the light arrays) and for plain geometry or picture boxes
// (INSTANCED), so that each draw's shader does only its own work.
// With INSTANCED, picture boxes (TGLBoxInstance): attributes 0-2 and 3 (the kind: 0 on the
// box's faces, the face's part bit on the picture's) come from the unit box mesh, 4-11 from the
// instance (kBoxInstanceLocation on); their pictures are layers of uPictures.
constexpr int kBoxKindLocation = 3;
constexpr int kBoxInstanceLocation = 4;
extern const char* const kMainVertex;
extern const char* const kMainFragment;
std::string MainShaderSource(const char* text, bool instanced, int lights);

// Shadow volumes and the darkening quad: attribute 0 is a vec4 position, drawn in uColour.
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;

// Labels hung under objects (TGLLabelInstance), drawn instanced in view pixels; see the source.
extern const char* const kLabelVertex;
extern const char* const kLabelFragment;
