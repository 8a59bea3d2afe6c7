#pragma once
// Owners of GL object names for the renderer; internal to the scene library.
//
// TGLName<Create, Delete> holds one name: `Create` makes it when the holder is constructed
// with the context's functions, `Delete` frees it when the holder is destroyed or assigned
// over. Both are called through std::invoke, so member functions of the functions object
// (glCreateShader, glDeleteShader) and the one-name adaptors below (for glGenBuffers and
// the like, which take arrays) fit alike. A default-constructed or moved-from holder owns
// nothing. A holder that owns a name must be destroyed while its context is current.

#include <QOpenGLFunctions_3_3_Core>

#include <functional>
#include <utility>

using TGLFunctions = QOpenGLFunctions_3_3_Core;

template <auto Create, auto Delete> class TGLName {
public:
    TGLName() = default;
    // `args` go to Create after the functions (a shader's type).
    template <typename... Args>
    explicit TGLName(TGLFunctions* functions, Args... args)
        : gl(functions), id(std::invoke(Create, functions, args...)) {}
    ~TGLName() { Release(); }
    TGLName(TGLName&& other) noexcept : gl(other.gl), id(std::exchange(other.id, 0)) {}
    TGLName& operator=(TGLName&& other) noexcept {
        if (this != &other) {
            Release();
            gl = other.gl;
            id = std::exchange(other.id, 0);
        }
        return *this;
    }
    TGLName(const TGLName&) = delete;
    TGLName& operator=(const TGLName&) = delete;

    GLuint Id() const { return id; }

private:
    void Release() {
        if (id != 0)
            std::invoke(Delete, gl, id);
        id = 0;
    }

    TGLFunctions* gl = nullptr;
    GLuint id = 0;
};

template <void (TGLFunctions::*Gen)(GLsizei, GLuint*)> GLuint GLGenOne(TGLFunctions* gl) {
    GLuint id = 0;
    (gl->*Gen)(1, &id);
    return id;
}

template <void (TGLFunctions::*Delete)(GLsizei, const GLuint*)>
void GLDeleteOne(TGLFunctions* gl, GLuint id) {
    (gl->*Delete)(1, &id);
}

using GLBuffer =
    TGLName<&GLGenOne<&TGLFunctions::glGenBuffers>, &GLDeleteOne<&TGLFunctions::glDeleteBuffers>>;
using GLVertexArray = TGLName<&GLGenOne<&TGLFunctions::glGenVertexArrays>,
                              &GLDeleteOne<&TGLFunctions::glDeleteVertexArrays>>;
using GLTexture =
    TGLName<&GLGenOne<&TGLFunctions::glGenTextures>, &GLDeleteOne<&TGLFunctions::glDeleteTextures>>;
using GLShader = TGLName<&TGLFunctions::glCreateShader, &TGLFunctions::glDeleteShader>;
using GLProgram = TGLName<&TGLFunctions::glCreateProgram, &TGLFunctions::glDeleteProgram>;
