// Opening items and the launch effect on the shown form: the ghost's eleven steps, the settings
// read at every step, frames and pointer events during an effect, a launch inside another,
// opening several items in turn, opening with the effect off, and the form's end during an
// effect. Items are desktop entries whose command leaves a marker file, so every open is real.
#include "physics/NewtonMousePick.h"
#include "platform/ShellVerbs.h"
#include "render/GLViewer.h"
#include "scene/frmOpenGL.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuaternion>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr float Flat = 0.1f; // height of a rectangle item

struct Place {
    const char* name;
    float x, y, z; // centre
    float size;
    std::uint8_t type; // 1 cube, 0 rectangle
};

// Three launchers, far apart on the floor; b is a cube.
const Place Places[] = {
    {"a.desktop", -5.0f, Flat / 2, 0.0f, 2.0f, 0},
    {"b.desktop", 5.0f, 0.7f, 0.0f, 1.4f, 1},
    {"c.desktop", 0.0f, Flat / 2, 5.0f, 1.5f, 0},
};

// Every pause of a launch's worker returns only once the UI thread has applied the step before
// it, so what the UI thread changes at step i is what the worker reads for step i + 1. Records
// the pauses asked for.
class LockstepPause {
public:
    void Pause(int milliseconds) { // worker thread
        std::unique_lock lock(mutex);
        asked.push_back(milliseconds);
        const std::size_t step = asked.size();
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return applied >= step; }))
            << "the UI thread did not apply step " << step - 1;
    }
    void Applied() { // UI thread
        {
            std::lock_guard lock(mutex);
            ++applied;
        }
        changed.notify_all();
    }
    std::vector<int> Asked() {
        std::lock_guard lock(mutex);
        return asked;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t applied = 0;
    std::vector<int> asked;
};

