// The engine interface implemented over Bullet (single precision). Bullet types stay in this
// file: the handles the rest of the program holds are the structures defined here.

#include "physics/unitNewtonImport.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <vector>

struct NewtonCollision {
    std::unique_ptr<btBoxShape> box;
    // Set when the box is offset from the body's origin; then it is the body's shape.
    std::unique_ptr<btCompoundShape> compound;
    btVector3 halfExtents;
    // The creator's reference plus one per body using the shape.
    int references = 1;

    btCollisionShape* Shape() const {
        return compound ? static_cast<btCollisionShape*>(compound.get()) : box.get();
    }
};

struct NewtonBody {
    NewtonWorld* world = nullptr;
    NewtonCollision* collision = nullptr;
    std::unique_ptr<btRigidBody> rigid;
    NewtonApplyForceAndTorque forceCallback = nullptr;
    // The force and torque of the running step, filled by the force callback.
    btVector3 force{0, 0, 0};
    btVector3 torque{0, 0, 0};
    float mass = 0.0f;
    btVector3 inertia{0, 0, 0};
    int autoFreeze = 1;
    // Whether the body has been given a place (NewtonBodySetMatrix) since it was made; until
    // then it stands at the origin only for want of one, and nothing rests on it there.
    bool placed = false;
    // Position in the world's body list, for removal in constant time.
    std::size_t index = 0;
    // The bodies it touched in any internal step of the last NewtonUpdate: a fast body may hit
    // another and leave it again within one update.
    std::vector<TNewtonContact> touched;
};

// Bullet's pools of contact manifolds and collision algorithms are made whole, written to the
// last byte, with the world (4096 of each: megabytes of a resident program's memory); beyond
// their size Bullet allocates one by one. A room's resting items touch a few neighbours each.
inline btDefaultCollisionConstructionInfo SmallPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
}

struct NewtonWorld {
    btDefaultCollisionConfiguration configuration{SmallPools()};
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &configuration};
    // Shapes before bodies: bodies are freed first and still refer to their shapes until then.
    std::vector<std::unique_ptr<NewtonCollision>> collisions;
    std::vector<std::unique_ptr<NewtonBody>> bodies;
    btVector3 safePosition{0, 0, 0};

    NewtonWorld() {
        dynamics.setGravity(btVector3(0, 0, 0));
        // Twice Bullet's default: with ten passes a dozen items standing on each other slide
        // and tilt apart within seconds; with twenty they stand until they fall asleep.
        dynamics.getSolverInfo().m_numIterations = SolverIterations;
        // Bodies sleep after half a second of stillness rather than Bullet's two: a settled
        // pile has no time to wander before it sleeps. Bullet keeps this setting for the whole
        // process, and every world here wants the same.
        gDeactivationTime = SleepAfter;
    }

    static constexpr int SolverIterations = 20;
    static constexpr btScalar SleepAfter = btScalar(0.5);

    ~NewtonWorld() {
        // Bullet's world touches its objects when it goes; take them out first.
        for (auto& body : bodies)
            dynamics.removeRigidBody(body->rigid.get());
    }
};

