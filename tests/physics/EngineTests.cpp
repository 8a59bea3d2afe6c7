// The engine interface: matrices, masses, force callbacks, sleeping, ray casts, stepping.

#include "RoomFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A world with nothing in it, for engine behaviour without the room.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { world = NewtonCreate(); }
    void TearDown() override { NewtonDestroy(world); }

    NewtonBody* Box(float size, const TVec3& position, float mass) {
        NewtonCollision* box = NewtonCreateBox(world, size, size, size, nullptr);
        NewtonBody* body = NewtonCreateBody(world, box);
        NewtonReleaseCollision(world, box);
        const TMatrix4 m = MatrixAt(position);
        NewtonBodySetMatrix(body, m.data());
        if (mass > 0.0f)
            NewtonBodySetMassMatrix(body, mass, 1.0f, 1.0f, 1.0f);
        return body;
    }

    NewtonWorld* world = nullptr;
};

void ExpectNear(const TVec3& actual, const TVec3& expected, float tolerance) {
    EXPECT_NEAR(actual[0], expected[0], tolerance);
    EXPECT_NEAR(actual[1], expected[1], tolerance);
    EXPECT_NEAR(actual[2], expected[2], tolerance);
}

// --- Matrices ----------------------------------------------------------------------------------

TEST_F(EngineTest, MatrixRoundTripsInRowLayout) {
    // A unit box 2 along the body's own x axis.
    const TMatrix4 offset = MatrixAt({2, 0, 0});
    NewtonCollision* box = NewtonCreateBox(world, 1, 1, 1, offset.data());
    NewtonBody* body = NewtonCreateBody(world, box);
    NewtonReleaseCollision(world, box);
    // 90 degrees about y: the body's x axis points along world -z, its z axis along world +x.
    const TMatrix4 m = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 3, 4, 5, 1};
    NewtonBodySetMatrix(body, m.data());
    const TMatrix4 back = Matrix(body);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(back[i], m[i], 1e-6f) << "element " << i;
    // So the box stands at (3, 4, 5) + 2 * (0, 0, -1) = (3, 4, 3); a ray down the z axis from
    // z = 10 meets its face at z = 3.5.
    struct Hit {
        float fraction = 2.0f;
    } hit;
    const float from[3] = {3, 4, 10};
    const float to[3] = {3, 4, 0};
    NewtonWorldRayCast(
        world, from, to,
        [](NewtonBody*, const float*, int, void* data, float fraction) {
            static_cast<Hit*>(data)->fraction = fraction;
            return fraction;
        },
        &hit, nullptr);
    EXPECT_NEAR(hit.fraction, 0.65f, 1e-3f);
}

// Matrices from outside (a hand-edited layout file) can be anything; the body must still get a
// rigid placement inside the room.
TEST_F(EngineTest, SetMatrixRepairsBadMatrices) {
    const float safe[3] = {1, 2, 3};
    NewtonWorldSetSafePosition(world, safe);
    struct Case {
        const char* name;
        TMatrix4 given;
        TMatrix4 expected;
    };
    const TMatrix4 turned = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 4, 5, 6, 1};
    const Case cases[] = {
        {"position not finite keeps axes, goes to safe position",
         {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, NaN, 5, 6, 1},
         {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1}},
        {"axes not finite become identity",
         {NaN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1},
         MatrixAt({4, 5, 6})},
        {"zero axes become identity",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6, 1},
         MatrixAt({4, 5, 6})},
        {"scaled axes keep their directions",
         {0, 0, -3, 0, 0, 2, 0, 0, 5, 0, 0, 0, 4, 5, 6, 1},
         turned},
        {"sheared y axis is made perpendicular",
         {0, 0, -1, 0, 0, 1, 0.5f, 0, 1, 0, 0, 0, 4, 5, 6, 1},
         turned},
        {"mirrored z axis is made right-handed",
         {0, 0, -1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 4, 5, 6, 1},
         turned},
    };
    NewtonBody* body = Box(1.0f, {0, 0, 0}, 10.0f);
    for (const Case& c : cases) {
        NewtonBodySetMatrix(body, c.given.data());
        const TMatrix4 m = Matrix(body);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m[i], c.expected[i], 1e-5f) << c.name << ", element " << i;
    }
}

// --- Masses and forces -------------------------------------------------------------------------

