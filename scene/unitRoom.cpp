// The room without its window: how it is made, loaded, settled and ended, its frame, its sleep
// rule and its caption. Its items and layout file are in unitRoom_items.cpp, the arrangement
// commands in unitRoom_arrange.cpp.
#include "scene/unitRoom.h"

#include "physics/NewtonMousePick.h"
#include "physics/NewtonRoom.h"
#include "platform/SysListView32.h"
#include "platform/TrashWatch.h"
#include "platform/UiText.h"
#include "render/GLObjects.h"
#include "render/GLScene.h"
#include "render/GLSprite.h"
#include "scene/unitIconItem.h"
#include "scene/unitNameLabel.h"
#include "scene/unitRoomConfigScene.h"
#include "scene/unitRoomPileGestures.h"
#include "scene/unitRoomPointer.h"
#include "scene/unitRoomToss.h"
#include "settings/unitConfigStore.h"
#include "settings/unitSceneColor.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QPainter>
#include <QStringList>
#include <QtMath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(StartLog, "lumiroom.start", QtWarningMsg)

// The room's own view when no window shows it, at a size of its own: unprojection through the
// camera, and the band's area pick through a frame recorded without GL (again only when the
// scene changed since the last one).
class TRoom::TOwnView : public IRoomView {
public:
    TOwnView(TGLScene& shown, const TGLCamera* seenBy) : scene(shown), camera(seenBy) {}

    void SetSize(QSize value) {
        size = value;
        recordedChanges = ~std::uint64_t(0);
    }
    QSize ViewSize() const override { return size; }
    int ViewHeight() const override { return size.height(); }
    // The camera's matrices alone: the hover test runs every frame, and recording the whole
    // frame for it would cost as much as the frame's own step.
    TVec3 Unproject(float x, float y, float depth) const override {
        const int w = std::max(size.width(), 1), h = std::max(size.height(), 1);
        const QMatrix4x4 view = camera ? camera->ViewMatrix() : QMatrix4x4();
        const QMatrix4x4 projection = camera ? camera->ProjectionMatrix(w, h) : QMatrix4x4();
        const QVector3D p =
            UnprojectPoint(QVector3D(x, y, depth), view, projection, QRect(0, 0, w, h));
        return {p.x(), p.y(), p.z()};
    }
    std::vector<TGLPickHit> PickedObjects(const QRect& area) const override {
        return PickObjects(Recorded(), size, area);
    }

private:
    const TGLFrame& Recorded() const {
        if (recordedChanges != scene.Changes()) {
            frame = TGLFrame();
            RecordFrame(scene, camera, size, frame);
            recordedChanges = scene.Changes();
        }
        return frame;
    }

    TGLScene& scene;
    const TGLCamera* camera;
    QSize size{1280, 800};
    mutable TGLFrame frame;
    mutable std::uint64_t recordedChanges = ~std::uint64_t(0);
};

// The pick object's view: whichever view the room is shown in now.
class TRoom::TViewForward : public TPickView {
public:
    explicit TViewForward(const TRoom& owner) : room(owner) {}
    int ViewHeight() const override { return room.View().ViewHeight(); }
    TVec3 Unproject(float x, float y, float depth) const override {
        return room.View().Unproject(x, y, depth);
    }

private:
    const TRoom& room;
};

void TRoom::ReturnFreeMemory() {
#ifdef __GLIBC__
    // What loading, decoding and items that came and went have freed stays with the process
    // until given back; a resident program gives it back whenever it falls asleep.
    malloc_trim(0);
#endif
}