namespace {

bool IsFinite(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

bool IsFinite(const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

btVector3 ToVector(const float* v) {
    return btVector3(v[0], v[1], v[2]);
}

void FromVector(const btVector3& v, float* out) {
    out[0] = v.x();
    out[1] = v.y();
    out[2] = v.z();
}

// Rows 0 to 2 of the matrix are the body's axes in world coordinates, which are the columns of
// Bullet's rotation. Returns an orthonormal right-handed basis, or the identity when the rows
// are not finite or degenerate.
btMatrix3x3 BasisFromRows(const float* m) {
    const btVector3 row0(m[0], m[1], m[2]);
    const btVector3 row1(m[4], m[5], m[6]);
    if (!IsFinite(row0) || !IsFinite(row1))
        return btMatrix3x3::getIdentity();
    constexpr btScalar tiny = btScalar(1e-6);
    if (row0.length2() < tiny)
        return btMatrix3x3::getIdentity();
    const btVector3 x = row0.normalized();
    btVector3 y = row1 - x * x.dot(row1);
    if (y.length2() < tiny)
        return btMatrix3x3::getIdentity();
    y.normalize();
    const btVector3 z = x.cross(y);
    return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

bool IsDynamic(const NewtonBody* body) {
    return body->mass > 0.0f;
}

// Continuous collision for fast bodies: a sphere inside the box is swept along each step's
// motion, so the body's centre never passes through another shape, however thin.
void ConfigureSweep(NewtonBody* body) {
    const btVector3& half = body->collision->halfExtents;
    const btScalar smallest = std::min({half.x(), half.y(), half.z()});
    body->rigid->setCcdMotionThreshold(IsDynamic(body) ? smallest : btScalar(0));
    body->rigid->setCcdSweptSphereRadius(smallest * btScalar(0.8));
}

void Wake(NewtonBody* body) {
    if (!IsDynamic(body))
        return;
    if (body->autoFreeze)
        body->rigid->activate(true);
    else
        body->rigid->forceActivationState(DISABLE_DEACTIVATION);
}

// Collects the bodies whose broadphase boxes meet a box.
struct BodiesInBox : btBroadphaseAabbCallback {
    const btCollisionObject* except = nullptr;
    std::vector<NewtonBody*> found;

    bool process(const btBroadphaseProxy* proxy) override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object != except) {
            if (auto* body = static_cast<NewtonBody*>(object->getUserPointer()))
                found.push_back(body);
        }
        return true;
    }
};

// Wakes every body that touches or overlaps the space a body takes (or took) between aabbMin
// and aabbMax: bodies asleep on it would otherwise hang in the air once it has gone, and bodies
// asleep where it now stands would never be pushed away.
void WakeBodiesAround(NewtonWorld* world, const btCollisionObject* except, const btVector3& aabbMin,
                      const btVector3& aabbMax) {
    // Resting contact leaves the boxes of two bodies touching, give or take the contact margin.
    const btVector3 slack(btScalar(0.05), btScalar(0.05), btScalar(0.05));
    BodiesInBox inBox;
    inBox.except = except;
    world->broadphase.aabbTest(aabbMin - slack, aabbMax + slack, inBox);
    for (NewtonBody* body : inBox.found)
        Wake(body);
}

void WakeBodiesAround(NewtonBody* body) {
    btVector3 aabbMin;
    btVector3 aabbMax;
    body->rigid->getAabb(aabbMin, aabbMax);
    WakeBodiesAround(body->world, body->rigid.get(), aabbMin, aabbMax);
}

void ReleaseReference(NewtonWorld* world, NewtonCollision* collision) {
    if (--collision->references > 0)
        return;
    auto& list = world->collisions;
    auto it = std::find_if(list.begin(), list.end(),
                           [collision](const auto& item) { return item.get() == collision; });
    assert(it != list.end() && "shape released twice or given to the wrong world");
    if (it != list.end())
        list.erase(it);
}

// Puts a body whose state has blown up back at rest at the world's safe position.
void PutAtRest(NewtonBody* body) {
    btRigidBody& rigid = *body->rigid;
    btTransform transform = rigid.getWorldTransform();
    const btMatrix3x3& basis = transform.getBasis();
    if (!IsFinite(basis[0]) || !IsFinite(basis[1]) || !IsFinite(basis[2]))
        transform.setBasis(btMatrix3x3::getIdentity());
    transform.setOrigin(body->world->safePosition);
    rigid.setWorldTransform(transform);
    rigid.setInterpolationWorldTransform(transform);
    rigid.setLinearVelocity(btVector3(0, 0, 0));
    rigid.setAngularVelocity(btVector3(0, 0, 0));
    rigid.setInterpolationLinearVelocity(btVector3(0, 0, 0));
    rigid.setInterpolationAngularVelocity(btVector3(0, 0, 0));
    rigid.clearForces();
    body->world->dynamics.updateSingleAabb(&rigid);
    Wake(body);
}

bool HasBlownUp(const btRigidBody& rigid) {
    return !IsFinite(rigid.getWorldTransform().getOrigin()) ||
           !IsFinite(rigid.getLinearVelocity()) || !IsFinite(rigid.getAngularVelocity());
}

void ApplyForces(NewtonWorld* world) {
    // Index loop: the list must not change while callbacks run (they may not create or destroy
    // bodies), but a plain loop keeps a mistake there from reading freed memory.
    for (std::size_t i = 0; i < world->bodies.size(); ++i) {
        NewtonBody* body = world->bodies[i].get();
        if (!IsDynamic(body) || !body->rigid->isActive())
            continue;
        body->force.setZero();
        body->torque.setZero();
        if (body->forceCallback)
            body->forceCallback(body);
        if (IsFinite(body->force) && IsFinite(body->torque)) {
            body->rigid->applyCentralForce(body->force);
            body->rigid->applyTorque(body->torque);
        }
    }
}

// The vector with its length cut down to at most `limit`, without overflowing on huge components.
btVector3 Limited(const btVector3& v, btScalar limit) {
    const btScalar largest = v.absolute()[v.absolute().maxAxis()];
    if (largest <= limit && v.length2() <= limit * limit)
        return v;
    return (v / largest).normalized() * limit;
}

void LimitSpeed(btRigidBody& rigid) {
    rigid.setLinearVelocity(Limited(rigid.getLinearVelocity(), NewtonMaxLinearSpeed));
    rigid.setAngularVelocity(Limited(rigid.getAngularVelocity(), NewtonMaxAngularSpeed));
}

// Keeps one body's failure from spreading: a solver blow-up would otherwise pull its neighbours
// (and the broadphase) into non-finite values too.
void RepairBodies(NewtonWorld* world) {
    for (auto& body : world->bodies) {
        if (!IsDynamic(body.get()) || !body->rigid->isActive())
            continue;
        if (HasBlownUp(*body->rigid))
            PutAtRest(body.get());
        else
            LimitSpeed(*body->rigid);
    }
}

// Keeps, for each body, the bodies it touches after an internal step (each once per update,
// with the normal first seen, pointing towards the body).
void RecordContacts(NewtonWorld* world, btScalar reach) {
    btCollisionDispatcher& dispatcher = world->dispatcher;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        auto* a = static_cast<NewtonBody*>(manifold->getBody0()->getUserPointer());
        auto* b = static_cast<NewtonBody*>(manifold->getBody1()->getUserPointer());
        if (!a || !b)
            continue;
        for (int k = 0; k < manifold->getNumContacts(); ++k) {
            const btManifoldPoint& point = manifold->getContactPoint(k);
            if (point.getDistance() > reach)
                continue;
            // The normal on B points from B towards A.
            const auto note = [](NewtonBody* body, NewtonBody* other, const btVector3& normal) {
                for (const TNewtonContact& known : body->touched)
                    if (known.Other == other)
                        return;
                TNewtonContact contact;
                contact.Other = other;
                FromVector(normal, contact.Normal);
                body->touched.push_back(contact);
            };
            note(a, b, point.m_normalWorldOnB);
            note(b, a, -point.m_normalWorldOnB);
            break;
        }
    }
}

constexpr btScalar ContactReach = btScalar(0.02);

// Reports every hit of the ray to the caller's filter, whose answer becomes the limit of the
// rest of the search.
struct RayFilter : btCollisionWorld::RayResultCallback {
    NewtonWorldRayFilterCallback filter = nullptr;
    NewtonWorldRayPrefilterCallback prefilter = nullptr;
    void* userData = nullptr;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        auto* body = static_cast<NewtonBody*>(object->getUserPointer());
        if (!body)
            return false;
        return !prefilter || prefilter(body, body->collision, userData) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result,
                             bool normalInWorldSpace) override {
        auto* body = static_cast<NewtonBody*>(result.m_collisionObject->getUserPointer());
        btVector3 normal = result.m_hitNormalLocal;
        if (!normalInWorldSpace)
            normal = result.m_collisionObject->getWorldTransform().getBasis() * normal;
        float hitNormal[3];
        FromVector(normal, hitNormal);
        float limit = filter(body, hitNormal, 0, userData, result.m_hitFraction);
        if (!std::isfinite(limit))
            limit = 1.0f;
        limit = std::clamp(limit, 0.0f, 1.0f);
        m_closestHitFraction = limit;
        m_collisionObject = result.m_collisionObject;
        return limit;
    }
};

} // namespace

