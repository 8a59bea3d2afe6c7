/*
 * Builds the option dialog in code and lets the user try settings on the live room. A control is
 * bound to a setting by its key; a change is applied to the configuration at once and then
 * announced through OnPreview. The first show takes a snapshot of the configuration: OK stores the
 * values as they now stand, while any other ending puts the snapshot back. Updating is up while
 * code fills the controls, so that the change handlers ignore what the user did not do. The
 * automatic start entry lies outside the configuration and is read at the first show and written
 * after OK.
 */
#include "settings/frmOption.h"

#include "platform/AutoStart.h"
#include "platform/Dialogs.h"
#include "platform/UiText.h"
#include "settings/unitColorButton.h"
#include "settings/unitConfigStore.h"
#include "settings/unitConfigTable.h"
#include "settings/unitTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace {

const QStringList BooleanItems = {QStringLiteral("False"), QStringLiteral("True")};

// The client area the dialog's pages are laid out for.
constexpr QSize DialogSize(478, 471);

// The buddy is what turns the letter after an ampersand in the text into a shortcut, which moves
// the focus to that control; labels that merely stand beside a control have none.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text,
                  QWidget* buddy = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

// Qt makes the first item added to an empty list the current one, so a list made without items has
// no current entry until it is filled.
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditable(false);
    list->addItems(items);
    return list;
}

// A horizontal track bar with a tick every 10 steps that shows its position in a tooltip while
// it is dragged. Its range is its setting's (TOptionForm::Bind).
QSlider* MakeTrackBar(QWidget* parent, const QString& name) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(10);
    bar->setPageStep(10);
    bar->setFocusPolicy(Qt::StrongFocus);
    // Dragging sends sliderMoved but setting the value from code does not, so filling the dialog
    // brings up no tooltips. The bar is also the context object, which ends the connection
    // together with it.
    QObject::connect(bar, &QSlider::sliderMoved, bar, [bar](int position) {
        QToolTip::showText(QCursor::pos(), QString::number(position), bar);
    });
    return bar;
}

TColorButton* MakeColorButton(QWidget* parent, const QString& name) {
    auto* button = new TColorButton(parent);
    button->setObjectName(name);
    return button;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption) {
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

// A row of widgets side by side, for one row of a form.
QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets, bool stretchLast = true) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets) {
        // The controls were made as children of the group box; from here the row owns them and
        // deletes them with itself.
        widget->setParent(row);
        layout->addWidget(widget);
    }
    // The stretch takes up the spare width, so a small control such as a colour button keeps its
    // own size at the left.
    if (!stretchLast)
        layout->addStretch(1);
    return row;
}

// The track bar between its "Fast" and "Slow" labels.
QWidget* SpeedRow(QWidget* parent, QSlider* bar, const QString& labelName) {
    // "Fast" stands before the bar, so the low end of the range is labelled as the fast one. The
    // label names grow from the given one: "lblRanderingSpeed" gives "lblRanderingSpeedFast" and
    // "lblRanderingSpeedSlow".
    return Row(parent,
               {MakeLabel(parent, labelName + QStringLiteral("Fast"), QStringLiteral("Fast")), bar,
                MakeLabel(parent, labelName + QStringLiteral("Slow"), QStringLiteral("Slow"))});
}

// What the Default button shows: the program's defaults, but with the launch effect off.
// The theme is not among them; the monitor is the first.
TConfigValue DefaultValues() {
    TConfigValue values = DefaultConfigValue();
    values.ExcuteEffectVisible = false;
    return values;
}

} // namespace