TRoom::TRoom(TRoomServices services)
    : ShowError(std::move(services.ShowError)),
      RoomScene(std::make_unique<TRoomConfigScene>(*this)),
      Config(services.Folders.ThemeDir, RoomScene.get(), services.Folders.ShippedThemeDirs),
      Store(services.Store), Folders(services.Folders), clock(std::move(services.Clock)) {
    if (!clock)
        clock = &TRoom::SteadyNow;
    static_cast<TRoomGraph&>(*this) = BuildRoomGraph(GLScene1, &GLMaterialLibraryBack);
    ownView = std::make_unique<TOwnView>(GLScene1, GL_Camera);
    pickView = std::make_unique<TViewForward>(*this);

    layoutSaveTimer.setSingleShot(true);
    layoutSaveTimer.setInterval(LayoutSaveDelayMs);
    layoutSaveTimer.callOnTimeout(this, [this] { SaveLayout(QStringLiteral("Items")); });
    layoutRandom = ClockSeededLayoutRandom();

    // "Items.xml" is opened (and made when missing) by the first layout load; its errors are
    // shown from there.
    SysListView32 = std::make_unique<TSysListView32>(nullptr, services.DesktopFolder);
    TrashWatch = std::make_unique<TTrashWatch>();
    connect(TrashWatch.get(), &TTrashWatch::Changed, this, &TRoom::TrashChanged);

    World.reset(NewtonCreate());
    BuildRoomBodies(World.get());
    MousePick = std::make_unique<TNewtonMousePick>(*pickView, World.get());
    IconItems = std::make_unique<TIconItems>(World.get(), GL_NewtonObjects, &Config);
    IconItems->MousePick = MousePick.get();
    Pointer = std::make_unique<TRoomPointer>(
        *MousePick, *IconItems, Config, [this] { return Now(); },
        [this](const QRect& area) { return View().PickedObjects(area); });
    Toss = std::make_unique<TRoomToss>(*this);
    PileGestures = std::make_unique<TRoomPileGestures>(*this);
    Pointer->OnPress = [this] {
        PileGestures->Pressed();
    };
    Pointer->OnReleased = [this](NewtonBody* body) {
        Toss->Released(body);
    };
    IconItems->OnBodyRemade = [this](NewtonBody* old, NewtonBody* made) {
        Toss->BodyGone(old);
        PileGestures->BodyGone(old);
        Pointer->BodyRemade(old, made);
    };
    MousePick->OnBodyEnter = [this](NewtonBody* body) {
        Pointer->ItemEntered(body);
    };
    MousePick->OnBodyLeave = [this](NewtonBody* body) {
        Pointer->ItemLeft(body);
    };
    Pointer->OnCaption = [this](bool visible, const QString& text) {
        captionOnFocus = false; // the pointer's caption now
        ShowTitle(visible, text);
    };
    Pointer->OnLaunch = [this](TIconItem* item) {
        if (Host.Launch)
            Host.Launch(item);
    };
    Pointer->OnActivity = [this] {
        Touch();
        // The pointer moves: the focused item's name gives way to what the pointer shows.
        if (captionOnFocus) {
            captionOnFocus = false;
            ShowTitle(false, QString());
        }
    };
    Pointer->OnRedraw = [this] {
        if (Host.Redraw)
            Host.Redraw();
    };
}

TRoom::~TRoom() {
    Finish();
    AttachListNotifications(false);
}

double TRoom::SteadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double TRoom::Now() const {
    return clock();
}

void TRoom::SetView(const IRoomView* shownIn) {
    view = shownIn;
}

const IRoomView& TRoom::View() const {
    return view ? *view : *ownView;
}

void TRoom::SetOwnViewSize(QSize size) {
    ownView->SetSize(size);
}