// --- World -----------------------------------------------------------------------------------

NewtonWorld* NewtonCreate(NewtonAllocMemory allocate, NewtonFreeMemory release) {
    assert(!allocate && !release && "custom memory handlers are not supported");
    (void)allocate;
    (void)release;
    return new NewtonWorld;
}

void NewtonDestroy(NewtonWorld* world) {
    delete world;
}

void NewtonUpdate(NewtonWorld* world, float timestep) {
    if (!std::isfinite(timestep) || timestep <= 0.0f)
        return;
    timestep = std::min(timestep, NewtonMaxUpdateTime);
    // The small allowance keeps 1/60 s from becoming three steps by rounding.
    const int steps =
        std::max(1, static_cast<int>(std::ceil(timestep / NewtonMaxInternalStep - 1e-3f)));
    const float step = timestep / static_cast<float>(steps);
    for (auto& body : world->bodies)
        body->touched.clear();
    for (int i = 0; i < steps; ++i) {
        ApplyForces(world);
        world->dynamics.stepSimulation(step, 0, step);
        RepairBodies(world);
        RecordContacts(world, ContactReach);
    }
}

void NewtonWorldSetSafePosition(NewtonWorld* world, const float* position) {
    if (IsFinite(position))
        world->safePosition = ToVector(position);
}

