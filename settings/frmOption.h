#pragma once

#include "settings/unitConfig.h"
#include "settings/unitConfigTable.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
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
    QComboBox* cbShowNames = nullptr; // every item's name under it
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

    // The control that shows the stored setting `key` (ConfigSettings()): for a colour's
    // opacity (its AlphaKey) the opacity bar. Null for the language and the theme, whose list
    // holds the theme folders rather than values of the table.
    QWidget* SettingControl(QStringView key) const;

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
    // Which change handler serves a control; None: only shown (the monitor list, which moves
    // the room on the user's choice alone).
    enum class TOptionPage { None, Effect, Icons, Theme };
    // A control bound to a row of ConfigSettings(): it offers the row's limits, shows the
    // row's value in the snapshot and hands the user's choice to the row's setter.
    struct TSettingControl {
        const TConfigSetting* Setting;
        QWidget* Control;
        QSlider* Alpha; // the opacity bar of a colour, else null
        TOptionPage Page;
    };

    void FormCreate();
    void FormClose();
    void CreateEffectPage();
    void CreateIconsPage();
    void CreateThemePage();
    // Adds a row to a page's form: the label "lbl..." whose accelerator gives `control` the
    // keyboard, and the control, or `field` when a row of widgets holds it. Tab walks the rows
    // in the order they are added.
    void AddRow(QFormLayout* form, const char* labelName, const char* text, QWidget* control,
                QWidget* field = nullptr);
    void SetTabOrder();
    // Binds a control (and a colour's opacity bar) to the setting stored as `key`, gives it the
    // setting's limits and connects it to its page's change handler.
    void Bind(const char* key, TOptionPage page, QWidget* control, QSlider* alpha = nullptr);
    // Shows a snapshot in every control but the theme list and the automatic start box.
    void ShowValues(const TConfigValue& values);
    void ShowSetting(const TSettingControl& row, const TSettingValue& value);
    // The value a control shows; none when it shows nothing the setting can take.
    std::optional<TSettingValue> ReadSetting(const TSettingControl& row) const;
    // Applies the page's controls (only `sender` when given) to the record; false when no
    // control of the page was applied.
    bool ApplySettings(TOptionPage page, QObject* sender);
    // Fills cbAutoStart from the autostart entry; a read error leaves it and is told.
    void ReadAutoStartBox();
    void WriteAutoStart();
    // Runs a change that may load theme pictures; a picture that cannot be read is told.
    void Guarded(const std::function<void()>& change);
    void Previewed();

    TConfig& config;
    TConfigStore& store;
    std::vector<TSettingControl> settingControls;
    std::vector<QWidget*> tabChain;
    QString themeSite;
    bool activated = false;
    // Whether the autostart entry could be read at the last activation, and the box's state then.
    bool autoStartKnown = false;
    bool autoStartShown = false;
};
