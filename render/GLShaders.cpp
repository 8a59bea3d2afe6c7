/*
 * Holds the GLSL text of three programs: scene geometry, shadow volumes with their darkening quad,
 * and labels. The shadow and label texts are complete, each with its own version line. The main
 * pair is not: MainShaderSource puts the version, two defines and the shared lighting text before
 * it, and Shade then runs per fragment for plain geometry but per vertex for instanced boxes.
 * Outputs of a vertex text and inputs of its fragment text must keep matching names and types.
 */
#include "render/GLShaders.h"

// Picture faces are shrunk within their plane by iPicture.x and then lifted along the normal by
// iPicture.y, which keeps them clear of the box's face. With half extents (2, 1, 0.5), normal (0,
// 0, 1), corner (1, 1, 1), fraction 0.8 and lift 0.01, the point becomes (1.6, 0.8, 0.51). Kinds
// and masks arrive as floats, so 0.5 is added before truncation: mask 5 keeps kinds 1 and 4 and
// drops kind 2. The inverse transpose keeps normals perpendicular under uneven scaling.
const char* const kMainVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
layout(location = 3) in float aKind;
layout(location = 4) in mat4 iModel;
layout(location = 8) in vec4 iHalf;     // half extents, and the faces with the picture
layout(location = 9) in vec4 iPicture;  // fraction, lift, layer (below 0: none), brightness
layout(location = 10) in vec4 iBoxDiffuse;
layout(location = 11) in vec4 iPictureDiffuse;
uniform mat4 uMVP;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vTexCoord;
flat out vec4 vDiffuse;
flat out float vLayer;
flat out float vBrightness;
#if INSTANCED
out vec4 vColour; // the box lit at its corners: the faces are small and flat
#endif
void main() {
    vTexCoord = aTexCoord;
#if !INSTANCED
    vWorld = (uModel * vec4(aPosition, 1.0)).xyz;
    vNormal = uNormalMatrix * aNormal;
    gl_Position = uMVP * vec4(aPosition, 1.0);
    vDiffuse = vec4(0.0);
    vLayer = -1.0;
    vBrightness = 1.0;
#else
    // The unit box's corners: the face's normal plus or minus its two picture axes.
    int bit = int(aKind + 0.5);
    vec3 p = aPosition * iHalf.xyz;
    vDiffuse = iBoxDiffuse;
    vLayer = -1.0;
    if (bit != 0) {
        if ((int(iHalf.w + 0.5) & bit) == 0) {
            // Not one of the picture's faces: the whole triangle falls outside the view.
            gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
            vWorld = vec3(0.0);
            vNormal = aNormal;
            vBrightness = 1.0;
            vColour = vec4(0.0);
            return;
        }
        vec3 along = abs(aNormal);
        vec3 inFace = aPosition * (vec3(1.0) - along) * iPicture.x;
        p = (inFace + aNormal) * iHalf.xyz + aNormal * iPicture.y;
        vDiffuse = iPictureDiffuse;
        vLayer = iPicture.z;
    }
    vBrightness = iPicture.w;
    vWorld = (iModel * vec4(p, 1.0)).xyz;
    vNormal = transpose(inverse(mat3(iModel))) * aNormal;
    gl_Position = uViewProjection * vec4(vWorld, 1.0);
    // Boxes are drawn with their back faces culled: only the front's colour is needed.
    vColour = Shade(vWorld, normalize(vNormal), vDiffuse);
#endif
}
)";

// Lighting, in both stages of the main program. The light arrays hold kMaxLights entries,
// LIGHTS of them shining.
const char* const kMainLighting = R"(
uniform bool uLit;
uniform vec4 uAmbient;
uniform vec4 uEmission;
uniform vec4 uSceneAmbient;
uniform vec3 uLightPos[8];
uniform vec3 uLightSpotDir[8];
uniform float uLightSpotCos[8];
uniform vec4 uLightAmbient[8];
uniform vec4 uLightDiffuse[8];
uniform vec3 uLightAtten[8];

// The surface's colour at a world point with the normal n (unit length).
vec4 Shade(vec3 world, vec3 n, vec4 diffuse) {
    if (!uLit)
        return diffuse;
    vec3 c = uEmission.rgb + uSceneAmbient.rgb * uAmbient.rgb;
    for (int i = 0; i < LIGHTS; ++i) {
        vec3 toLight = uLightPos[i] - world;
        float d = length(toLight);
        vec3 l = d > 0.0 ? toLight / d : vec3(0.0, 0.0, 1.0);
        float att = 1.0 / max(uLightAtten[i].x + uLightAtten[i].y * d + uLightAtten[i].z * d * d, 1e-6);
        if (uLightSpotCos[i] > -1.5 && dot(-l, uLightSpotDir[i]) < uLightSpotCos[i])
            att = 0.0;
        c += att * (uLightAmbient[i].rgb * uAmbient.rgb
                    + max(dot(n, l), 0.0) * uLightDiffuse[i].rgb * diffuse.rgb);
    }
    return vec4(min(c, vec3(1.0)), diffuse.a);
}
)";