int NewtonWorldGetBodyCount(const NewtonWorld* world) {
    return static_cast<int>(world->bodies.size());
}

void NewtonWorldRayCast(NewtonWorld* world, const float* p0, const float* p1,
                        NewtonWorldRayFilterCallback filter, void* userData,
                        NewtonWorldRayPrefilterCallback prefilter) {
    if (!filter || !IsFinite(p0) || !IsFinite(p1))
        return;
    const btVector3 from = ToVector(p0);
    const btVector3 to = ToVector(p1);
    if ((to - from).length2() <= btScalar(0))
        return;
    RayFilter callback;
    callback.filter = filter;
    callback.prefilter = prefilter;
    callback.userData = userData;
    callback.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    world->dynamics.rayTest(from, to, callback);
}

namespace {

// Keeps the deepest overlap of the contacts found.
struct DeepestContact : btCollisionWorld::ContactResultCallback {
    btScalar deepest = 0;
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        deepest = std::max(deepest, -point.getDistance());
        return 0;
    }
};

} // namespace

float NewtonBodyGetPenetration(const NewtonBody* body) {
    if (!body || !body->rigid)
        return 0.0f;
    // The broadphase is current: NewtonBodySetMatrix and every step keep the boxes up to date.
    DeepestContact contacts;
    body->world->dynamics.contactTest(body->rigid.get(), contacts);
    return static_cast<float>(contacts.deepest);
}

std::vector<TNewtonContact> NewtonBodyGetContacts(const NewtonBody* body, float reach) {
    std::vector<TNewtonContact> contacts;
    std::vector<btScalar> nearest;
    if (!body || !body->rigid)
        return contacts;
    // What it touched on the way through the last update, then what it touches now.
    for (const TNewtonContact& contact : body->touched) {
        contacts.push_back(contact);
        nearest.push_back(btScalar(-1e30));
    }
    const btCollisionObject* self = body->rigid.get();
    btCollisionDispatcher& dispatcher = body->world->dispatcher;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        const bool first = manifold->getBody0() == self;
        if (!first && manifold->getBody1() != self)
            continue;
        const btCollisionObject* other = first ? manifold->getBody1() : manifold->getBody0();
        auto* otherBody = static_cast<NewtonBody*>(other->getUserPointer());
        if (!otherBody)
            continue;
        for (int k = 0; k < manifold->getNumContacts(); ++k) {
            const btManifoldPoint& point = manifold->getContactPoint(k);
            if (point.getDistance() > reach)
                continue;
            // The normal on B points from B towards A.
            const btVector3 normal = first ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
            auto known =
                std::find_if(contacts.begin(), contacts.end(),
                             [&](const TNewtonContact& c) { return c.Other == otherBody; });
            if (known == contacts.end()) {
                TNewtonContact contact;
                contact.Other = otherBody;
                FromVector(normal, contact.Normal);
                contacts.push_back(contact);
                nearest.push_back(point.getDistance());
            } else if (point.getDistance() < nearest[std::size_t(known - contacts.begin())]) {
                FromVector(normal, known->Normal);
                nearest[std::size_t(known - contacts.begin())] = point.getDistance();
            }
        }
    }
    return contacts;
}

void NewtonWorldUnfreezeBody(NewtonWorld* world, NewtonBody* body) {
    (void)world;
    Wake(body);
}

void NewtonWorldFreezeBody(NewtonWorld* world, NewtonBody* body) {
    (void)world;
    if (IsDynamic(body) && body->autoFreeze)
        body->rigid->setActivationState(ISLAND_SLEEPING);
}

// --- Shapes ----------------------------------------------------------------------------------

