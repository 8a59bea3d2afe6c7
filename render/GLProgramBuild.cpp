/*
 * Compiles and links in the order GL needs, and turns a refusal at either step into a warning with
 * the driver's log, cut to 1023 characters, and a false result.
 */
#include "render/GLProgramBuild.h"

#include <QtGlobal>

namespace {
bool CompileShader(TGLFunctions* gl, const GLShader& shader, const char* source) {
    gl->glShaderSource(shader.Id(), 1, &source, nullptr);
    gl->glCompileShader(shader.Id());
    GLint compiled = 0;
    gl->glGetShaderiv(shader.Id(), GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        char log[1024] = {};
        gl->glGetShaderInfoLog(shader.Id(), sizeof log, nullptr, log);
        qWarning("scene renderer: shader compile failed: %s", log);
    }
    return compiled != 0;
}
} // namespace

bool BuildProgram(TGLFunctions* gl, const GLProgram& program, const char* vertexSource,
                  const char* fragmentSource) {
    const GLShader vs(gl, GL_VERTEX_SHADER), fs(gl, GL_FRAGMENT_SHADER);
    // A vertex shader that fails ends the build before the fragment shader is tried, with nothing
    // attached to the program yet.
    if (!CompileShader(gl, vs, vertexSource) || !CompileShader(gl, fs, fragmentSource))
        return false;
    const GLuint id = program.Id();
    gl->glAttachShader(id, vs.Id());
    gl->glAttachShader(id, fs.Id());
    gl->glLinkProgram(id);
    // A linked program keeps its executable without its shaders; shaders left attached would stay
    // in the driver until the program itself goes, even once deleted.
    gl->glDetachShader(id, vs.Id());
    gl->glDetachShader(id, fs.Id());
    GLint linked = 0;
    gl->glGetProgramiv(id, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = {};
        gl->glGetProgramInfoLog(id, sizeof log, nullptr, log);
        qWarning("scene renderer: shader link failed: %s", log);
    }
    return linked != 0;
}