// Sets up the callable members for questions, errors and web pages before FormCreate builds the
// controls. The values of the settings are not shown yet: that waits for the first show.
TOptionForm::TOptionForm(TConfig& record, TConfigStore& settingsStore, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      ProgramPath(QCoreApplication::applicationFilePath()), config(record), store(settingsStore) {
    Confirm = [this](const QString& question) {
        return AskPlainQuestion(this, windowTitle(), question);
    };
    // The box is opened with show(), which does not wait for an answer, so the code after a call
    // of ShowError runs on while the message is still on the screen.
    ShowError = [this](const QString& message) {
        // While the dialog is open the box is its child (the modal dialog would block any other
        // window); once it has closed, the box stands alone and outlives it.
        NewPlainMessageBox(QMessageBox::Warning, QStringLiteral("Lumiroom"), message,
                           isVisible() ? this : nullptr)
            ->show();
    };
    OpenWebPage = [](const QString& url) {
        QDesktopServices::openUrl(QUrl(url));
    };
    FormCreate();
}

TOptionForm::~TOptionForm() = default;

void TOptionForm::FormCreate() {
    // Stays up until FormActivate ends, so nothing that happens to the controls before then is
    // taken for a change by the user.
    Updating = true;
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(QStringLiteral("Option"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(DialogSize);
    // Centred on the whole screen, not on its work area: on a screen of 1920 x 1080 at the origin
    // the centre is (959, 539), less (239, 235) gives (720, 304). Without a primary screen the
    // position is left to the window system.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(DialogSize.width() / 2, DialogSize.height() / 2));

    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);
    // The pages have to exist before the connections and the tab order below, which use the theme
    // list, the monitor list and the web button made here. The order of the three calls is also
    // the order of the tabs and of the Tab key.
    CreateEffectPage();
    CreateIconsPage();
    CreateThemePage();

    cbAutoStart = new QCheckBox(QStringLiteral("Automatically &start with windows"), this);
    cbAutoStart->setObjectName(QStringLiteral("cbAutoStart"));
    layout->addWidget(cbAutoStart);

    btnDefault = new QPushButton(style()->standardIcon(QStyle::SP_DialogResetButton),
                                 QStringLiteral("&Default"), this);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    // A button in a dialog is otherwise auto-default and would answer Enter while it has the
    // focus; with this off here and on Cancel, Enter goes to OK.
    btnDefault->setAutoDefault(false);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDefault);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TOptionForm::btnOKClick);
    // Cancel, Escape and the window's close button all end in reject(), and so in done(), where
    // the old values are put back.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDefault, &QPushButton::clicked, this, &TOptionForm::btnDefaultClick);
    connect(btnWebConnection99, &QPushButton::clicked, this, &TOptionForm::btnWebConnection99Click);

    // Every change goes to the room at once (the bound controls: Bind); the handlers ignore it
    // while Updating.
    connect(cbThemeList, &QComboBox::currentIndexChanged, this,
            [this] { ThemeOptionChange(cbThemeList); });
    // Only a choice the user makes in the list moves the room.
    connect(cbMonitorNo, &QComboBox::activated, this, &TOptionForm::cbMonitorNoChange);

    // One entry per monitor the room can use, numbered from 1.
    const qsizetype monitors = config.Scene().MonitorWorkAreas().size();
    // The text counts from 1 but the index from 0: with two monitors, "Monitor 2" is entry 1, and
    // that index is what cbMonitorNoChange passes on. Adding entries does not send activated, so
    // the room stays where it is.
    for (qsizetype i = 1; i <= monitors; ++i)
        cbMonitorNo->addItem(UiText("msgMonitorNumber", "Monitor %1").arg(i));

    SetTabOrder();
}