void TRoom::Load() {
    if (Store) {
        // A setting the room cannot take (a theme picture that cannot be read) is told; the
        // others are in place all the same.
        const TLoadConfigResult loaded = LoadConfig(Config, *Store);
        if (!loaded.Complete && ShowError) {
            QStringList lines;
            for (const TLoadConfigFailure& failure : loaded.Failures)
                lines << QStringLiteral("%1: %2").arg(failure.Setting, failure.Error);
            ShowError(UiText("msgSettingsNotApplied",
                             "Some settings could not be applied; the others are in place.") +
                      QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
        }
    }
    qCInfo(StartLog) << "settings and theme loaded";
    LoadLayout(QStringLiteral("Items"));
    qCInfo(StartLog) << "items made:" << IconItems->Count();
}

void TRoom::Settle() {
    // A warm start: the items stand where they rested last time. Items new to the layout start
    // high up and fall on where the user sees them; with none known there is nothing to keep.
    if (placesMissing >= IconItems->Count())
        return;
    // The places were saved with the items at rest. Bodies of a pile only sleep together, and
    // made again at their places they would tremble for seconds, changing the picture long
    // after the start. So the world runs a few steps, only to tell the still bodies from the
    // moving ones: one saved in the air (the program ended in a throw, or the room fell asleep
    // while a pile still slid) has gathered speed by then. Then every body goes back to its saved
    // place, so that a start changes no place however often the program is started; the still
    // ones sleep there, the moving ones move on from there where the user sees them, waking what
    // they touch.
    constexpr int steps = 12;
    constexpr float still = 1.0f; // metres (radians) per second
    // Resting contacts overlap by millimetres; a place saved reaching further into the floor, a
    // wall or another item (a pile saved while it slid, a file edited by hand) is no place to
    // sleep: the world pushes such a body out where the user sees it.
    constexpr float overlapping = 0.02f;
    struct Saved {
        NewtonBody* body;
        float matrix[16];
        bool overlaps;
    };
    std::vector<Saved> saved;
    saved.reserve(static_cast<size_t>(IconItems->Count()));
    for (int k = 0; k < IconItems->Count(); ++k) {
        if (NewtonBody* body = IconItems->GetItem(k)->Body) {
            saved.push_back({body, {}, NewtonBodyGetPenetration(body) > overlapping});
            NewtonBodyGetMatrix(body, saved.back().matrix);
        }
    }
    for (int i = 0; i < steps; ++i)
        NewtonUpdate(World.get(), 1.0f / 60.0f);
    auto length = [](const float* v) {
        return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    };
    std::vector<NewtonBody*> resting;
    resting.reserve(saved.size());
    for (const Saved& place : saved) {
        float velocity[3], omega[3];
        NewtonBodyGetVelocity(place.body, velocity);
        NewtonBodyGetOmega(place.body, omega);
        if (!place.overlaps && length(velocity) < still && length(omega) < still)
            resting.push_back(place.body);
    }
    // First every body is put back (which wakes what it touches), then the still ones sleep.
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    for (const Saved& place : saved) {
        NewtonBodySetMatrix(place.body, place.matrix);
        NewtonBodySetVelocity(place.body, zero);
        NewtonBodySetOmega(place.body, zero);
    }
    for (NewtonBody* body : resting)
        NewtonWorldFreezeBody(World.get(), body);
    Step(0.0); // the scene objects take the bodies' places
    qCInfo(StartLog) << resting.size() << "of" << IconItems->Count()
                     << "items rest where they were";
}

void TRoom::Finish() {
    if (finished)
        return;
    finished = true;
    // Only a loaded arrangement is written back: a room that never came up has no items, and
    // saving them would empty "Items.xml".
    layoutSaveTimer.stop();
    if (layoutLoaded) {
        itemsSaveFailed = false; // a failure at the end is reported even if shown before
        SaveLayout(QStringLiteral("Items"));
    }
    if (Store)
        SaveConfig(Config, *Store);
}

void TRoom::Step(double deltaTime) {
    // A screen of another scale (the window moved, the screen's scale changed): the pictures
    // are made again at its pixel size.
    if (const qreal ratio = View().DevicePixelRatio(); ratio != IconItems->PictureRatio) {
        IconItems->PictureRatio = ratio;
        for (const auto& item : IconItems->List)
            item->ReloadPicture();
    }
    if (CurrentNamesLook() != namesLook)
        RefreshNames();
    // A world whose bodies all sleep and that nothing holds would only go over them, to find
    // that nothing moves: 300 resting items cost more than the rest of the frame together.
    if (Pointer->Holding() || AnyBodyAwake())
        NewtonUpdate(World.get(), static_cast<float>(deltaTime));
    Pointer->Frame();
    PileGestures->Frame(deltaTime);
    Toss->Frame(deltaTime);

    if (captionOnFocus && !Pointer->FocusItem()) {
        captionOnFocus = false; // the focused item has left the room
        ShowTitle(false, QString());
    }
    if (GL_TitleSprite->Visible()) {
        const QSize size = View().ViewSize();
        QPoint at = Pointer->MousePos;
        float y = at.y() + 32.0f;
        if (size.height() < at.y() + 32 + GL_TitleSprite->Height)
            y = at.y() - 16.0f;
        // The focused item's name stands just below its mark (above it at the bottom).
        if (const QRectF mark = FocusMarkRect(); captionOnFocus && !mark.isEmpty()) {
            at = QPoint(int(mark.center().x()), int(mark.bottom()));
            y = float(mark.bottom()) + 2.0f + GL_TitleSprite->Height / 2;
            if (float(size.height()) < y + GL_TitleSprite->Height / 2)
                y = float(mark.top()) - 2.0f - GL_TitleSprite->Height / 2;
        }
        // The whole caption stays inside the view sideways (its position is its centre).
        const float half = GL_TitleSprite->Width / 2;
        float x = float(at.x());
        if (float(size.width()) >= GL_TitleSprite->Width)
            x = std::clamp(x, half, float(size.width()) - half);
        GL_TitleSprite->SetPosition(x, y, 0);
    }

    TMatrix4 matrix;
    for (int i = IconItems->Count() - 1; i >= 0; --i) {
        TIconItem* item = IconItems->GetItem(i);
        if (!item->Body)
            continue;
        KeepInRoom(item->Body, item->IconSize, item->ItemHeight(), matrix);
        item->GLObject->SetMatrix(matrix.data());
    }
}

bool TRoom::AnyBodyAwake() const {
    for (const auto& item : IconItems->List)
        if (item->Body && !NewtonBodyGetSleepingState(item->Body))
            return true;
    return false;
}

void TRoom::Touch() {
    LastActivity = Now();
}

bool TRoom::SleepDue(bool pictureShownSinceWake) {
    if (Pointer->Holding() || PileGestures->Leafing() || Toss->Flying()) {
        Touch();
        return false;
    }
    const double quietLimit = std::max(0, Config.RanderingAutoSleep);
    return Now() - LastActivity > quietLimit && pictureShownSinceWake;
}

void TRoom::SetAwake(bool on) {
    if (on) {
        Touch();
    } else if (awake) {
        ScheduleLayoutSave(); // the items have come to rest: a good moment to keep their places
        ReturnFreeMemory();
    }
    awake = on;
    if (Host.Awake)
        Host.Awake(on);
}

void TRoom::ShowTitle(bool visible, const QString& text) {
    if (!Config.CaptionVisible) {
        GL_TitleSprite->SetVisible(false);
        return;
    }
    const QFont font = CaptionFont();
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    // Drawn at the screen's own pixel size and shown at the caption's size in view pixels.
    const qreal ratio = std::max<qreal>(View().DevicePixelRatio(), 1.0);
    QImage picture(std::max(1, qCeil((w + 4) * ratio)), std::max(1, qCeil((h + 4) * ratio)),
                   QImage::Format_ARGB32);
    picture.fill(ColorValueToQColor(Config.CaptionBackground));
    picture.setDevicePixelRatio(ratio);
    {
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(3, 3 + metrics.ascent(), text);
        painter.setPen(ColorValueToQColor(Config.CaptionColor));
        painter.drawText(2, 2 + metrics.ascent(), text);
    }
    picture.setDevicePixelRatio(1.0);
    GL_TitleSprite->Width = static_cast<float>(w + 4);
    GL_TitleSprite->Height = static_cast<float>(h + 4);
    GL_TitleSprite->Material.Texture.SetImage(picture);
    GL_TitleSprite->NotifyChange();
    GL_TitleSprite->SetVisible(visible);
    TitleText = text;
}

void TRoom::SelectAll() {
    for (const auto& item : IconItems->List)
        Pointer->AddToSelection(item.get());
}

void TRoom::MirrorItem(const ShellItemId* id) {
    SysListView32->ClearSelection();
    SysListView32->SelectIdentity(id);
}

void TRoom::MirrorSelection() {
    SysListView32->ClearSelection();
    for (const TIconItem* item : Pointer->SelectList())
        SysListView32->SelectIdentity(item->PIDL.get());
}
