// Opening items and the launch effect. A launch's worker thread opens the item at once and then
// only keeps time: it hands each step of the effect to the UI thread through the launch's own
// queue, and the UI thread, while it waits, takes the steps and makes, changes and frees the
// ghost between frames. So no frame is drawn from a half-made step, the item (which the frame
// loop moves) is read on its own thread only, and nothing but the queue's lock passes between
// the threads.
#include "scene/frmOpenGL.h"

#include "platform/OpenWith.h"
#include "platform/ShellVerbs.h"
#include "scene/unitIconItem.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int EffectSteps = 11;
// Each step adds this share of the item's extents.
constexpr float GrowthPerStep = 0.2f;
// How often the waiting UI thread takes the steps handed to it: well within the shortest pause
// of the options dialog (10 ms).
constexpr int TakeStepsEveryMs = 4;

struct THandedStep {
    int Step = 0;
    bool Rotate = false; // "ExcuteEffectRotate" as the worker read it for this step
};

} // namespace

struct TOpenGLForm::TLaunch {
    // Set before the worker starts; read by it.
    ShellItemIdPtr Id;
    std::function<bool(const ShellItemId&, QString& problem)> Open;
    // Written by the worker before it hands its first step or the end; read by the UI thread
    // once the launch has ended.
    bool Opened = false;
    QString Problem;
    QString Name; // the item's name, for a message (UI thread)
    std::function<void(int milliseconds)> Pause;
    std::thread Worker;

    // UI thread only. The item's scene object as it stood at the launch (in no scene): the
    // item itself may leave the room before the first step.
    std::unique_ptr<TGLCubeIcon> Source;
    // A child of GL_Flicuring from the first step to the end.
    TGLCubeIcon* Ghost = nullptr;
    // What each step adds to the extents: a fifth of the item's.
    QVector3D Growth;
    bool Ended = false;
    // The UI thread's wait for this launch, and its turns that take the handed steps.
    QEventLoop* Wait = nullptr;
    QTimer* TakeSteps = nullptr;

    // Worker thread: a step to apply, then the end of the effect.
    void Hand(THandedStep step) {
        std::lock_guard lock(mutex);
        handed.push_back(step);
    }
    void HandEnd() {
        std::lock_guard lock(mutex);
        handedEnd = true;
    }
    // UI thread: the steps handed since the last call, and whether the end has been handed.
    std::vector<THandedStep> TakeHanded(bool& end) {
        std::lock_guard lock(mutex);
        end = handedEnd;
        return std::exchange(handed, {});
    }

    // Pauses the worker; false when the launch was cancelled (the form's end), then or before.
    bool PauseFor(int milliseconds) {
        if (Pause) {
            Pause(milliseconds);
            return !Cancelled();
        }
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return cancelled; });
    }
    void Cancel() {
        {
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
    }
    bool Cancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
    std::vector<THandedStep> handed;
    bool handedEnd = false;
};

namespace {

// A step of the effect, on the UI thread: the first makes the ghost.
void ApplyStep(TOpenGLForm& form, TOpenGLForm::TLaunch& launch, THandedStep handed) {
    if (!launch.Ghost) {
        TGLCubeIcon* ghost = form.GL_Flicuring->AddNewChild<TGLCubeIcon>();
        ghost->Assign(*launch.Source);
        // Copied from a child of the items' container, which stands at the origin unturned.
        ghost->SetPosition(ghost->Position() - form.GL_Flicuring->Position());
        launch.Growth =
            GrowthPerStep * QVector3D(ghost->CubeWidth, ghost->CubeHeight, ghost->CubeDepth);
        launch.Ghost = ghost;
    }
    TGLCubeIcon& ghost = *launch.Ghost;
    ghost.CubeWidth += launch.Growth.x();
    ghost.CubeHeight += launch.Growth.y();
    ghost.CubeDepth += launch.Growth.z();
    const float alpha = 1.0f - static_cast<float>(handed.Step) / 10.0f;
    ghost.Material.FrontProperties.Diffuse.setW(alpha);
    ghost.IconMaterial.FrontProperties.Diffuse.setW(alpha);
    if (handed.Rotate)
        ghost.SetTurnAngle(-10.0f * static_cast<float>(handed.Step));
    ghost.NotifyChange(); // its extents and colours are fields of its own
    // The effect is drawn, even when the room was asleep or its quiet time runs out meanwhile.
    form.SetRendering(true);
    if (form.OnLaunchStep)
        form.OnLaunchStep(handed.Step, ghost);
}

void EndEffect(TOpenGLForm::TLaunch& launch) {
    if (launch.Ended)
        return;
    launch.Ended = true;
    delete launch.Ghost; // leaves GL_Flicuring
    launch.Ghost = nullptr;
    if (launch.TakeSteps)
        launch.TakeSteps->stop();
    if (launch.Wait)
        launch.Wait->quit();
}

// A turn of the UI thread's wait: applies the steps handed so far, and the end.
void TakeHandedSteps(TOpenGLForm& form, TOpenGLForm::TLaunch& launch) {
    if (launch.Ended)
        return;
    bool end = false;
    for (const THandedStep& handed : launch.TakeHanded(end)) {
        ApplyStep(form, launch, handed);
        if (launch.Ended) // the form's end, from what the step set off
            return;
    }
    if (end)
        EndEffect(launch);
}

} // namespace