TEST_F(EngineTest, StaticBodyNeverMovesUntilGivenMass) {
    NewtonBody* body = Box(1.0f, {0, 5, 0}, 0.0f);
    NewtonBodySetForceAndTorqueCallback(body, IconForceCallback);
    const float push[3] = {3, 3, 3};
    NewtonBodySetVelocity(body, push);
    NewtonUpdate(world, 0.2f);
    ExpectNear(MatrixPosition(Matrix(body)), {0, 5, 0}, 0.0f);

    NewtonBodySetMassMatrix(body, 10.0f, 1, 2, 3);
    float mass, ixx, iyy, izz;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    EXPECT_EQ(mass, 10.0f);
    EXPECT_EQ(ixx, 1.0f);
    EXPECT_EQ(iyy, 2.0f);
    EXPECT_EQ(izz, 3.0f);
    NewtonUpdate(world, 0.2f);
    EXPECT_NEAR(MatrixPosition(Matrix(body))[1], 5.0f - 0.5f * 50.0f * 0.2f * 0.2f, 0.05f)
        << "a body with mass falls under its force";

    NewtonBodySetMassMatrix(body, 0.0f, 0, 0, 0);
    const TVec3 stoppedAt = MatrixPosition(Matrix(body));
    NewtonUpdate(world, 0.2f);
    ExpectNear(MatrixPosition(Matrix(body)), stoppedAt, 0.0f);
}

// Force callbacks select what they do through this, since they get nothing but the body.
int forcePattern = 0;
int forceCalls = 0;

void PatternForce(NewtonBody* body) {
    ++forceCalls;
    const float down[3] = {0, -500, 0};
    const float up[3] = {0, 1000, 0};
    const float side[3] = {100, 0, 0};
    const float twist[3] = {0, 4, 0};
    switch (forcePattern) {
    case 0:
        NewtonBodySetForce(body, down);
        break;
    case 1: // a second set replaces the first
        NewtonBodySetForce(body, up);
        NewtonBodySetForce(body, down);
        break;
    case 2: // add adds to what was set
        NewtonBodySetForce(body, down);
        NewtonBodyAddForce(body, side);
        break;
    case 3: // the step starts from no force: adding twice each step is twice, not growing
        NewtonBodyAddForce(body, side);
        NewtonBodyAddForce(body, side);
        break;
    case 4:
        NewtonBodyAddTorque(body, twist);
        NewtonBodyAddTorque(body, twist);
        break;
    }
}