// Picture sets the alpha first, since every mode uses it: mode 0 blends by it and keeps the
// surface's own alpha, mode 1 multiplies all four channels, any other mode replaces the colour.
// Brightness 2 moves a channel halfway to white, so 0.2 becomes 0.6; values up to 1 change
// nothing. Plain geometry flips the normal on back faces so that they are lit from the side that
// is seen.
const char* const kMainFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vTexCoord;
flat in vec4 vDiffuse;
flat in float vLayer;
flat in float vBrightness;
out vec4 fragColour;
uniform vec4 uDiffuse;
uniform vec4 uBackDiffuse;
#if INSTANCED
in vec4 vColour;
#endif
uniform bool uTextured;
uniform int uTexMode;
uniform bool uOpaqueImageAlpha;
uniform bool uAlphaTest;
uniform sampler2D uTexture;
uniform float uBrightness;
uniform sampler2DArray uPictures;

// The picture laid on the surface's colour.
void Picture(inout vec4 colour, vec4 t, float brightness) {
    // Brighter toward white: each channel keeps its share of the distance, so the hue stays.
    if (brightness > 1.0)
        t.rgb = mix(t.rgb, vec3(1.0), 1.0 - 1.0 / brightness);
    if (uOpaqueImageAlpha)
        t.a = 1.0;
    if (uTexMode == 0)
        colour.rgb = mix(colour.rgb, t.rgb, t.a);
    else if (uTexMode == 1)
        colour *= t;
    else
        colour = t;
}

void main() {
#if INSTANCED
    vec4 colour = vColour;
    // Only the picture's faces sample it; the derivatives are taken where every pixel of the
    // quad takes them.
    vec2 dx = dFdx(vTexCoord), dy = dFdy(vTexCoord);
    if (vLayer >= 0.0)
        Picture(colour, textureGrad(uPictures, vec3(vTexCoord, vLayer), dx, dy), vBrightness);
#else
    vec4 diffuse = uDiffuse;
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) {
        n = -n;
        diffuse = uBackDiffuse;
    }
    vec4 colour = Shade(vWorld, n, diffuse);
    if (uTextured)
        Picture(colour, texture(uTexture, vTexCoord), uBrightness);
#endif
    if (uAlphaTest && colour.a <= 0.0)
        discard;
    fragColour = colour;
}
)";

// The position's w comes from the vertex data and is not forced to 1. One program serves both
// draws of a light: Darken sets uViewProjection to the view's matrix for the volumes and to
// identity for the quad, whose corners are already in clip space.
const char* const kShadowVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
uniform mat4 uViewProjection;
void main() { gl_Position = uViewProjection * aPosition; }
)";

// Colour writes are masked off while volumes are counted, so uColour shows only through the quad,
// where its alpha is the blend weight: black at 0.5 turns 0.8 into 0.4.
const char* const kShadowFragment = R"(#version 330 core
uniform vec4 uColour;
out vec4 fragColour;
void main() { fragColour = uColour; }
)";

// Labels (TGLLabelInstance): attribute 0 is the corner of the unit square (0..1, y down), 1 the
// label's top middle in view pixels and its depth, 2 its size in view pixels and its layer of
// uPictures. The label's corner is put on a whole device pixel, so that its picture, made at
// the device's pixel size, is laid on pixel for pixel.
const char* const kLabelVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec3 iAt;
layout(location = 2) in vec3 iSize;
uniform vec2 uViewSize;      // view pixels
uniform float uPixelRatio;   // device pixels per view pixel
out vec2 vTexCoord;
flat out float vLayer;
void main() {
    vec2 size = iSize.xy * uPixelRatio;
    vec2 topLeft = floor(iAt.xy * uPixelRatio - vec2(size.x * 0.5, 0.0) + 0.5);
    vec2 device = topLeft + aCorner * size;
    vec2 ndc = device / (uViewSize * uPixelRatio) * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, iAt.z * 2.0 - 1.0, 1.0);
    // The picture's first row is uploaded last (GL's rows run bottom up).
    vTexCoord = vec2(aCorner.x, 1.0 - aCorner.y);
    vLayer = iSize.z;
}
)";

// The threshold lies just above 1/255, so 8-bit alphas 0 and 1 are dropped and 2 is kept. Dropped
// pixels write no depth either.
const char* const kLabelFragment = R"(#version 330 core
in vec2 vTexCoord;
flat in float vLayer;
uniform sampler2DArray uPictures;
out vec4 fragColour;
void main() {
    vec4 c = texture(uPictures, vec3(vTexCoord, vLayer));
    if (c.a < 0.004)
        discard;
    fragColour = c;
}
)";

// Both stages of a program need the same arguments, because vColour exists only with INSTANCED.
// The lights must number 0 to kMaxLights; with 0 the loop is skipped and emission and ambient
// remain.
std::string MainShaderSource(const char* text, bool instanced, int lights) {
    // The order matters: GLSL wants the version first, the defines must precede the text that
    // tests them, and Shade must be declared before main calls it.
    return "#version 330 core\n#define INSTANCED " + std::to_string(instanced ? 1 : 0) +
           "\n#define LIGHTS " + std::to_string(lights) + "\n" + kMainLighting + text;
}