bool TOpenGLForm::MayLaunch(const TIconItem& item, QString* chosenApp) {
    const TOpenCheck check = CheckOpen(*item.PIDL);
    if (check.NoProgram && chosenApp && ChooseApplication) {
        // No program is set for the type: the user chooses one rather than reading that.
        const QString type = ItemContentType(item.PIDL->LocalPath());
        const std::optional<TOpenWithAnswer> answer = ChooseApplication(item.DisplayName, type);
        if (!answer || answer->AppId.isEmpty())
            return false;
        ApplyDefaultChoice(*answer, type);
        *chosenApp = answer->AppId;
        return true;
    }
    if (!check.Problem.isEmpty()) {
        if (room->ShowError)
            room->ShowError(check.Problem);
        return false;
    }
    if (check.UntrustedCommand.isEmpty())
        return true;
    if (!ConfirmLaunch || !ConfirmLaunch(item.DisplayName, check.UntrustedCommand))
        return false;
    if (TrustLauncher(item.PIDL->LocalPath()))
        return true;
    if (room->ShowError)
        room->ShowError(QStringLiteral("\"%1\" was not started: its trust could not be stored.")
                            .arg(item.DisplayName));
    return false;
}

void TOpenGLForm::LaunchItem(TIconItem* item) {
    if (!item || !item->PIDL)
        return;
    std::function<bool(const ShellItemId&, QString&)> open;
    if (LaunchOpen) {
        open = [seam = LaunchOpen](const ShellItemId& id, QString&) {
            return seam(id);
        };
    } else {
        // What fails before it begins says why, and no effect plays for it.
        const QPointer<TOpenGLForm> alive(this);
        const ShellItemIdPtr id = item->PIDL;
        QString chosenApp;
        if (!MayLaunch(*item, &chosenApp) || !alive)
            return;
        // The question's wait may have taken the item out of the room.
        item = IconItems->FindByPIDL(*id);
        if (!item || item->PIDL != id)
            return;
        if (chosenApp.isEmpty())
            open = [](const ShellItemId& what, QString& problem) {
                return OpenItem(what, &problem);
            };
        else
            open = [chosenApp](const ShellItemId& what, QString& problem) {
                return OpenWithApp(chosenApp, {what.LocalPath()}, &problem);
            };
    }
    if (!Config.ExcuteEffectVisible) {
        QString problem;
        if (!open(*item->PIDL, problem))
            ReportFailedLaunch(item->DisplayName, problem);
        return;
    }

    auto launch = std::make_shared<TLaunch>();
    launch->Id = item->PIDL;
    launch->Name = item->DisplayName;
    launch->Open = open;
    launch->Pause = LaunchPause;
    Launches.push_back(launch);
    // The worker opens the item first thing: nothing here keeps it waiting.
    launch->Worker = std::thread([this, worker = launch.get()] { ThreadExecute_Effect(*worker); });
    launch->Source = std::make_unique<TGLCubeIcon>();
    launch->Source->Assign(*item->GLObject);

    const QPointer<TOpenGLForm> alive(this);
    QEventLoop wait;
    QTimer takeSteps;
    takeSteps.setInterval(TakeStepsEveryMs);
    // Touches the form only while the launch has not ended: EndLaunches ends it first.
    QObject::connect(&takeSteps, &QTimer::timeout,
                     [this, launch] { TakeHandedSteps(*this, *launch); });
    launch->Wait = &wait;
    launch->TakeSteps = &takeSteps;
    takeSteps.start();
    wait.exec();
    // Destroyed meanwhile: EndLaunches has joined the worker and freed the ghost.
    if (!alive)
        return;
    launch->Wait = nullptr;
    launch->TakeSteps = nullptr;
    launch->Worker.join();
    std::erase(Launches, launch);
    if (!launch->Opened)
        ReportFailedLaunch(launch->Name, launch->Problem);
}

void TOpenGLForm::ReportFailedLaunch(const QString& name, const QString& problem) {
    if (!room->ShowError)
        return;
    room->ShowError(problem.isEmpty() ? QStringLiteral("\"%1\" could not be opened.").arg(name)
                                      : problem);
}

void TOpenGLForm::LaunchItems(const std::vector<TIconItem*>& items) {
    // Items are found again by their entry's object before each launch: an earlier effect's
    // wait may have taken some out of the room.
    std::vector<ShellItemIdPtr> ids;
    for (const TIconItem* item : items)
        if (item && item->PIDL)
            ids.push_back(item->PIDL);
    const QPointer<TOpenGLForm> alive(this);
    for (const ShellItemIdPtr& id : ids) {
        if (!alive || !IconItems)
            return;
        for (int i = 0; i < IconItems->Count(); ++i)
            if (TIconItem* item = IconItems->GetItem(i); item->PIDL == id) {
                LaunchItem(item);
                break;
            }
    }
}

void TOpenGLForm::ThreadExecute_Effect(TLaunch& launch) {
    if (launch.Id)
        launch.Opened = launch.Open(*launch.Id, launch.Problem);
    // An open that failed plays no effect: nothing was started that it could show.
    if (!launch.Opened) {
        launch.HandEnd();
        return;
    }
    for (int step = 0; step < EffectSteps; ++step) {
        launch.Hand({step, Config.ExcuteEffectRotate.load()});
        if (!launch.PauseFor(std::max(0, Config.ExcuteEffectSpeed.load())))
            return;
    }
    launch.HandEnd();
}

void TOpenGLForm::EndLaunches() {
    for (const std::shared_ptr<TLaunch>& launch : Launches)
        launch->Cancel();
    for (const std::shared_ptr<TLaunch>& launch : Launches) {
        if (launch->Worker.joinable())
            launch->Worker.join();
        EndEffect(*launch);
    }
    Launches.clear();
}