// Lines written by workers and the UI thread, in the order they happened.
class EventLog {
public:
    void Add(const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex);
        return lines;
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Runs xdotool on the test's display and waits for it: real input through the X server. (A
// plain fork: QProcess starts children that share the parent's memory until they run another
// program, which the thread sanitizer build cannot follow.)
bool Xdotool(const QStringList& arguments) {
    const QByteArray program = QFile::encodeName(QStandardPaths::findExecutable("xdotool"));
    if (program.isEmpty())
        return false;
    std::vector<QByteArray> bytes = {program};
    for (const QString& argument : arguments)
        bytes.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Waits on a worker thread for a flag the UI thread sets.
bool WaitOnWorker(const std::atomic<bool>& flag) {
    for (auto waited = 0ms; waited < 10s; waited += 1ms) {
        if (flag)
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return flag;
}

class LaunchEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int serial = 0;
        const QString root =
            lumiroom::test::CurrentHome()->Root() + QString("/launch-%1").arg(++serial);
        desktop = root + "/desktop";
        appDir = root + "/app/";
        markers = root + "/markers/";
        for (const QString& folder : {desktop, appDir, markers})
            QDir().mkpath(folder);
        TLayoutDocument layout;
        for (const Place& p : Places) {
            const QString name = QString::fromLatin1(p.name);
            QFile file(desktop + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() +
                       "\nExec=touch " + QFile::encodeName(Marker(name)) + "\n");
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
            file.close();
            // The user has let these launchers run before.
            ASSERT_TRUE(TrustLauncher(QFile::encodeName(file.fileName())));
            TItemLayout place;
            place.IconType = p.type;
            place.IconSize = p.size;
            place.Matrix[12] = p.x;
            place.Matrix[13] = p.y;
            place.Matrix[14] = p.z;
            layout.WriteLayout(LayoutKey(desktop + "/" + name), place);
        }
        // The Trash, always in the room, out of the way in a corner.
        TItemLayout trash;
        trash.IconSize = 1.0f;
        trash.Matrix[12] = -8.0f;
        trash.Matrix[13] = Flat / 2;
        trash.Matrix[14] = 8.0f;
        layout.WriteLayout(LayoutKey("trash:///"), trash);
        ASSERT_TRUE(layout.SaveToFile(appDir + "Items.xml").Ok);
        StartForm(false);
    }

    void TearDown() override {
        form.reset();
        frame.reset();
    }

    // The form in a plain window of the test's own (the real pointer kept clear of it), or as
    // the program shows it: a desktop window of its own over the screen.
    void StartForm(bool topLevel) {
        form.reset();
        frame.reset();
        if (!topLevel)
            frame = std::make_unique<QWidget>();
        form =
            std::make_unique<TOpenGLForm>(appDir, nullptr, frame.get(), QFile::encodeName(desktop));
        form->Room().ShowError = [](const QString& message) {
            ADD_FAILURE() << message.toStdString();
        };
        form->Config.RanderingAutoSleep = 600;
        if (topLevel) {
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        } else {
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            QRect place(screen.topLeft(), QSize(600, 360));
            if (place.adjusted(-20, -20, 20, 20).contains(QCursor::pos()))
                place.moveBottomRight(screen.bottomRight());
            frame->setWindowFlags(Qt::FramelessWindowHint);
            frame->setGeometry(place);
            form->setGeometry(0, 0, place.width(), place.height());
            frame->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
            form->setGeometry(0, 0, place.width(), place.height());
        }
        ASSERT_TRUE(form->Activated());
        ASSERT_EQ(form->IconItems->Count(), int(std::size(Places)) + 1)
            << "the launchers and the Trash";
        // Let the items settle and a few frames be drawn.
        QTest::qWait(800);
        ASSERT_TRUE(form->Rendering());
    }

    QString Marker(const QString& name) const { return markers + name; }
    bool Opened(const QString& name) const {
        return lumiroom::test::WaitFor([&] { return QFileInfo::exists(Marker(name)); }, 5000);
    }

    TIconItem* FindItem(const QString& name) const {
        for (int i = 0; i < form->IconItems->Count(); ++i)
            if (QFileInfo(form->IconItems->GetItem(i)->Path).fileName() == name)
                return form->IconItems->GetItem(i);
        return nullptr;
    }
    TIconItem* Item(const QString& name) const {
        TIconItem* item = FindItem(name);
        if (!item)
            ADD_FAILURE() << "no item " << name.toStdString();
        return item;
    }
    // The launcher whose item stands where the ghost stands ("a", "b" or "c").
    std::string NameOf(const TGLCubeIcon& ghost) const {
        for (const Place& p : Places)
            if ((ghost.AbsolutePosition() - QVector3D(p.x, 0, p.z)).toVector2D().length() < 1.0f)
                return std::string(p.name, 1);
        return "?";
    }

    // The view pixel where an item's top face is drawn.
    QPoint ScreenOf(const TIconItem* item) const {
        const TMatrix4 m = item->GetMatrix();
        const QVector3D world(m[12], m[13] + item->ItemHeight() / 2, m[14]);
        const TGLSceneViewer* v = form->GLSceneViewer.get();
        const QVector3D ndc = (v->ProjectionMatrix() * v->ViewMatrix()).map(world);
        return QPoint(int((ndc.x() + 1) / 2 * v->width()), int((1 - ndc.y()) / 2 * v->height()));
    }
    QWindow* Window() const { return form->window()->windowHandle(); }
    void HoverOver(const TIconItem* item) {
        QTest::mouseMove(Window(), form->GLSceneViewer->mapTo(form->window(), ScreenOf(item)));
        ASSERT_TRUE(lumiroom::test::WaitFor(
            [&] { return form->Room().Pointer->EnteredBody == item->Body.get(); }));
    }
    void DoubleClick(const TIconItem* item) {
        QTest::mouseDClick(Window(), Qt::LeftButton, {},
                           form->GLSceneViewer->mapTo(form->window(), ScreenOf(item)));
    }

    // Opens through the platform, as the form does, and logs the open first.
    std::function<bool(const ShellItemId&)> LoggedOpen(EventLog& log) {
        return [&log](const ShellItemId& id) {
            log.Add("open " + id.FileName().left(1).toStdString());
            return OpenItem(id);
        };
    }

    QString desktop;
    QString appDir;
    QString markers;
    std::unique_ptr<QWidget> frame;
    std::unique_ptr<TOpenGLForm> form;
};

// What the ghost was after one step.
struct Step {
    QVector3D extents;
    QVector4D diffuse;
    QVector4D iconDiffuse;
    float turnAngle = 0;
    QVector3D direction;
    QVector3D absolutePosition;
    const TGLBaseSceneObject* parent = nullptr;
    int ghostsUnderFlicuring = 0;
    unsigned parts = 0;
    bool rendering = false;
};

bool Near(const QVector3D& a, const QVector3D& b) {
    return (a - b).length() < 1e-4f;
}

TEST_F(LaunchEffectTest, GhostGrowsFadesAndTurnsInElevenStepsWhereTheItemStands) {
    constexpr int Never = 100; // a step the effect never reaches
    struct Case {
        const char* what;
        const char* item;
        int turnsFrom;  // the first step that turns
        int slowerFrom; // the first step paused after with the slower speed
    };
    for (const Case& c :
         {Case{"a tile that does not turn", "a.desktop", Never, Never},
          Case{"a cube that turns", "b.desktop", 0, Never},
          Case{"turning and a slower pace chosen after step 4", "a.desktop", 5, 5}}) {
        SCOPED_TRACE(c.what);
        TIconItem* item = Item(c.item);
        ASSERT_NE(item, nullptr);
        const TGLCubeIcon& object = *item->GLObject;
        const QVector3D extents(object.CubeWidth, object.CubeHeight, object.CubeDepth);
        const QVector4D diffuse = object.Material.FrontProperties.Diffuse;
        const QVector4D iconDiffuse = object.IconMaterial.FrontProperties.Diffuse;
        QFile::remove(Marker(c.item));

        // The room asleep: the effect wakes it.
        form->SetRendering(false);
        form->Config.ExcuteEffectRotate = c.turnsFrom == 0;
        form->Config.ExcuteEffectSpeed = 40;
        LockstepPause pause;
        std::atomic<bool> opened = false;
        std::vector<Step> steps;
        form->LaunchOpen = [&](const ShellItemId& id) {
            opened = true;
            return OpenItem(id);
        };
        form->LaunchPause = [&](int milliseconds) {
            pause.Pause(milliseconds);
        };
        form->OnLaunchStep = [&](int step, const TGLCubeIcon& ghost) {
            EXPECT_EQ(step, int(steps.size()));
            EXPECT_TRUE(opened) << "the item opens before the effect starts";
            steps.push_back({QVector3D(ghost.CubeWidth, ghost.CubeHeight, ghost.CubeDepth),
                             ghost.Material.FrontProperties.Diffuse,
                             ghost.IconMaterial.FrontProperties.Diffuse, ghost.TurnAngle(),
                             ghost.Direction(), ghost.AbsolutePosition(), ghost.Parent(),
                             form->GL_Flicuring->Count(), ghost.Parts, form->Rendering()});
            // As the options dialog would change them while the effect plays.
            if (step + 1 == c.turnsFrom)
                form->Config.ExcuteEffectRotate = true;
            if (step + 1 == c.slowerFrom)
                form->Config.ExcuteEffectSpeed = 70;
            pause.Applied();
        };
        const QVector3D position = object.AbsolutePosition();
        const QVector3D direction = object.Direction();
        const QVector3D up = object.Up();

        form->LaunchItem(item);

        ASSERT_EQ(steps.size(), 11u);
        for (int i = 0; i < 11; ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = steps[i];
            // Each step adds a fifth of the item's extents: 1.2 times them at step 0, 3.2 at 10.
            EXPECT_TRUE(Near(s.extents, extents * (1.0f + 0.2f * float(i + 1))))
                << s.extents.x() << " " << s.extents.y() << " " << s.extents.z();
            // Fading from alpha 1 to 0 in tenths, in the colour of the item.
            const float alpha = 1.0f - float(i) / 10.0f;
            EXPECT_FLOAT_EQ(s.diffuse.w(), alpha);
            EXPECT_FLOAT_EQ(s.iconDiffuse.w(), alpha);
            EXPECT_EQ(s.diffuse.toVector3D(), diffuse.toVector3D());
            EXPECT_EQ(s.iconDiffuse.toVector3D(), iconDiffuse.toVector3D());
            // Turned about its up axis by -10 degrees a step while turning is on.
            const float angle = i >= c.turnsFrom ? -10.0f * float(i) : 0.0f;
            EXPECT_FLOAT_EQ(s.turnAngle, angle);
            EXPECT_TRUE(Near(s.direction,
                             QQuaternion::fromAxisAndAngle(up, angle).rotatedVector(direction)))
                << s.direction.x() << " " << s.direction.y() << " " << s.direction.z();
            EXPECT_TRUE(Near(s.absolutePosition, position)) << "the ghost stands on the item";
            EXPECT_EQ(s.parent, form->GL_Flicuring);
            EXPECT_EQ(s.ghostsUnderFlicuring, 1);
            EXPECT_EQ(s.parts, object.Parts);
            EXPECT_TRUE(s.rendering) << "the effect keeps the room awake";
        }
        // A pause after every step, of the speed chosen when it began.
        std::vector<int> pauses;
        for (int i = 0; i < 11; ++i)
            pauses.push_back(i >= c.slowerFrom ? 70 : 40);
        EXPECT_EQ(pause.Asked(), pauses);

        EXPECT_EQ(form->GL_Flicuring->Count(), 0) << "the ghost is freed at the end";
        EXPECT_TRUE(form->Launches.empty());
        EXPECT_TRUE(Opened(c.item));
        // The item itself is left as it was.
        EXPECT_EQ(QVector3D(object.CubeWidth, object.CubeHeight, object.CubeDepth), extents);
        EXPECT_EQ(object.Material.FrontProperties.Diffuse, diffuse);
        EXPECT_EQ(object.IconMaterial.FrontProperties.Diffuse, iconDiffuse);
        EXPECT_EQ(object.TurnAngle(), 0.0f);
    }
}

TEST_F(LaunchEffectTest, FramesAreDrawnWhileTheEffectPlays) {
    std::atomic<int> pictures = 0;
    QObject::connect(form->GLSceneViewer.get(), &TGLSceneViewer::PostRender, form.get(),
                     [&](TGLCanvas&) { ++pictures; });
    std::atomic<int> atStep5 = -1;
    std::vector<int> seen;
    form->OnLaunchStep = [&](int step, const TGLCubeIcon&) {
        seen.push_back(pictures);
        if (step == 5)
            atStep5 = pictures.load();
    };
    // The worker waits after step 5 until two more pictures are drawn: the UI thread must go
    // on drawing while it waits for the effect.
    std::atomic<int> pauses = 0;
    form->LaunchPause = [&](int) {
        if (++pauses != 6)
            return;
        for (auto waited = 0ms; (atStep5 < 0 || pictures < atStep5 + 2) && waited < 10s;
             waited += 1ms)
            std::this_thread::sleep_for(1ms);
    };
    form->LaunchItem(Item("a.desktop"));
    ASSERT_EQ(seen.size(), 11u);
    EXPECT_GE(seen[6] - seen[5], 2) << "no frame was drawn during the effect";
}

TEST_F(LaunchEffectTest, WithTheEffectOffADoubleClickOpensTheItemWithoutAGhost) {
    form->Config.ExcuteEffectVisible = false;
    int steps = 0;
    form->OnLaunchStep = [&](int, const TGLCubeIcon&) {
        ++steps;
    };
    TIconItem* a = Item("a.desktop");
    HoverOver(a);
    DoubleClick(a);
    EXPECT_TRUE(Opened("a.desktop")) << "a double-click that opens nothing";
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(form->GL_Flicuring->Count(), 0);
    EXPECT_TRUE(form->Launches.empty());
}

// A launcher not trusted yet asks first, naming its command; what cannot be opened says why and
// plays no effect.
TEST_F(LaunchEffectTest, AnUntrustedLauncherAsksFirstAndAFailedOpenSaysWhyWithoutAnEffect) {
    QStringList errors;
    form->Room().ShowError = [&](const QString& message) {
        errors << message;
    };
    QStringList asked;
    bool launch = false;
    form->ConfirmLaunch = [&](const QString&, const QString& command) {
        asked << command;
        return launch;
    };
    int steps = 0;
    form->OnLaunchStep = [&](int, const TGLCubeIcon&) {
        ++steps;
    };
    // a.desktop changed since it was trusted: it asks again.
    QFile a(desktop + "/a.desktop");
    ASSERT_TRUE(a.open(QIODevice::Append));
    a.write("Comment=changed by someone\n");
    a.close();
    const QString command = "touch " + Marker("a.desktop");
    form->LaunchItem(Item("a.desktop"));
    EXPECT_EQ(asked, QStringList({command}));
    EXPECT_FALSE(Opened("a.desktop")) << "Cancel ran the launcher";
    EXPECT_EQ(steps, 0);
    launch = true;
    form->LaunchItem(Item("a.desktop"));
    EXPECT_TRUE(Opened("a.desktop"));
    EXPECT_EQ(steps, 11);
    asked.clear();
    QFile::remove(Marker("a.desktop"));
    form->LaunchItem(Item("a.desktop"));
    EXPECT_TRUE(asked.isEmpty()) << "the trust given was not kept";
    EXPECT_TRUE(Opened("a.desktop"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();

    // A launcher whose program is not installed, double-clicked: a message naming the program,
    // no question, no effect.
    QFile b(desktop + "/b.desktop");
    ASSERT_TRUE(b.open(QIODevice::WriteOnly | QIODevice::Truncate));
    b.write("[Desktop Entry]\nType=Application\nName=B\nExec=lumiroom-not-installed %f\n");
    b.close();
    asked.clear();
    steps = 0;
    TIconItem* item = Item("b.desktop");
    HoverOver(item);
    DoubleClick(item);
    ASSERT_TRUE(lumiroom::test::WaitFor([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(errors.front().contains("lumiroom-not-installed")) << errors.front().toStdString();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(form->GL_Flicuring->Count(), 0);
}

TEST_F(LaunchEffectTest, ADoubleClickDuringAnEffectLaunchesInsideItAndEndsFirst) {
    TIconItem* a = Item("a.desktop");
    TIconItem* b = Item("b.desktop");
    EventLog log;
    form->LaunchOpen = LoggedOpen(log);
    // a's worker (the first to pause) holds after its step 3 until the double-click on b has
    // been handled; b's effect runs at full speed meanwhile.
    std::atomic<bool> innerReturned = false;
    std::mutex mutex;
    std::thread::id outer;
    int outerPauses = 0;
    form->LaunchPause = [&](int) {
        bool hold = false;
        {
            std::lock_guard lock(mutex);
            if (outer == std::thread::id())
                outer = std::this_thread::get_id();
            hold = outer == std::this_thread::get_id() && ++outerPauses == 4;
        }
        if (hold) {
            EXPECT_TRUE(WaitOnWorker(innerReturned)) << "the double-click was not handled";
        }
    };
    form->OnLaunchStep = [&](int step, const TGLCubeIcon& ghost) {
        const std::string name = NameOf(ghost);
        log.Add(name + std::to_string(step));
        if (name == "b") {
            EXPECT_EQ(form->GL_Flicuring->Count(), 2) << "both ghosts are shown";
        }
        if (name == "a" && step == 3)
            QTimer::singleShot(0, form.get(), [&] {
                DoubleClick(b);
                log.Add("b returned");
                innerReturned = true;
            });
    };
    HoverOver(b);

    form->LaunchItem(a);
    log.Add("a returned");

    std::vector<std::string> expected = {"open a", "a0", "a1", "a2", "a3", "open b"};
    for (int i = 0; i <= 10; ++i)
        expected.push_back("b" + std::to_string(i));
    expected.push_back("b returned");
    for (int i = 4; i <= 10; ++i)
        expected.push_back("a" + std::to_string(i));
    expected.push_back("a returned");
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_TRUE(Opened("a.desktop"));
    EXPECT_TRUE(Opened("b.desktop"));
    EXPECT_EQ(form->GL_Flicuring->Count(), 0);
    EXPECT_TRUE(form->Launches.empty());
    EXPECT_EQ(form->MousePick->PickedBody(), nullptr) << "the inner double-click let go";
}

TEST_F(LaunchEffectTest, SeveralItemsOpenInTurnEachAfterTheLastEffectAndOnesGoneAreSkipped) {
    EventLog log;
    form->LaunchOpen = LoggedOpen(log);
    // b leaves the room during a's effect; a's worker holds after step 1 until it has gone.
    std::atomic<bool> bGone = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!FindItem("b.desktop"))
            bGone = true;
    });
    std::atomic<int> pauses = 0;
    form->LaunchPause = [&](int) {
        if (++pauses == 2) {
            EXPECT_TRUE(WaitOnWorker(bGone)) << "b's deletion did not reach the room";
        }
    };
    form->OnLaunchStep = [&](int step, const TGLCubeIcon& ghost) {
        log.Add(NameOf(ghost) + std::to_string(step));
        if (NameOf(ghost) == "a" && step == 1) {
            ASSERT_TRUE(QFile::remove(desktop + "/b.desktop"));
            watch.start(10);
        }
    };

    form->LaunchItems({Item("a.desktop"), Item("b.desktop"), Item("c.desktop")});

    std::vector<std::string> expected;
    for (const char* name : {"a", "c"}) {
        expected.push_back(std::string("open ") + name);
        for (int i = 0; i <= 10; ++i)
            expected.push_back(name + std::to_string(i));
    }
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_TRUE(Opened("a.desktop"));
    EXPECT_TRUE(Opened("c.desktop"));
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(Marker("b.desktop")));
}

TEST_F(LaunchEffectTest, DestroyingTheFormDuringAnEffectEndsItAtOnce) {
    for (const bool topLevel : {false, true}) {
        SCOPED_TRACE(topLevel ? "a desktop window of its own" : "inside a window");
        StartForm(topLevel);
        QFile::remove(Marker("a.desktop"));
        // Real input through the X server, as the user's double-click arrives: the form is
        // destroyed under the very event that launched the item.
        TIconItem* a = Item("a.desktop");
        const QPoint at = form->GLSceneViewer->mapToGlobal(ScreenOf(a));
        ASSERT_TRUE(Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
        ASSERT_TRUE(lumiroom::test::WaitFor(
            [&] { return form->Room().Pointer->EnteredBody == a->Body.get(); }));
        // A long effect (3.3 s), cut short by the program's end from its third step on.
        form->Config.ExcuteEffectSpeed = 300;
        // A busy UI thread takes the steps the worker handed meanwhile in one go, so the
        // form may see a step or two past the second before the end comes.
        int lastStep = -1;
        int stepAtEnd = -1;
        form->OnLaunchStep = [&](int step, const TGLCubeIcon&) {
            lastStep = step;
            if (step == 2)
                QTimer::singleShot(0, [&] {
                    stepAtEnd = lastStep;
                    form.reset();
                });
        };
        const QPointer<TGLSceneViewer> viewer = form->GLSceneViewer.get();
        ASSERT_TRUE(Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
        ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form == nullptr; }));
        EXPECT_GE(stepAtEnd, 2);
        EXPECT_LT(stepAtEnd, 10) << "the effect ran to its end before the form went";
        EXPECT_EQ(lastStep, stepAtEnd) << "a step reached the form after its end";
        EXPECT_FALSE(viewer);
        EXPECT_TRUE(Opened("a.desktop"));
        // Whatever was still on its way to the form arrives at nothing.
        QTest::qWait(300);
    }
}

} // namespace