// Makes the controls first and binds them to their settings at the end. AddRow also records each
// control in tabChain, so moving a row here moves its place in the tab order too.
void TOptionForm::CreateEffectPage() {
    tsEffect = new QWidget;
    tsEffect->setObjectName(QStringLiteral("tsEffect"));
    PageControl1->addTab(tsEffect, QStringLiteral("Effect"));
    auto* grid = new QGridLayout(tsEffect);

    QGroupBox* randering = MakeGroup(tsEffect, "gbRandering", QStringLiteral("Randering"));
    auto* form = new QFormLayout(randering);
    seRanderingAutoSleep = new QSpinBox(randering);
    seRanderingAutoSleep->setObjectName(QStringLiteral("seRanderingAutoSleep"));
    // The form's field is the whole row with its unit, but the label's shortcut and the tab stop
    // belong to the spin box inside it.
    AddRow(form, "lblRanderingAutoSleep", "A&uto Sleep", seRanderingAutoSleep,
           Row(randering,
               {seRanderingAutoSleep,
                MakeLabel(randering, QStringLiteral("lblRanderingAutoSec"), QStringLiteral("Sec"))},
               false));
    tbRanderingSpeed = MakeTrackBar(randering, QStringLiteral("tbRanderingSpeed"));
    AddRow(form, "lblRanderingSpeed", "S&peed", tbRanderingSpeed,
           SpeedRow(randering, tbRanderingSpeed, QStringLiteral("lblRanderingSpeed")));
    cbRanderingShowFPS = MakeList(randering, "cbRanderingShowFPS", BooleanItems);
    AddRow(form, "lblRanderingShowFPS", "Show &FPS", cbRanderingShowFPS);
    grid->addWidget(randering, 0, 0, 1, 2);

    QGroupBox* lighting = MakeGroup(tsEffect, "gbLighting", QStringLiteral("Lighting"));
    form = new QFormLayout(lighting);
    cbLightingColor = MakeColorButton(lighting, QStringLiteral("cbLightingColor"));
    AddRow(form, "lblLightingColor", "&Color", cbLightingColor,
           Row(lighting, {cbLightingColor}, false));
    // The nine places run in reading order, so an index is row * 3 + column: "Middle - Right" is 1
    // * 3 + 2 = 5. Changing the order would change what a given index means to the user.
    cbLightingPosition =
        MakeList(lighting, "cbLightingPosition",
                 {QStringLiteral("Top - Left"), QStringLiteral("Top - Center"),
                  QStringLiteral("Top - Right"), QStringLiteral("Middle - Left"),
                  QStringLiteral("Middle - Center"), QStringLiteral("Middle - Right"),
                  QStringLiteral("Bottom - Left"), QStringLiteral("Bottom - Center"),
                  QStringLiteral("Bottom - Right")});
    AddRow(form, "lblLightingPosition", "P&osition", cbLightingPosition);
    cbLightingShadow = MakeList(lighting, "cbLightingShadow", BooleanItems);
    AddRow(form, "lblLightingShadow", "S&hadow", cbLightingShadow);
    grid->addWidget(lighting, 1, 0);

    QGroupBox* monitor = MakeGroup(tsEffect, "gbMonitor", QStringLiteral("Monitor"));
    form = new QFormLayout(monitor);
    // Left empty here; FormCreate adds the entries from the number of monitors.
    cbMonitorNo = MakeList(monitor, "cbMonitorNo", {});
    AddRow(form, "lblMonitorNo", "&Monitor No", cbMonitorNo);
    grid->addWidget(monitor, 1, 1);

    QGroupBox* effect = MakeGroup(tsEffect, "gbExcuteEffect", QStringLiteral("Excute Effect"));
    form = new QFormLayout(effect);
    cbExcuteEffectVisible = MakeList(effect, "cbExcuteEffectVisible", BooleanItems);
    AddRow(form, "lblExcuteEffectVisible", "&Visible", cbExcuteEffectVisible);
    cbExcuteEffectRotate = MakeList(effect, "cbExcuteEffectRotate", BooleanItems);
    AddRow(form, "lblExcuteEffectRotate", "&Rotate", cbExcuteEffectRotate);
    tbExcuteEffectSpeed = MakeTrackBar(effect, QStringLiteral("tbExcuteEffectSpeed"));
    AddRow(form, "lblExcuteEffectSpeed", "Sp&eed", tbExcuteEffectSpeed,
           SpeedRow(effect, tbExcuteEffectSpeed, QStringLiteral("lblExcuteEffect")));
    grid->addWidget(effect, 2, 0, 1, 2);
    // The empty row below the groups takes the spare height, which keeps them together at the top.
    grid->setRowStretch(3, 1);

    // The same page value is what EffectOptionChange hands to ApplySettings, so a control bound
    // under another page would not belong to that handler's group.
    const TOptionPage page = TOptionPage::Effect;
    Bind("RanderingAutoSleep", page, seRanderingAutoSleep);
    Bind("RanderingSpeed", page, tbRanderingSpeed);
    Bind("RanderingFPS", page, cbRanderingShowFPS);
    Bind("LightingColor", page, cbLightingColor);
    Bind("LightingPosition", page, cbLightingPosition);
    Bind("LightingShadow", page, cbLightingShadow);
    Bind("ExcuteEffectVisible", page, cbExcuteEffectVisible);
    Bind("ExcuteEffectRotate", page, cbExcuteEffectRotate);
    Bind("ExcuteEffectSpeed", page, tbExcuteEffectSpeed);
    // Shown here, but only a choice the user makes in the list moves the room.
    Bind("MonitorNo", TOptionPage::None, cbMonitorNo);
}

