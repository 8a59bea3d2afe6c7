// A worker thread changing the scene under its lock while the UI thread renders, as the
// launch effect does with its ghost object.
#include "RenderFixture.h"

#include "render/GLShadowVolume.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
using rendertest::RenderFixture;

// Runs a worker that adds, fades and deletes a cube twenty times while the main thread keeps
// rendering the same scene, then checks that no cube is left behind.
class SceneLockTest : public RenderFixture {};

TEST_F(SceneLockTest, WorkerChangesUnderTheLockInterleaveWithFrames) {
    auto* light = scene.Objects().AddNewChild<TGLLightSource>();
    light->SetPosition(0, 0, 8);
    auto* shadow = scene.Objects().AddNewChild<TGLShadowVolume>();
    shadow->AddLight(light);
    AddPlane(20, 0, shadow);
    auto* anchor = scene.Objects().AddNewChild<TGLDummyCube>();

    std::atomic<bool> done{false};
    std::atomic<int> ghosts{0};
    std::thread worker([&] {
        for (int round = 0; round < 20; ++round) {
            TGLCube* ghost = nullptr;
            {
                auto lock = scene.Lock();
                ghost = anchor->AddNewChild<TGLCube>();
                ghost->Material.BlendingMode = TGLBlendingMode::Transparency;
                shadow->AddCaster(ghost);
            }
            for (int step = 0; step <= 10; ++step) {
                {
                    // The lock is taken anew for each step and released before the sleep, so
                    // frames can fall between two steps. The fourth component of Diffuse goes from
                    // 1.0 at step 0 through 0.5 at step 5 to 0 at step 10.
                    auto lock = scene.Lock();
                    ghost->CubeWidth += 0.2f;
                    ghost->Material.FrontProperties.Diffuse.setW(1.0f - step / 10.0f);
                    ghost->SetTurnAngle(-10.0f * step);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            {
                auto lock = scene.Lock();
                delete ghost;
            }
            ++ghosts;
        }
        done = true;
    });
    int frames = 0;
    while (!done) {
        Render();
        ++frames;
    }
    worker.join();
    EXPECT_EQ(ghosts.load(), 20);
    EXPECT_GT(frames, 0);
    EXPECT_EQ(anchor->Count(), 0);
    // Deleting a ghost must also take it off the shadow volume's list, which would otherwise keep
    // a dangling pointer.
    EXPECT_TRUE(shadow->Occluders().empty());
}

} // namespace
