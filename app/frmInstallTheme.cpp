/*
 * Unpacks a theme package on a worker thread while a small progress window stays alive on the UI
 * thread. The worker touches no widget: it leaves its progress and final error in a shared
 * TExtraction, which a timer in a local event loop reads and passes to the window. The window
 * refuses to close until Finish, which is called after the worker has been joined.
 */
#include "app/frmInstallTheme.h"

#include "app/unitLanguage.h"
#include "platform/FileOps.h"

#include "settings/unitTheme.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <mutex>
#include <thread>

QPointer<TInstallThemeForm> InstallThemeForm;

namespace {

constexpr int ClientWidth = 346;
constexpr int ClientHeight = 93;
constexpr int ContentLeft = 27;
constexpr int ContentWidth = 281;
// How often the window takes the worker's progress.
constexpr int ProgressIntervalMs = 30;

} // namespace

TInstallThemeForm::TInstallThemeForm(const TAppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("InstallThemeForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Install Theme"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(ClientWidth, ClientHeight);

    auto* layout = new QVBoxLayout(this);
    // The right margin is what the content leaves over: 346 - 27 - 281 = 38 pixels.
    layout->setContentsMargins(ContentLeft, 10, ClientWidth - ContentLeft - ContentWidth, 10);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Names come from the package: shown as text, never as markup.
    for (QLabel* label : {Label1, Label2}) {
        label->setTextFormat(Qt::PlainText);
        label->setFixedWidth(ContentWidth);
    }
    ProgressBar1->setFixedWidth(ContentWidth);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Label2);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(ClientWidth / 2, ClientHeight / 2));
    // Comes last, when the labels and their object names exist.
    ApplyLanguage(context, this);
}

TInstallThemeForm::~TInstallThemeForm() {
    FormClose();
}

void TInstallThemeForm::ShowElided(QLabel* label, const QString& text) {
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, ContentWidth));
    label->setToolTip(text);
}

void TInstallThemeForm::ShowPackage(const QString& fileName) {
    ShowElided(Label1, fileName);
}

void TInstallThemeForm::ZipMaster1ProgressDetails(const TThemeProgress& details) {
    // Multiplying first keeps the fraction: 50 of 200 gives 25, where dividing first in integers
    // would give 0. The bound below matters because QProgressBar ignores values outside its range.
    const int percent = details.Total > 0 ? int(details.Done * 100 / details.Total) : 0;
    ProgressBar1->setValue(qBound(0, percent, 100));
    ShowElided(Label2, details.Entry);
}

void TInstallThemeForm::Finish() {
    // Must be set before close(), which runs closeEvent at once and would be refused otherwise.
    finished = true;
    close();
}

void TInstallThemeForm::closeEvent(QCloseEvent* event) {
    if (!finished) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // WA_DeleteOnClose frees the window later, from the event loop, so the global pointer is
    // cleared now and does not lead to a closed window meanwhile.
    FormClose();
}

void TInstallThemeForm::FormClose() {
    // Runs on closing and again from the destructor; the test keeps a late destructor from
    // clearing a newer window's pointer.
    if (InstallThemeForm == this)
        InstallThemeForm.clear();
}

namespace {

// What the worker shares with the UI thread.
struct TExtraction {
    // Done and Cancel are atomic, so either thread can read them without taking this.
    std::mutex Lock;
    TThemeProgress Progress;  // under Lock
    TThemePackageError Error; // under Lock, once Done
    std::atomic<bool> Done = false;
    std::atomic<bool> Cancel = false;
};

} // namespace

TThemeInstallResult ExtractThemePackage(const TAppContext& context, const QString& package,
                                        const QString& root) {
    TThemeInstallResult result;
    result.Name = ThemeNameOfPackage(package);
    // The name becomes a folder below root, so it is tested before the path is built and before a
    // window or thread exists.
    if (!IsPlainThemeName(result.Name)) {
        result.Error.Problem = TThemePackageProblem::ThemeName;
        return result;
    }
    const QString folder = QDir::cleanPath(root + QLatin1Char('/') + result.Name);

    auto* form = new TInstallThemeForm(context);
    InstallThemeForm = form;
    form->ShowPackage(QFileInfo(package).fileName());
    form->show();

    auto shared = std::make_shared<TExtraction>();
    std::thread worker([shared, package, folder] {
        // What an unpack into this folder left when its process was killed halfway.
        RemoveLeftoversOfEndedProcesses(folder, ThemeUnpackPrefix);
        TThemePackageReader reader(package);
        TThemePackageError error = reader.Scan();
        if (!error)
            error = ExtractThemeFiles(
                reader, folder,
                [&shared](const TThemeProgress& progress) {
                    // Held just for the copy, so the UI thread hardly waits for it.
                    const std::lock_guard<std::mutex> hold(shared->Lock);
                    shared->Progress = progress;
                },
                &shared->Cancel);
        const std::lock_guard<std::mutex> hold(shared->Lock);
        shared->Error = error;
        // Set after Error, so whoever sees Done finds the final error in place.
        shared->Done = true;
    });

    const auto showProgress = [&] {
        TThemeProgress progress;
        {
            const std::lock_guard<std::mutex> hold(shared->Lock);
            // Copied out so that the worker is not held up while the widgets update.
            progress = shared->Progress;
        }
        if (InstallThemeForm)
            InstallThemeForm->ZipMaster1ProgressDetails(progress);
    };
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(ProgressIntervalMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        showProgress();
        if (shared->Done)
            loop.quit();
    });
    poll.start();
    // Returns early when the application quits: the worker is then told to stop.
    if (!shared->Done)
        loop.exec();
    poll.stop();
    // Still not done means the loop was ended from outside, not by the poll.
    if (!shared->Done)
        shared->Cancel = true;
    // Needed on both paths: destroying a std::thread that is still joinable ends the program.
    // After a cancel this blocks until the worker has returned.
    worker.join();
    // Picks up progress reported since the last timer tick.
    showProgress();
    {
        const std::lock_guard<std::mutex> hold(shared->Lock);
        result.Error = shared->Error;
    }
    if (InstallThemeForm)
        InstallThemeForm->Finish();
    return result;
}