NewtonCollision* NewtonCreateBox(NewtonWorld* world, float dx, float dy, float dz,
                                 const float* offsetMatrix) {
    constexpr float smallest = 1e-3f;
    auto extent = [](float v) {
        return std::isfinite(v) && v > smallest ? v : smallest;
    };
    auto collision = std::make_unique<NewtonCollision>();
    collision->halfExtents = btVector3(extent(dx), extent(dy), extent(dz)) * btScalar(0.5);
    collision->box = std::make_unique<btBoxShape>(collision->halfExtents);
    // The default margin is rounded into the box's corners; keep it well inside thin boxes.
    const btScalar thinnest = collision->halfExtents.minAxis() == 0   ? collision->halfExtents.x()
                              : collision->halfExtents.minAxis() == 1 ? collision->halfExtents.y()
                                                                      : collision->halfExtents.z();
    collision->box->setMargin(std::min(btScalar(0.04), thinnest * btScalar(0.4)));
    if (offsetMatrix) {
        btTransform offset;
        offset.setBasis(BasisFromRows(offsetMatrix));
        btVector3 origin(offsetMatrix[12], offsetMatrix[13], offsetMatrix[14]);
        offset.setOrigin(IsFinite(origin) ? origin : btVector3(0, 0, 0));
        collision->compound = std::make_unique<btCompoundShape>(false, 1);
        collision->compound->addChildShape(offset, collision->box.get());
    }
    NewtonCollision* handle = collision.get();
    world->collisions.push_back(std::move(collision));
    return handle;
}

void NewtonReleaseCollision(NewtonWorld* world, NewtonCollision* collision) {
    if (collision)
        ReleaseReference(world, collision);
}

// --- Bodies ----------------------------------------------------------------------------------

NewtonBody* NewtonCreateBody(NewtonWorld* world, NewtonCollision* collision) {
    auto body = std::make_unique<NewtonBody>();
    body->world = world;
    body->collision = collision;
    ++collision->references;
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, collision->Shape());
    body->rigid = std::make_unique<btRigidBody>(info);
    body->rigid->setUserPointer(body.get());
    ConfigureSweep(body.get());
    world->dynamics.addRigidBody(body->rigid.get());
    body->index = world->bodies.size();
    NewtonBody* handle = body.get();
    world->bodies.push_back(std::move(body));
    return handle;
}

void NewtonDestroyBody(NewtonWorld* world, NewtonBody* body) {
    if (!body)
        return;
    assert(body->world == world && "body destroyed in a world it does not belong to");
    btVector3 aabbMin;
    btVector3 aabbMax;
    body->rigid->getAabb(aabbMin, aabbMax);
    world->dynamics.removeRigidBody(body->rigid.get());
    if (body->placed)
        WakeBodiesAround(world, nullptr, aabbMin, aabbMax);
    NewtonCollision* collision = body->collision;
    // Swap the last body into the freed slot.
    const std::size_t index = body->index;
    auto& list = world->bodies;
    if (index + 1 != list.size()) {
        std::swap(list[index], list.back());
        list[index]->index = index;
    }
    list.pop_back();
    ReleaseReference(world, collision);
}

NewtonWorld* NewtonBodyGetWorld(const NewtonBody* body) {
    return body->world;
}

void NewtonBodySetMatrix(NewtonBody* body, const float* matrix) {
    btTransform transform;
    transform.setBasis(BasisFromRows(matrix));
    const btVector3 origin(matrix[12], matrix[13], matrix[14]);
    transform.setOrigin(IsFinite(origin) ? origin : body->world->safePosition);
    btRigidBody& rigid = *body->rigid;
    const btTransform old = rigid.getWorldTransform();
    btVector3 oldMin;
    btVector3 oldMax;
    rigid.getAabb(oldMin, oldMax);
    rigid.setWorldTransform(transform);
    rigid.setInterpolationWorldTransform(transform);
    body->world->dynamics.updateSingleAabb(&rigid);
    // A body moved while asleep settles again at its new place. Corrections too small to see
    // (holding a resting body at a limit) leave it asleep, or it would never sleep again.
    constexpr btScalar noticeable = btScalar(1e-3);
    const btMatrix3x3 turn = old.getBasis().transposeTimes(transform.getBasis());
    const bool moved =
        (old.getOrigin() - transform.getOrigin()).length2() > noticeable * noticeable;
    const btScalar limit = noticeable * noticeable;
    const bool turned = (turn[0] - btVector3(1, 0, 0)).length2() > limit ||
                        (turn[1] - btVector3(0, 1, 0)).length2() > limit ||
                        (turn[2] - btVector3(0, 0, 1)).length2() > limit;
    if (moved || turned) {
        Wake(body);
        if (body->placed)
            WakeBodiesAround(body->world, &rigid, oldMin, oldMax);
        WakeBodiesAround(body);
    }
    body->placed = true;
}