void TOptionForm::CreateIconsPage() {
    tsIcons = new QWidget;
    tsIcons->setObjectName(QStringLiteral("tsIcons"));
    PageControl1->addTab(tsIcons, QStringLiteral("Icons"));
    auto* grid = new QGridLayout(tsIcons);

    QGroupBox* icons = MakeGroup(tsIcons, "gbDefaultIcons", QStringLiteral("Default Icons"));
    auto* form = new QFormLayout(icons);
    cbDefaultIconType =
        MakeList(icons, "cbDefaultIconType", {QStringLiteral("Rectagle"), QStringLiteral("Cube")});
    AddRow(form, "lblDefaultIconType", "&Type", cbDefaultIconType);
    // Each entry doubles the one before, so entry i is 16 << i pixels wide: entry 3 is 128 x 128.
    cbDefaultIconSize =
        MakeList(icons, "cbDefaultIconSize",
                 {QStringLiteral("16 x 16"), QStringLiteral("32 x 32"), QStringLiteral("64 x 64"),
                  QStringLiteral("128 x 128"), QStringLiteral("256 x 256")});
    AddRow(form, "lblDefaultIconSize", "Si&ze", cbDefaultIconSize);
    grid->addWidget(icons, 0, 0);

    QGroupBox* caption = MakeGroup(tsIcons, "gbCaption", QStringLiteral("Caption"));
    form = new QFormLayout(caption);
    cbCaptionVisible = MakeList(caption, "cbCaptionVisible", BooleanItems);
    AddRow(form, "lblCaptionVisible", "&Visible", cbCaptionVisible);
    cbCaptionColor = MakeColorButton(caption, QStringLiteral("cbCaptionColor"));
    AddRow(form, "lblCaptionTextColor", "Te&xt Color", cbCaptionColor,
           Row(caption, {cbCaptionColor}, false));
    cbCaptionBackground = MakeColorButton(caption, QStringLiteral("cbCaptionBackground"));
    AddRow(form, "lblCaptionBackground", "Bac&kground", cbCaptionBackground,
           Row(caption, {cbCaptionBackground}, false));
    cbShowNames = MakeList(caption, "cbShowNames", BooleanItems);
    AddRow(form, "lblShowNames", "Show &Names", cbShowNames);
    grid->addWidget(caption, 0, 1);

    // A colour button and its opacity bar per item colour, named after the stored colour.
    QGroupBox* colors = MakeGroup(tsIcons, "gbColors", QStringLiteral("Colors"));
    form = new QFormLayout(colors);
    // The button and the bar are references to the members' pointers, so the call fills the
    // members themselves. One key serves as the setting's key and as the stem of the object names:
    // "SelectBoxColor" gives "cbSelectBoxColor", "tbSelectBoxColor", "lblSelectBoxColor" and
    // "lblSelectBoxColorTransparent".
    const auto colorRow = [&](const char* key, const char* label, TColorButton*& button,
                              QSlider*& alpha) {
        const QString base = QString::fromLatin1(key);
        button = MakeColorButton(colors, QStringLiteral("cb") + base);
        alpha = MakeTrackBar(colors, QStringLiteral("tb") + base);
        // The temporary byte array lives until the whole call has returned, and AddRow copies the
        // characters into a QString, so the pointer is not used after its array is gone.
        AddRow(form, (QStringLiteral("lbl") + base).toLatin1().constData(), label, button,
               Row(colors, {button,
                            MakeLabel(colors, QStringLiteral("lbl%1Transparent").arg(base),
                                      QStringLiteral("Transparent")),
                            alpha}));
        // AddRow has put the button alone in the chain; adding the bar right after it lets Tab go
        // from a colour to its own transparency.
        tabChain.push_back(alpha);
        // Both controls are bound to one key, since the colour and its opacity belong to the same
        // setting.
        Bind(key, TOptionPage::Icons, button, alpha);
    };
    Bind("DefaultIconType", TOptionPage::Icons, cbDefaultIconType);
    Bind("DefaultIconSize", TOptionPage::Icons, cbDefaultIconSize);
    colorRow("DefaultIconColor", "De&fault Color", cbDefaultIconColor, tbDefaultIconColor);
    colorRow("EnteredIconColor", "&Entered Color", cbEnteredIconColor, tbEnteredIconColor);
    colorRow("SelectedIconColor", "Se&lected Color", cbSelectedIconColor, tbSelectedIconColor);
    colorRow("SelectBoxColor", "Select &Box Color", cbSelectBoxColor, tbSelectBoxColor);
    grid->addWidget(colors, 1, 0, 1, 2);
    grid->setRowStretch(2, 1);
    Bind("CaptionVisible", TOptionPage::Icons, cbCaptionVisible);
    Bind("CaptionColor", TOptionPage::Icons, cbCaptionColor);
    Bind("CaptionBackground", TOptionPage::Icons, cbCaptionBackground);
    Bind("ShowNames", TOptionPage::Icons, cbShowNames);
}

