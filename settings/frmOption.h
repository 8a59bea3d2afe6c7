#pragma once

#include "settings/unitConfig.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;
class TColorButton;
class TConfigStore;

// The options dialog: every setting of the room with a live preview. Each change goes to the
// room at once; OK writes the settings into the store's values (the caller has the store save
// its file) and switches the automatic start; every other ending (Cancel, Escape, the close box)
// puts back the settings as they were at the last activation, monitor and theme included.
//
// Works on the record of the one 3D desktop and on the settings store, which must both outlive
// the dialog. UI thread only.
class TOptionForm : public QDialog {
    Q_OBJECT

public:
    TOptionForm(TConfig& config, TConfigStore& store, QWidget* parent = nullptr);
    ~TOptionForm() override;

    // Components, named as their objectName (the language files address them so).
    QTabWidget* PageControl1 = nullptr;
    QWidget* tsEffect = nullptr;
    QWidget* tsIcons = nullptr;
    QWidget* tsTheme = nullptr;
    // Page "Effect".
    QSpinBox* seRanderingAutoSleep = nullptr;
    QSlider* tbRanderingSpeed = nullptr;
    QComboBox* cbRanderingShowFPS = nullptr;
    TColorButton* cbLightingColor = nullptr;
    QComboBox* cbLightingPosition = nullptr;
    QComboBox* cbLightingShadow = nullptr;
    QComboBox* cbExcuteEffectVisible = nullptr;
    QComboBox* cbExcuteEffectRotate = nullptr;
    QSlider* tbExcuteEffectSpeed = nullptr;
    QComboBox* cbMonitorNo = nullptr;
    // Page "Icons".
    QComboBox* cbDefaultIconType = nullptr;
    QComboBox* cbDefaultIconSize = nullptr;
    TColorButton* cbDefaultIconColor = nullptr;
    QSlider* tbDefaultIconColor = nullptr;
    TColorButton* cbEnteredIconColor = nullptr;
    QSlider* tbEnteredIconColor = nullptr;
    TColorButton* cbSelectedIconColor = nullptr;
    QSlider* tbSelectedIconColor = nullptr;
    TColorButton* cbSelectBoxColor = nullptr;
    QSlider* tbSelectBoxColor = nullptr;
    QComboBox* cbCaptionVisible = nullptr;
    TColorButton* cbCaptionColor = nullptr;
    TColorButton* cbCaptionBackground = nullptr;
    // Page "Theme".
    QComboBox* cbThemeList = nullptr;
    TColorButton* cbThemeBackground = nullptr;
    QPushButton* btnWebConnection99 = nullptr;
    // Along the bottom.
    QCheckBox* cbAutoStart = nullptr;
    QPushButton* btnDefault = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // While true the change handlers do nothing: from creation to the end of the first
    // activation, and while the Default button resets the controls.
    bool Updating = true;
    // The settings at the last activation; put back unless the dialog ends with OK.
    TConfigValue SavedConfig;

    // The dialog's scales of new items, in the size list's order ("16 x 16" ... "256 x 256").
    static constexpr float IconScales[5] = {0.4f, 0.7f, 1.1f, 2.0f, 3.0f};

    // Translates the dialog, takes a new snapshot and fills every control from it. Runs when
    // the dialog is first shown; a theme install calls it again to show the new theme.
    void FormActivate();

    // The change handlers. With a sender (one of the page's controls) they apply that control;
    // without one they apply every control they serve, in the page's order.
    void EffectOptionChange(QObject* sender = nullptr);
    // Moves the room to the monitor chosen in the list (a user's choice only).
    void cbMonitorNoChange();
    void IconsOptionChange(QObject* sender = nullptr);
    void ThemeOptionChange(QObject* sender = nullptr);

    // Writes the settings into the store's values, switches the automatic start, closes with OK.
    void btnOKClick();
    // Asks msgDefaultSure; on yes, resets every control but the theme list to the program's
    // defaults (the launch effect off, automatic start on) and applies them, monitor aside.
    void btnDefaultClick();
    // Opens the theme web site.
    void btnWebConnection99Click();

    // The theme web site: the address btnWebConnection99 shows and opens.
    void SetThemeSite(const QString& url);
    QString ThemeSite() const { return themeSite; }

    // The program file that automatic start runs (this program's own file unless set).
    QString ProgramPath;
    // The confirmation asked by the Default button (English text unless translated).
    QString msgDefaultSure = QStringLiteral("Default sure?");

    // Seams; each has a working default. Translate renders the dialog in the current language
    // (default: nothing). Confirm asks a yes/no question. ShowError tells the user about an
    // error without waiting. OpenWebPage opens an address in the default browser. OnPreview
    // runs after every change applied to the room (the room wakes to show it).
    std::function<void(QWidget& form)> Translate;
    std::function<bool(const QString& question)> Confirm;
    std::function<void(const QString& message)> ShowError;
    std::function<void(const QString& url)> OpenWebPage;
    std::function<void()> OnPreview;

public Q_SLOTS:
    // Ends the dialog; every result but Accepted then puts the snapshot back.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void CreateEffectPage();
    void CreateIconsPage();
    void CreateThemePage();
    void SetTabOrder();
    // Shows a snapshot in every control but the theme list and the automatic start box.
    void ShowValues(const TConfigValue& values);
    // Fills cbAutoStart from the autostart entry; a read error leaves it and is told.
    void ReadAutoStartBox();
    void WriteAutoStart();
    // Runs a change that may load theme pictures; a picture that cannot be read is told.
    void Guarded(const std::function<void()>& change);
    void Previewed();

    TConfig& config;
    TConfigStore& store;
    QString themeSite;
    bool activated = false;
    // Whether the autostart entry could be read at the last activation, and the box's state then.
    bool autoStartKnown = false;
    bool autoStartShown = false;
};
