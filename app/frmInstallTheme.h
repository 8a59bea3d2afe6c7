#pragma once

#include "app/unitThemeArchive.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
struct TAppContext;

// The small window shown while a theme package is unpacked: the package's name, the progress
// in percent of the bytes, the entry at work. It cannot be closed by the user; it closes itself
// when the extraction ends and frees itself on closing. At most one exists, reachable through
// InstallThemeForm. UI thread only.
class TInstallThemeForm : public QWidget {
    Q_OBJECT

public:
    // Translated from the context's reader at creation; the context is not kept.
    explicit TInstallThemeForm(const TAppContext& context, QWidget* parent = nullptr);
    ~TInstallThemeForm() override;

    // Components, named as their objectName.
    QLabel* Label1 = nullptr;             // the package's file name
    QProgressBar* ProgressBar1 = nullptr; // 0 to 100
    QLabel* Label2 = nullptr;             // the entry being unpacked

    // Shows how far the extraction is: the bar at Done * 100 / Total (0 while Total is 0),
    // the entry's name below it.
    void ZipMaster1ProgressDetails(const TThemeProgress& details);
    // Shows the package's file name.
    void ShowPackage(const QString& fileName);
    // Closes the window once the extraction is over (until then it refuses to close).
    void Finish();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
    static void ShowElided(QLabel* label, const QString& text);
    bool finished = false;
};

// The install window while it exists.
extern QPointer<TInstallThemeForm> InstallThemeForm;

// What one extraction gave: the theme name, and what went wrong (nothing when it worked).
struct TThemeInstallResult {
    QString Name;
    TThemePackageError Error;
};

// Unpacks `package` into root + its theme name, showing the install window (translated through
// the context) meanwhile. The archive is read and written on a worker thread; this call waits
// in an event loop of its own, so the window and the program stay responsive. When the
// application quits meanwhile, the extraction is cancelled (and its files removed) before this
// returns.
TThemeInstallResult ExtractThemePackage(const TAppContext& context, const QString& package,
                                        const QString& root);
