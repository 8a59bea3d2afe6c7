// Ownership of GL names: one owner through moves, the name freed once its owner goes.
#include "render/GLName.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLVersionFunctionsFactory>
#include <gtest/gtest.h>

namespace {

// How a name of each kind is made so that GL knows it, and how to ask whether it still does:
// a buffer exists once it has been bound, shaders and programs from their creation.
struct BufferKind {
    using Name = GLBuffer;
    static Name Make(TGLFunctions* gl) {
        Name name(gl);
        gl->glBindBuffer(GL_ARRAY_BUFFER, name.Id());
        // Unbinding leaves the buffer object in place, so the name still counts as a buffer until
        // it is deleted.
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        return name;
    }
    static bool Alive(TGLFunctions* gl, GLuint id) { return gl->glIsBuffer(id) == GL_TRUE; }
};

struct ShaderKind {
    using Name = GLShader;
    static Name Make(TGLFunctions* gl) { return Name(gl, GL_FRAGMENT_SHADER); }
    // The shader is never attached to a program, so deleting it takes effect at once; an attached
    // one would only be marked for deletion and still answer GL_TRUE.
    static bool Alive(TGLFunctions* gl, GLuint id) { return gl->glIsShader(id) == GL_TRUE; }
};

struct ProgramKind {
    using Name = GLProgram;
    static Name Make(TGLFunctions* gl) { return Name(gl); }
    static bool Alive(TGLFunctions* gl, GLuint id) { return gl->glIsProgram(id) == GL_TRUE; }
};

template <class Kind> class GLNameTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, so the tests can rely on a current context and a
    // usable gl.
    void SetUp() override {
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        context.setFormat(format);
        ASSERT_TRUE(context.create()) << "no OpenGL context (run under Xvfb)";
        // The surface takes the format the context really got, which may differ from the one
        // requested, so that the two are compatible in makeCurrent.
        surface.setFormat(context.format());
        surface.create();
        ASSERT_TRUE(context.makeCurrent(&surface));
        gl = QOpenGLVersionFunctionsFactory::get<TGLFunctions>(&context);
        ASSERT_TRUE(gl && gl->initializeOpenGLFunctions()) << "no OpenGL 3.3 core";
    }
    // Runs after the test body's local holders are destroyed, so they free their names while the
    // context is still current.
    void TearDown() override { context.doneCurrent(); }

    bool Alive(GLuint id) const { return Kind::Alive(gl, id); }

    QOpenGLContext context;
    QOffscreenSurface surface;
    TGLFunctions* gl = nullptr;
};

using Kinds = ::testing::Types<BufferKind, ShaderKind, ProgramKind>;
TYPED_TEST_SUITE(GLNameTest, Kinds);

TYPED_TEST(GLNameTest, OneOwnerThroughMovesFreedWhenAssignedOverOrDestroyed) {
    using Name = typename TypeParam::Name;
    Name kept;
    EXPECT_EQ(kept.Id(), 0u);
    GLuint first = 0;
    {
        // The inner scope ends made's life while kept holds the name, so a second owner would show
        // up as a dead name below.
        Name made = TypeParam::Make(this->gl);
        first = made.Id();
        ASSERT_NE(first, 0u);
        kept = std::move(made);
        EXPECT_EQ(made.Id(), 0u);
    }
    EXPECT_EQ(kept.Id(), first);
    EXPECT_TRUE(this->Alive(first)) << "a moved-from holder freed the name it gave away";

    // The new name is made while kept still holds the old one, so GL cannot hand out the same
    // number again and second must differ from first.
    kept = TypeParam::Make(this->gl);
    const GLuint second = kept.Id();
    EXPECT_NE(second, first);
    EXPECT_FALSE(this->Alive(first)) << "assigning over a holder kept its old name";
    EXPECT_TRUE(this->Alive(second));

    {
        // This covers move construction, where the steps above covered move assignment; kept
        // outlives last, so only last's destructor can free second.
        const Name last(std::move(kept));
        EXPECT_EQ(last.Id(), second);
        EXPECT_EQ(kept.Id(), 0u) << "a moved-from holder would free the name a second time";
    }
    EXPECT_FALSE(this->Alive(second)) << "the last holder left its name behind";
}

} // namespace