void TOptionForm::CreateThemePage() {
    tsTheme = new QWidget;
    tsTheme->setObjectName(QStringLiteral("tsTheme"));
    PageControl1->addTab(tsTheme, QStringLiteral("Theme"));
    auto* layout = new QVBoxLayout(tsTheme);

    // The theme list holds the theme folders (FormActivate), not values of the table.
    QGroupBox* local = MakeGroup(tsTheme, "gbThemeLocal", QStringLiteral("Local"));
    auto* form = new QFormLayout(local);
    cbThemeList = MakeList(local, "cbThemeList", {});
    AddRow(form, "lblThemeLists", "Theme &Lists", cbThemeList);
    cbThemeBackground = MakeColorButton(local, QStringLiteral("cbThemeBackground"));
    AddRow(form, "lblThemeBackground", "Bac&kground", cbThemeBackground,
           Row(local, {cbThemeBackground}, false));
    layout->addWidget(local);
    Bind("ThemeBackground", TOptionPage::Theme, cbThemeBackground);

    QGroupBox* web = MakeGroup(tsTheme, "gbThemeWeb", QStringLiteral("Web"));
    form = new QFormLayout(web);
    // A push button dressed as a link: flat, underlined and with a hand cursor.
    btnWebConnection99 = new QPushButton(web);
    btnWebConnection99->setObjectName(QStringLiteral("btnWebConnection99"));
    btnWebConnection99->setFlat(true);
    btnWebConnection99->setAutoDefault(false);
    btnWebConnection99->setCursor(Qt::PointingHandCursor);
    btnWebConnection99->setStyleSheet(
        QStringLiteral("QPushButton { color: blue; text-decoration: underline; border: none; "
                       "text-align: left; }"));
    // There is no address to open yet; SetThemeSite supplies the text and enables the button.
    btnWebConnection99->setEnabled(false);
    AddRow(form, "lblWebConnection", "C&onnection", btnWebConnection99);
    layout->addWidget(web);
    layout->addStretch(1);
}

// Adds one row and the control's place in the tab order. The control is the one the label's
// shortcut reaches; field is what stands in the row when the control is wrapped together with
// other widgets, and null puts in the control itself. The form must already be set on its group
// box, because the label takes its parent from there.
void TOptionForm::AddRow(QFormLayout* form, const char* labelName, const char* text,
                         QWidget* control, QWidget* field) {
    form->addRow(MakeLabel(form->parentWidget(), QString::fromLatin1(labelName),
                           QString::fromLatin1(text), control),
                 field != nullptr ? field : control);
    tabChain.push_back(control);
}