void NewtonBodyGetMatrix(const NewtonBody* body, float* matrix) {
    const btTransform& transform = body->rigid->getWorldTransform();
    const btMatrix3x3& basis = transform.getBasis();
    for (int row = 0; row < 3; ++row) {
        const btVector3 axis = basis.getColumn(row);
        matrix[4 * row + 0] = axis.x();
        matrix[4 * row + 1] = axis.y();
        matrix[4 * row + 2] = axis.z();
        matrix[4 * row + 3] = 0.0f;
    }
    FromVector(transform.getOrigin(), matrix + 12);
    matrix[15] = 1.0f;
}

void NewtonBodySetMassMatrix(NewtonBody* body, float mass, float Ixx, float Iyy, float Izz) {
    auto positive = [](float v) {
        return std::isfinite(v) && v > 0.0f ? v : 1.0f;
    };
    if (!std::isfinite(mass) || mass <= 0.0f) {
        body->mass = 0.0f;
        body->inertia.setZero();
    } else {
        body->mass = mass;
        body->inertia = btVector3(positive(Ixx), positive(Iyy), positive(Izz));
    }
    // Static and dynamic bodies sit in different broadphase groups: re-add the body.
    btDiscreteDynamicsWorld& dynamics = body->world->dynamics;
    btRigidBody& rigid = *body->rigid;
    dynamics.removeRigidBody(&rigid);
    rigid.setMassProps(body->mass, body->inertia);
    rigid.updateInertiaTensor();
    if (!IsDynamic(body)) {
        rigid.setLinearVelocity(btVector3(0, 0, 0));
        rigid.setAngularVelocity(btVector3(0, 0, 0));
    }
    ConfigureSweep(body);
    dynamics.addRigidBody(&rigid);
    Wake(body);
}

void NewtonBodyGetMassMatrix(const NewtonBody* body, float* mass, float* Ixx, float* Iyy,
                             float* Izz) {
    *mass = body->mass;
    *Ixx = body->inertia.x();
    *Iyy = body->inertia.y();
    *Izz = body->inertia.z();
}

void NewtonBodySetForceAndTorqueCallback(NewtonBody* body, NewtonApplyForceAndTorque callback) {
    body->forceCallback = callback;
}

NewtonApplyForceAndTorque NewtonBodyGetForceAndTorqueCallback(const NewtonBody* body) {
    return body->forceCallback;
}

void NewtonBodySetForce(NewtonBody* body, const float* force) {
    if (IsFinite(force))
        body->force = ToVector(force);
}

void NewtonBodyAddForce(NewtonBody* body, const float* force) {
    if (IsFinite(force))
        body->force += ToVector(force);
}

void NewtonBodySetTorque(NewtonBody* body, const float* torque) {
    if (IsFinite(torque))
        body->torque = ToVector(torque);
}

void NewtonBodyAddTorque(NewtonBody* body, const float* torque) {
    if (IsFinite(torque))
        body->torque += ToVector(torque);
}

void NewtonBodyGetVelocity(const NewtonBody* body, float* velocity) {
    FromVector(body->rigid->getLinearVelocity(), velocity);
}

void NewtonBodySetVelocity(NewtonBody* body, const float* velocity) {
    if (!IsFinite(velocity) || !IsDynamic(body))
        return;
    body->rigid->setLinearVelocity(ToVector(velocity));
    LimitSpeed(*body->rigid);
    Wake(body);
}

void NewtonBodyGetOmega(const NewtonBody* body, float* omega) {
    FromVector(body->rigid->getAngularVelocity(), omega);
}

void NewtonBodySetOmega(NewtonBody* body, const float* omega) {
    if (!IsFinite(omega) || !IsDynamic(body))
        return;
    body->rigid->setAngularVelocity(ToVector(omega));
    LimitSpeed(*body->rigid);
    Wake(body);
}

int NewtonBodyGetAutoFreeze(const NewtonBody* body) {
    return body->autoFreeze;
}

void NewtonBodySetAutoFreeze(NewtonBody* body, int state) {
    body->autoFreeze = state != 0 ? 1 : 0;
    if (!IsDynamic(body))
        return;
    if (body->autoFreeze) {
        // Leave the never-sleep state; the body sleeps again once it has been still a while.
        body->rigid->forceActivationState(ACTIVE_TAG);
        body->rigid->setDeactivationTime(0);
    } else {
        body->rigid->forceActivationState(DISABLE_DEACTIVATION);
    }
}

int NewtonBodyGetSleepingState(const NewtonBody* body) {
    return !IsDynamic(body) || !body->rigid->isActive() ? 1 : 0;
}
