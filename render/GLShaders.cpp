#include "render/GLShaders.h"

const char* const kMainVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 uMVP;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vTexCoord;
void main() {
    vWorld = (uModel * vec4(aPosition, 1.0)).xyz;
    vNormal = uNormalMatrix * aNormal;
    vTexCoord = aTexCoord;
    gl_Position = uMVP * vec4(aPosition, 1.0);
}
)";

// The light arrays hold kMaxLights entries.
const char* const kMainFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vTexCoord;
out vec4 fragColour;
uniform bool uLit;
uniform vec4 uAmbient;
uniform vec4 uDiffuse;
uniform vec4 uEmission;
uniform vec4 uBackDiffuse;
uniform vec4 uSceneAmbient;
uniform int uLightCount;
uniform vec3 uLightPos[8];
uniform vec3 uLightSpotDir[8];
uniform float uLightSpotCos[8];
uniform vec4 uLightAmbient[8];
uniform vec4 uLightDiffuse[8];
uniform vec3 uLightAtten[8];
uniform bool uTextured;
uniform int uTexMode;
uniform bool uOpaqueImageAlpha;
uniform bool uAlphaTest;
uniform sampler2D uTexture;
void main() {
    vec4 diffuse = uDiffuse;
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) {
        n = -n;
        diffuse = uBackDiffuse;
    }
    vec4 colour;
    if (uLit) {
        vec3 c = uEmission.rgb + uSceneAmbient.rgb * uAmbient.rgb;
        for (int i = 0; i < uLightCount; ++i) {
            vec3 toLight = uLightPos[i] - vWorld;
            float d = length(toLight);
            vec3 l = d > 0.0 ? toLight / d : vec3(0.0, 0.0, 1.0);
            float att = 1.0 / max(uLightAtten[i].x + uLightAtten[i].y * d + uLightAtten[i].z * d * d, 1e-6);
            if (uLightSpotCos[i] > -1.5 && dot(-l, uLightSpotDir[i]) < uLightSpotCos[i])
                att = 0.0;
            c += att * (uLightAmbient[i].rgb * uAmbient.rgb
                        + max(dot(n, l), 0.0) * uLightDiffuse[i].rgb * diffuse.rgb);
        }
        colour = vec4(min(c, vec3(1.0)), diffuse.a);
    } else {
        colour = diffuse;
    }
    if (uTextured) {
        vec4 t = texture(uTexture, vTexCoord);
        if (uOpaqueImageAlpha)
            t.a = 1.0;
        if (uTexMode == 0)
            colour.rgb = mix(colour.rgb, t.rgb, t.a);
        else if (uTexMode == 1)
            colour *= t;
        else
            colour = t;
    }
    if (uAlphaTest && colour.a <= 0.0)
        discard;
    fragColour = colour;
}
)";

const char* const kShadowVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
uniform mat4 uViewProjection;
void main() { gl_Position = uViewProjection * aPosition; }
)";

const char* const kShadowFragment = R"(#version 330 core
uniform vec4 uColour;
out vec4 fragColour;
void main() { fragColour = uColour; }
)";