TEST_F(EngineTest, ForceCallbackSetsAndAddsTheForceOfEachStep) {
    struct Case {
        int pattern;
        float seconds;
        TVec3 velocity; // force / mass * simulated time, mass 10
        TVec3 omega;    // torque / inertia * simulated time, inertia 1
    };
    const Case cases[] = {
        {0, 0.2f, {0, -10, 0}, {0, 0, 0}},
        {1, 0.2f, {0, -10, 0}, {0, 0, 0}},
        {2, 0.2f, {2, -10, 0}, {0, 0, 0}},
        {3, 0.2f, {4, 0, 0}, {0, 0, 0}},
        {4, 0.2f, {0, 0, 0}, {0, 1.6f, 0}},
        {0, 1.0f / 60.0f, {0, -50.0f / 60.0f, 0}, {0, 0, 0}},
        {0, 0.001f, {0, -0.05f, 0}, {0, 0, 0}},
        // A stall is simulated as the longest update, not replayed in full.
        {0, 30.0f, {0, -50 * NewtonMaxUpdateTime, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << ", " << c.seconds << " s");
        NewtonBody* body = Box(1.0f, {0, 100, 0}, 10.0f);
        NewtonBodySetForceAndTorqueCallback(body, PatternForce);
        forcePattern = c.pattern;
        forceCalls = 0;
        NewtonUpdate(world, c.seconds);
        ExpectNear(Velocity(body), c.velocity, 1e-3f * (1.0f + Length(c.velocity)));
        TVec3 omega;
        NewtonBodyGetOmega(body, omega.data());
        ExpectNear(omega, c.omega, 1e-3f * (1.0f + Length(c.omega)));
        // Once per internal step: the time is cut into steps no longer than the maximum.
        const float simulated = std::min(c.seconds, NewtonMaxUpdateTime);
        EXPECT_EQ(forceCalls,
                  static_cast<int>(std::ceil(simulated / NewtonMaxInternalStep - 1e-3f)));
        NewtonDestroyBody(world, body);
    }
}

TEST_F(EngineTest, UpdateIgnoresTimesThatAreNotPositive) {
    NewtonBody* body = Box(1.0f, {0, 100, 0}, 10.0f);
    NewtonBodySetForceAndTorqueCallback(body, IconForceCallback);
    for (float t : {0.0f, -1.0f, NaN, std::numeric_limits<float>::infinity()})
        NewtonUpdate(world, t);
    ExpectNear(Velocity(body), {0, 0, 0}, 0.0f);
    ExpectNear(MatrixPosition(Matrix(body)), {0, 100, 0}, 0.0f);
}

// Absurd speeds (a solver going wild, a caller's mistake) are cut down before they can carry a
// body out of every sane range.
TEST_F(EngineTest, SpeedsAreHeldWithinTheirMaxima) {
    NewtonBody* body = Box(1.0f, {0, 0, 0}, 10.0f);
    const float huge[3] = {3e38f, -3e38f, 1};
    NewtonBodySetVelocity(body, huge);
    NewtonBodySetOmega(body, huge);
    EXPECT_NEAR(Length(Velocity(body)), NewtonMaxLinearSpeed, 1e-2f);
    TVec3 omega;
    NewtonBodyGetOmega(body, omega.data());
    EXPECT_NEAR(Length(omega), NewtonMaxAngularSpeed, 1e-3f);
    // The direction is kept.
    EXPECT_NEAR(Velocity(body)[0], NewtonMaxLinearSpeed / std::sqrt(2.0f), 1e-2f);
    EXPECT_NEAR(Velocity(body)[1], -NewtonMaxLinearSpeed / std::sqrt(2.0f), 1e-2f);

    NewtonBodySetForceAndTorqueCallback(body, PatternForce);
    forcePattern = 3; // a steady push
    for (int i = 0; i < 60; ++i) {
        NewtonUpdate(world, 1.0f / 60.0f);
        EXPECT_LE(Length(Velocity(body)), NewtonMaxLinearSpeed * 1.0001f);
    }
    const TVec3 p = MatrixPosition(Matrix(body));
    EXPECT_LE(Length(p), NewtonMaxLinearSpeed * 1.01f) << "one second at most at full speed";
}

TEST_F(EngineTest, NonFiniteInputsAreIgnored) {
    NewtonBody* body = Box(1.0f, {0, 100, 0}, 10.0f);
    const float bad[3] = {NaN, 0, 0};
    NewtonBodySetVelocity(body, bad);
    NewtonBodySetOmega(body, bad);
    ExpectNear(Velocity(body), {0, 0, 0}, 0.0f);
    NewtonBodySetMassMatrix(body, NaN, 1, 1, 1);
    float mass, ixx, iyy, izz;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    EXPECT_EQ(mass, 0.0f) << "a mass that is not finite makes the body static";
    NewtonBodySetMassMatrix(body, 10.0f, NaN, -1.0f, 0.0f);
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    EXPECT_EQ(ixx, 1.0f);
    EXPECT_EQ(iyy, 1.0f);
    EXPECT_EQ(izz, 1.0f);
}

// --- Ray casts ---------------------------------------------------------------------------------

struct RayLog {
    std::vector<std::pair<NewtonBody*, float>> hits;
    std::vector<TVec3> normals;
    // What the filter answers: <0 the hit's fraction, otherwise this value.
    float answer = 1.0f;
    NewtonBody* skipped = nullptr;
};

float LogHit(NewtonBody* body, const float* normal, int, void* data, float fraction) {
    auto* log = static_cast<RayLog*>(data);
    log->hits.emplace_back(body, fraction);
    log->normals.push_back({normal[0], normal[1], normal[2]});
    return log->answer < 0.0f ? fraction : log->answer;
}

unsigned SkipOne(NewtonBody* body, NewtonCollision*, void* data) {
    return body == static_cast<RayLog*>(data)->skipped ? 0 : 1;
}

class RayCastTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Unit boxes along the ray (0,0,0) -> (10,0,0): their near faces at x = 1.5, 4.5, 7.5.
        near = Box(1.0f, {2, 0, 0}, 10.0f);
        middle = Box(1.0f, {5, 0, 0}, 0.0f);
        far = Box(1.0f, {8, 0, 0}, 10.0f);
        Box(1.0f, {5, 3, 0}, 10.0f); // beside the ray
    }

    RayLog Cast(float answer, NewtonBody* skipped = nullptr) {
        RayLog log;
        log.answer = answer;
        log.skipped = skipped;
        const float from[3] = {0, 0, 0};
        const float to[3] = {10, 0, 0};
        NewtonWorldRayCast(world, from, to, LogHit, &log, SkipOne);
        return log;
    }

    NewtonBody* near = nullptr;
    NewtonBody* middle = nullptr;
    NewtonBody* far = nullptr;
};