// Runs at the end of FormCreate, when the pages have joined the dialog's window and the bottom
// buttons exist; Qt can only order widgets of the same window.
void TOptionForm::SetTabOrder() {
    // The page tabs, each page's rows in the order they were added, then the bottom row.
    // Controls on hidden pages are skipped by Tab.
    std::vector<QWidget*> chain = tabChain;
    chain.insert(chain.begin(), PageControl1->tabBar());
    chain.insert(chain.end(), {cbAutoStart, btnDefault, btnOK, btnCancel});
    // Each call links two neighbours, so the pairs must overlap and run from front to back: A, B,
    // C becomes A to B, then B to C.
    for (size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// An empty address clears the text and disables the button again.
void TOptionForm::SetThemeSite(const QString& url) {
    themeSite = url;
    btnWebConnection99->setText(url);
    btnWebConnection99->setEnabled(!url.isEmpty());
}

void TOptionForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show event can come more than once, for instance when a minimised window is restored.
    // Filling the dialog again would take the previewed values for the snapshot, and Cancel could
    // no longer bring back the old ones.
    if (!activated) {
        activated = true;
        FormActivate();
    }
}

void TOptionForm::FormActivate() {
    Updating = true;
    // Optional, and run before the theme list is filled, so the theme names compared below do not
    // pass through it.
    if (Translate)
        Translate(*this);
    // Taken before the user can preview anything; FormClose gives this record back.
    SavedConfig = config.GetConfigValue();
    ShowValues(SavedConfig);

    // "[None]" first, then the themes (the user's and the shipped ones); the current theme when
    // it is one of them.
    cbThemeList->clear();
    cbThemeList->addItem(UiText("msgThemeNone", "[None]"));
    cbThemeList->addItems(ListThemeNames(config.ThemeDirs()));
    // Entry 0, "[None]", stays chosen when no name matches, for example when the current theme is
    // no longer among the folders. The search starts at 1 so that the "[None]" entry is not itself
    // compared as a theme name.
    int theme = 0;
    for (int i = 1; i < cbThemeList->count(); ++i)
        if (cbThemeList->itemText(i).compare(SavedConfig.Theme, Qt::CaseInsensitive) == 0) {
            theme = i;
            break;
        }
    // This may send currentIndexChanged, which ThemeOptionChange ignores because Updating is still
    // up; otherwise opening the dialog would set the theme anew.
    cbThemeList->setCurrentIndex(theme);

    ReadAutoStartBox();
    Updating = false;
}

void TOptionForm::ReadAutoStartBox() {
    // An entry that can be read but is not On, such as one that starts something else, leaves the
    // box unticked. WriteAutoStart later relies on both members set here.
    const TAutoStartState state = AutoStartState(ProgramPath);
    autoStartKnown = state != TAutoStartState::Unreadable;
    if (autoStartKnown)
        cbAutoStart->setChecked(state == TAutoStartState::On);
    else
        ShowError(UiText("msgAutoStartUnreadable", "The automatic start entry %1 cannot be read.")
                      .arg(AutoStartEntryPath()));
    // After a failed read this is merely what the box happened to show, kept so that
    // WriteAutoStart can tell whether the user has changed it.
    autoStartShown = cbAutoStart->isChecked();
}

// The sender is the control that changed; btnDefaultClick calls this without one after filling the
// whole page. The test of Updating keeps values written by code from being applied back one at a
// time.
void TOptionForm::EffectOptionChange(QObject* sender) {
    if (Updating)
        return;
    ApplySettings(TOptionPage::Effect, sender);
    Previewed();
}

// Needs no test of Updating: it is connected to activated, which Qt sends for a choice by the user
// and not for an index set by code.
void TOptionForm::cbMonitorNoChange() {
    config.SetMonitorNo(cbMonitorNo->currentIndex());
    Previewed();
}

void TOptionForm::IconsOptionChange(QObject* sender) {
    if (Updating)
        return;
    ApplySettings(TOptionPage::Icons, sender);
    Previewed();
}

void TOptionForm::ThemeOptionChange(QObject* sender) {
    if (Updating)
        return;
    // The theme list is not bound to a setting, so its choice is applied here and not by
    // ApplySettings.
    if (sender == cbThemeList) {
        const int index = cbThemeList->currentIndex();
        // "[None]" at index 0, or no entry at all at -1, becomes an empty theme name.
        const QString name = index > 0 ? cbThemeList->itemText(index) : QString();
        // A theme that raises an error is reported, and the preview below still follows, as part
        // of the change may have been made.
        Guarded([&] { config.SetTheme(name); });
    } else if (sender == nullptr || !ApplySettings(TOptionPage::Theme, sender)) {
        // Without a sender, or when ApplySettings returns false, no preview is announced.
        return;
    }
    Previewed();
}

// Turns a standard exception into a message box. The callers run inside Qt's signal handling,
// which an exception must not pass through.
void TOptionForm::Guarded(const std::function<void()>& change) {
    try {
        change();
    } catch (const std::exception& error) {
        ShowError(UiText("msgThemeIncomplete", "The theme cannot be shown completely: %1")
                      .arg(QString::fromUtf8(error.what())));
    }
}

void TOptionForm::Previewed() {
    // The hook may be unset; the change has then been made in the configuration without an
    // announcement.
    if (OnPreview)
        OnPreview();
}

void TOptionForm::btnOKClick() {
    // Every change has already been applied to the configuration, so all that is left is to store
    // it. accept() then reaches done() with Accepted, which leaves the snapshot unused.
    SaveConfig(config, store);
    accept();
    // After the dialog has closed, so that a box telling of an error outlives it.
    WriteAutoStart();
}

void TOptionForm::WriteAutoStart() {
    const bool wanted = cbAutoStart->isChecked();
    // An entry that could not be read is left alone unless the user asked for a change.
    if (!autoStartKnown && wanted == autoStartShown)
        return;
    // Read again and not taken from the first show, because the entry may have changed while the
    // dialog was open.
    const TAutoStartState state = AutoStartState(ProgramPath);
    // An entry that starts something else is replaced or removed as well.
    const bool needed = wanted ? state != TAutoStartState::On : state != TAutoStartState::Off;
    // An entry that is already as wanted is not written again.
    if (!needed)
        return;
    QString error;
    // The leading colons pick the free function; the plain name would find this method, which
    // takes no arguments.
    if (!::WriteAutoStart(wanted, ProgramPath, &error))
        ShowError((wanted ? UiText("msgAutoStartOn", "Automatic start cannot be switched on: %1")
                          : UiText("msgAutoStartOff", "Automatic start cannot be switched off: %1"))
                      .arg(error));
}

void TOptionForm::done(int result) {
    // The base class comes first because it hides the dialog: an error reported by FormClose then
    // finds it invisible and gets a box of its own, without a parent that is closing.
    QDialog::done(result);
    if (result != QDialog::Accepted)
        FormClose();
}

void TOptionForm::FormClose() {
    // A dialog that was not shown has taken no snapshot, and putting back an unfilled record would
    // overwrite the real settings.
    if (!activated)
        return;
    try {
        config.SetConfigValue(SavedConfig);
    } catch (const std::exception& error) {
        // Only the theme's pictures can fail; the settings after it still go back.
        config.SetThemeBackground(SavedConfig.ThemeBackground);
        ShowError(UiText("msgThemeIncomplete", "The theme cannot be shown completely: %1")
                      .arg(QString::fromUtf8(error.what())));
    }
    // Announced after a failure too, since the rest of the settings may have gone back and the
    // room has to follow.
    Previewed();
}

void TOptionForm::btnDefaultClick() {
    if (!Confirm(msgDefaultSure))
        return;
    // With the flag up, filling the controls applies nothing; each page is then applied in one go
    // below. The defaults are a preview like any other change: Cancel still undoes them, and OK
    // stores them.
    Updating = true;
    ShowValues(DefaultValues());
    // Automatic start is not part of the configuration record, so it is ticked separately; the
    // entry itself is not written until OK.
    cbAutoStart->setChecked(true);
    Updating = false;

    // The theme and the monitor stay as they are: the monitor list shows its first entry, but
    // the room moves only when the user picks one.
    EffectOptionChange();
    IconsOptionChange();
    // Naming the background button limits this to the background colour: the theme list as sender
    // would set the theme, and no sender at all would do nothing.
    ThemeOptionChange(cbThemeBackground);
}

void TOptionForm::btnWebConnection99Click() {
    if (!themeSite.isEmpty())
        OpenWebPage(themeSite);
}