TEST_F(RayCastTest, ReportsEveryHitWithFractionAndNormalWhileTheFilterAnswersOne) {
    RayLog log = Cast(1.0f);
    ASSERT_EQ(log.hits.size(), 3u);
    std::sort(log.hits.begin(), log.hits.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(log.hits[0].first, near);
    EXPECT_NEAR(log.hits[0].second, 0.15f, 1e-3f);
    EXPECT_EQ(log.hits[1].first, middle) << "static bodies are hit too";
    EXPECT_NEAR(log.hits[1].second, 0.45f, 1e-3f);
    EXPECT_EQ(log.hits[2].first, far);
    EXPECT_NEAR(log.hits[2].second, 0.75f, 1e-3f);
    for (const TVec3& n : log.normals)
        ExpectNear(n, {-1, 0, 0}, 1e-3f); // out of the face the ray enters
}

TEST_F(RayCastTest, TheFilterAnswerLimitsTheRestOfTheSearch) {
    // Answering the fraction: after each report only nearer hits come, so the last is nearest.
    RayLog nearest = Cast(-1.0f);
    ASSERT_FALSE(nearest.hits.empty());
    for (std::size_t i = 1; i < nearest.hits.size(); ++i)
        EXPECT_LT(nearest.hits[i].second, nearest.hits[i - 1].second);
    EXPECT_EQ(nearest.hits.back().first, near);

    // Answering 0 ends the search at the first report.
    EXPECT_EQ(Cast(0.0f).hits.size(), 1u);

    // A prefilter that refuses a body hides it.
    RayLog skipped = Cast(1.0f, near);
    ASSERT_EQ(skipped.hits.size(), 2u);
    for (const auto& hit : skipped.hits)
        EXPECT_NE(hit.first, near);
}

TEST_F(RayCastTest, FindsBodiesAtTheirCurrentPlaceAndForgetsDestroyedOnes) {
    const TMatrix4 moved = MatrixAt({5, 3, 0});
    NewtonBodySetMatrix(near, moved.data()); // out of the ray, before any step
    NewtonDestroyBody(world, middle);
    RayLog log = Cast(1.0f);
    ASSERT_EQ(log.hits.size(), 1u);
    EXPECT_EQ(log.hits[0].first, far);
}

// --- Lifetime ----------------------------------------------------------------------------------

TEST_F(EngineTest, ShapeSharedByBodiesLivesAsLongAsOneOfThem) {
    NewtonCollision* box = NewtonCreateBox(world, 1, 1, 1, nullptr);
    NewtonBody* a = NewtonCreateBody(world, box);
    NewtonBody* b = NewtonCreateBody(world, box);
    NewtonReleaseCollision(world, box);
    const TMatrix4 at = MatrixAt({5, 0, 0});
    NewtonBodySetMatrix(b, at.data());
    NewtonDestroyBody(world, a);
    EXPECT_EQ(NewtonWorldGetBodyCount(world), 1);
    RayLog log;
    const float from[3] = {0, 0, 0};
    const float to[3] = {10, 0, 0};
    NewtonWorldRayCast(world, from, to, LogHit, &log, nullptr);
    ASSERT_EQ(log.hits.size(), 1u);
    EXPECT_EQ(log.hits[0].first, b);
    EXPECT_NEAR(log.hits[0].second, 0.45f, 1e-3f);
    // NewtonDestroy (in TearDown) frees b and its shape.
}

TEST_F(EngineTest, DestroyingBodiesInAnyOrderKeepsTheOthersWorking) {
    std::vector<NewtonBody*> bodies;
    for (int i = 0; i < 6; ++i)
        bodies.push_back(Box(0.5f, {float(i) * 2.0f, 50, 0}, 10.0f));
    for (NewtonBody* body : bodies)
        NewtonBodySetForceAndTorqueCallback(body, IconForceCallback);
    for (int i : {1, 5, 0})
        NewtonDestroyBody(world, bodies[i]);
    EXPECT_EQ(NewtonWorldGetBodyCount(world), 3);
    NewtonUpdate(world, 0.1f);
    for (int i : {2, 3, 4}) {
        EXPECT_NEAR(Velocity(bodies[i])[1], -5.0f, 1e-3f) << "body " << i;
        EXPECT_EQ(NewtonBodyGetWorld(bodies[i]), world);
    }
}

} // namespace
