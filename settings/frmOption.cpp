#include "settings/frmOption.h"

#include "platform/AutoStart.h"
#include "platform/Dialogs.h"
#include "settings/unitColorButton.h"
#include "settings/unitConfigStore.h"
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
#include <iterator>

namespace {

const QStringList BooleanItems = {QStringLiteral("False"), QStringLiteral("True")};

// The client area the dialog's pages are laid out for.
constexpr QSize DialogSize(478, 471);

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text,
                  QWidget* buddy = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditable(false);
    list->addItems(items);
    return list;
}

// A horizontal track bar with a tick every 10 steps that shows its position in a tooltip while
// it is dragged.
QSlider* MakeTrackBar(QWidget* parent, const char* name, int minimum, int maximum) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(minimum, maximum);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(10);
    bar->setPageStep(10);
    bar->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(bar, &QSlider::sliderMoved, bar, [bar](int position) {
        QToolTip::showText(QCursor::pos(), QString::number(position), bar);
    });
    return bar;
}

TColorButton* MakeColorButton(QWidget* parent, const char* name) {
    auto* button = new TColorButton(parent);
    button->setObjectName(QString::fromLatin1(name));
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
        widget->setParent(row);
        layout->addWidget(widget);
    }
    if (!stretchLast)
        layout->addStretch(1);
    return row;
}

// The track bar between its "Fast" and "Slow" labels.
QWidget* SpeedRow(QWidget* parent, QSlider* bar, const QString& labelName) {
    return Row(parent,
               {MakeLabel(parent, labelName + QStringLiteral("Fast"), QStringLiteral("Fast")), bar,
                MakeLabel(parent, labelName + QStringLiteral("Slow"), QStringLiteral("Slow"))});
}

TColorValue ValueOf(const TColorButton* button) {
    const QColor c = button->Color();
    return ColorValueFromRgb(c.red(), c.green(), c.blue());
}

TSceneColor SceneColorOf(const TColorButton* button, const QSlider* alpha) {
    return ColorValueToSceneColor(ValueOf(button), PercentToAlpha(alpha->value()));
}

void ShowSceneColor(const TSceneColor& color, TColorButton* button, QSlider* alpha) {
    button->SetColor(ColorValueToQColor(SceneColorToColorValue(color)));
    alpha->setValue(AlphaToPercent(color.Alpha));
}

// What the Default button shows: the program's defaults, but with the launch effect off.
// The theme is not among them; the monitor is the first.
TConfigValue DefaultValues() {
    const auto color = [](int red, int green, int blue, int percent) {
        return ColorValueToSceneColor(ColorValueFromRgb(red, green, blue), PercentToAlpha(percent));
    };
    TConfigValue v;
    v.RanderingAutoSleep = 10;
    v.RanderingSpeed = 10;
    v.RanderingFPS = false;
    v.LightingColor = ColorValueFromRgb(255, 255, 255);
    v.LightingPosition = 8; // "Bottom - Right"
    v.LightingShadow = true;
    v.ExcuteEffectVisible = false;
    v.ExcuteEffectRotate = false;
    v.ExcuteEffectSpeed = 30;
    v.MonitorNo = 0;
    v.DefaultIconType = 0;
    v.DefaultIconSize = 0.7f; // "32 x 32"
    v.DefaultIconColor = color(128, 128, 128, 30);
    v.EnteredIconColor = color(255, 255, 255, 30);
    v.SelectedIconColor = color(0, 128, 0, 50);
    v.SelectBoxColor = color(0, 255, 0, 30);
    v.CaptionVisible = true;
    v.CaptionColor = ColorValueFromRgb(255, 255, 255);
    v.CaptionBackground = ColorValueFromRgb(0, 128, 255);
    v.ThemeBackground = ColorValueFromRgb(0, 128, 192);
    return v;
}

} // namespace

TOptionForm::TOptionForm(TConfig& record, TConfigStore& settingsStore, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      ProgramPath(QCoreApplication::applicationFilePath()), config(record), store(settingsStore) {
    Confirm = [this](const QString& question) {
        return AskPlainQuestion(this, windowTitle(), question);
    };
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
    Updating = true;
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(QStringLiteral("Option"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(DialogSize);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(DialogSize.width() / 2, DialogSize.height() / 2));

    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);
    CreateEffectPage();
    CreateIconsPage();
    CreateThemePage();

    cbAutoStart = new QCheckBox(QStringLiteral("Automatically &start with windows"), this);
    cbAutoStart->setObjectName(QStringLiteral("cbAutoStart"));
    layout->addWidget(cbAutoStart);

    btnDefault = new QPushButton(style()->standardIcon(QStyle::SP_DialogResetButton),
                                 QStringLiteral("&Default"), this);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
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
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDefault, &QPushButton::clicked, this, &TOptionForm::btnDefaultClick);
    connect(btnWebConnection99, &QPushButton::clicked, this, &TOptionForm::btnWebConnection99Click);

    // Every change goes to the room at once; the handlers ignore it while Updating.
    const auto onChange = [this](QObject* control, void (TOptionForm::*handler)(QObject*)) {
        if (auto* list = qobject_cast<QComboBox*>(control))
            connect(list, &QComboBox::currentIndexChanged, this,
                    [this, control, handler] { (this->*handler)(control); });
        else if (auto* bar = qobject_cast<QSlider*>(control))
            connect(bar, &QSlider::valueChanged, this,
                    [this, control, handler] { (this->*handler)(control); });
        else if (auto* spin = qobject_cast<QSpinBox*>(control))
            connect(spin, &QSpinBox::valueChanged, this,
                    [this, control, handler] { (this->*handler)(control); });
        else if (auto* button = qobject_cast<TColorButton*>(control))
            connect(button, &TColorButton::ColorChanged, this,
                    [this, control, handler] { (this->*handler)(control); });
    };
    for (QObject* control : std::initializer_list<QObject*>{
             seRanderingAutoSleep, tbRanderingSpeed, cbRanderingShowFPS, cbLightingColor,
             cbLightingPosition, cbLightingShadow, cbExcuteEffectVisible, cbExcuteEffectRotate,
             tbExcuteEffectSpeed})
        onChange(control, &TOptionForm::EffectOptionChange);
    for (QObject* control : std::initializer_list<QObject*>{
             cbDefaultIconType, cbDefaultIconSize, cbDefaultIconColor, tbDefaultIconColor,
             cbEnteredIconColor, tbEnteredIconColor, cbSelectedIconColor, tbSelectedIconColor,
             cbSelectBoxColor, tbSelectBoxColor, cbCaptionVisible, cbCaptionColor,
             cbCaptionBackground})
        onChange(control, &TOptionForm::IconsOptionChange);
    for (QObject* control : std::initializer_list<QObject*>{cbThemeList, cbThemeBackground})
        onChange(control, &TOptionForm::ThemeOptionChange);
    // Only a choice the user makes in the list moves the room.
    connect(cbMonitorNo, &QComboBox::activated, this, &TOptionForm::cbMonitorNoChange);

    // One entry per monitor the room can use, numbered from 1.
    const qsizetype monitors = config.Scene().MonitorWorkAreas().size();
    for (qsizetype i = 1; i <= monitors; ++i)
        cbMonitorNo->addItem(QStringLiteral("Monitor ") + QString::number(i));

    SetTabOrder();
}

void TOptionForm::CreateEffectPage() {
    tsEffect = new QWidget;
    tsEffect->setObjectName(QStringLiteral("tsEffect"));
    PageControl1->addTab(tsEffect, QStringLiteral("Effect"));
    auto* grid = new QGridLayout(tsEffect);

    QGroupBox* randering = MakeGroup(tsEffect, "gbRandering", QStringLiteral("Randering"));
    auto* form = new QFormLayout(randering);
    seRanderingAutoSleep = new QSpinBox(randering);
    seRanderingAutoSleep->setObjectName(QStringLiteral("seRanderingAutoSleep"));
    seRanderingAutoSleep->setRange(0, 1000);
    form->addRow(
        MakeLabel(randering, QStringLiteral("lblRanderingAutoSleep"), QStringLiteral("A&uto Sleep"),
                  seRanderingAutoSleep),
        Row(randering,
            {seRanderingAutoSleep,
             MakeLabel(randering, QStringLiteral("lblRanderingAutoSec"), QStringLiteral("Sec"))},
            false));
    tbRanderingSpeed = MakeTrackBar(randering, "tbRanderingSpeed", 0, 100);
    form->addRow(MakeLabel(randering, QStringLiteral("lblRanderingSpeed"), QStringLiteral("S&peed"),
                           tbRanderingSpeed),
                 SpeedRow(randering, tbRanderingSpeed, QStringLiteral("lblRanderingSpeed")));
    cbRanderingShowFPS = MakeList(randering, "cbRanderingShowFPS", BooleanItems);
    form->addRow(MakeLabel(randering, QStringLiteral("lblRanderingShowFPS"),
                           QStringLiteral("Show &FPS"), cbRanderingShowFPS),
                 cbRanderingShowFPS);
    grid->addWidget(randering, 0, 0, 1, 2);

    QGroupBox* lighting = MakeGroup(tsEffect, "gbLighting", QStringLiteral("Lighting"));
    form = new QFormLayout(lighting);
    cbLightingColor = MakeColorButton(lighting, "cbLightingColor");
    form->addRow(MakeLabel(lighting, QStringLiteral("lblLightingColor"), QStringLiteral("&Color"),
                           cbLightingColor),
                 Row(lighting, {cbLightingColor}, false));
    cbLightingPosition =
        MakeList(lighting, "cbLightingPosition",
                 {QStringLiteral("Top - Left"), QStringLiteral("Top - Center"),
                  QStringLiteral("Top - Right"), QStringLiteral("Middle - Left"),
                  QStringLiteral("Middle - Center"), QStringLiteral("Middle - Right"),
                  QStringLiteral("Bottom - Left"), QStringLiteral("Bottom - Center"),
                  QStringLiteral("Bottom - Right")});
    form->addRow(MakeLabel(lighting, QStringLiteral("lblLightingPosition"),
                           QStringLiteral("P&osition"), cbLightingPosition),
                 cbLightingPosition);
    cbLightingShadow = MakeList(lighting, "cbLightingShadow", BooleanItems);
    form->addRow(MakeLabel(lighting, QStringLiteral("lblLightingShadow"), QStringLiteral("S&hadow"),
                           cbLightingShadow),
                 cbLightingShadow);
    grid->addWidget(lighting, 1, 0);

    QGroupBox* monitor = MakeGroup(tsEffect, "gbMonitor", QStringLiteral("Monitor"));
    form = new QFormLayout(monitor);
    cbMonitorNo = MakeList(monitor, "cbMonitorNo", {});
    form->addRow(MakeLabel(monitor, QStringLiteral("lblMonitorNo"), QStringLiteral("&Monitor No"),
                           cbMonitorNo),
                 cbMonitorNo);
    grid->addWidget(monitor, 1, 1);

    QGroupBox* effect = MakeGroup(tsEffect, "gbExcuteEffect", QStringLiteral("Excute Effect"));
    form = new QFormLayout(effect);
    cbExcuteEffectVisible = MakeList(effect, "cbExcuteEffectVisible", BooleanItems);
    form->addRow(MakeLabel(effect, QStringLiteral("lblExcuteEffectVisible"),
                           QStringLiteral("&Visible"), cbExcuteEffectVisible),
                 cbExcuteEffectVisible);
    cbExcuteEffectRotate = MakeList(effect, "cbExcuteEffectRotate", BooleanItems);
    form->addRow(MakeLabel(effect, QStringLiteral("lblExcuteEffectRotate"),
                           QStringLiteral("&Rotate"), cbExcuteEffectRotate),
                 cbExcuteEffectRotate);
    tbExcuteEffectSpeed = MakeTrackBar(effect, "tbExcuteEffectSpeed", 10, 300);
    form->addRow(MakeLabel(effect, QStringLiteral("lblExcuteEffectSpeed"), QStringLiteral("Sp&eed"),
                           tbExcuteEffectSpeed),
                 SpeedRow(effect, tbExcuteEffectSpeed, QStringLiteral("lblExcuteEffect")));
    grid->addWidget(effect, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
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
    form->addRow(MakeLabel(icons, QStringLiteral("lblDefaultIconType"), QStringLiteral("&Type"),
                           cbDefaultIconType),
                 cbDefaultIconType);
    cbDefaultIconSize =
        MakeList(icons, "cbDefaultIconSize",
                 {QStringLiteral("16 x 16"), QStringLiteral("32 x 32"), QStringLiteral("64 x 64"),
                  QStringLiteral("128 x 128"), QStringLiteral("256 x 256")});
    form->addRow(MakeLabel(icons, QStringLiteral("lblDefaultIconSize"), QStringLiteral("Si&ze"),
                           cbDefaultIconSize),
                 cbDefaultIconSize);
    grid->addWidget(icons, 0, 0);

    QGroupBox* caption = MakeGroup(tsIcons, "gbCaption", QStringLiteral("Caption"));
    form = new QFormLayout(caption);
    cbCaptionVisible = MakeList(caption, "cbCaptionVisible", BooleanItems);
    form->addRow(MakeLabel(caption, QStringLiteral("lblCaptionVisible"), QStringLiteral("&Visible"),
                           cbCaptionVisible),
                 cbCaptionVisible);
    cbCaptionColor = MakeColorButton(caption, "cbCaptionColor");
    form->addRow(MakeLabel(caption, QStringLiteral("lblCaptionTextColor"),
                           QStringLiteral("Te&xt Color"), cbCaptionColor),
                 Row(caption, {cbCaptionColor}, false));
    cbCaptionBackground = MakeColorButton(caption, "cbCaptionBackground");
    form->addRow(MakeLabel(caption, QStringLiteral("lblCaptionBackground"),
                           QStringLiteral("Bac&kground"), cbCaptionBackground),
                 Row(caption, {cbCaptionBackground}, false));
    grid->addWidget(caption, 0, 1);

    QGroupBox* colors = MakeGroup(tsIcons, "gbColors", QStringLiteral("Colors"));
    form = new QFormLayout(colors);
    const auto colorRow = [&](const char* name, const QString& label, TColorButton*& button,
                              QSlider*& alpha) {
        const QString base = QString::fromLatin1(name);
        button = MakeColorButton(colors, (QStringLiteral("cb") + base).toLatin1().constData());
        alpha = MakeTrackBar(colors, (QStringLiteral("tb") + base).toLatin1().constData(), 0, 100);
        form->addRow(
            MakeLabel(colors, QStringLiteral("lbl") + base, label, button),
            Row(colors,
                {button,
                 MakeLabel(colors, QStringLiteral("lbl") + base + QStringLiteral("Transparent"),
                           QStringLiteral("Transparent")),
                 alpha}));
    };
    colorRow("DefaultIconColor", QStringLiteral("De&fault Color"), cbDefaultIconColor,
             tbDefaultIconColor);
    colorRow("EnteredIconColor", QStringLiteral("&Entered Color"), cbEnteredIconColor,
             tbEnteredIconColor);
    colorRow("SelectedIconColor", QStringLiteral("Se&lected Color"), cbSelectedIconColor,
             tbSelectedIconColor);
    colorRow("SelectBoxColor", QStringLiteral("Select &Box Color"), cbSelectBoxColor,
             tbSelectBoxColor);
    grid->addWidget(colors, 1, 0, 1, 2);
    grid->setRowStretch(2, 1);
}

void TOptionForm::CreateThemePage() {
    tsTheme = new QWidget;
    tsTheme->setObjectName(QStringLiteral("tsTheme"));
    PageControl1->addTab(tsTheme, QStringLiteral("Theme"));
    auto* layout = new QVBoxLayout(tsTheme);

    QGroupBox* local = MakeGroup(tsTheme, "gbThemeLocal", QStringLiteral("Local"));
    auto* form = new QFormLayout(local);
    cbThemeList = MakeList(local, "cbThemeList", {});
    form->addRow(MakeLabel(local, QStringLiteral("lblThemeLists"), QStringLiteral("Theme &Lists"),
                           cbThemeList),
                 cbThemeList);
    cbThemeBackground = MakeColorButton(local, "cbThemeBackground");
    form->addRow(MakeLabel(local, QStringLiteral("lblThemeBackground"),
                           QStringLiteral("Bac&kground"), cbThemeBackground),
                 Row(local, {cbThemeBackground}, false));
    layout->addWidget(local);

    QGroupBox* web = MakeGroup(tsTheme, "gbThemeWeb", QStringLiteral("Web"));
    form = new QFormLayout(web);
    btnWebConnection99 = new QPushButton(web);
    btnWebConnection99->setObjectName(QStringLiteral("btnWebConnection99"));
    btnWebConnection99->setFlat(true);
    btnWebConnection99->setAutoDefault(false);
    btnWebConnection99->setCursor(Qt::PointingHandCursor);
    btnWebConnection99->setStyleSheet(
        QStringLiteral("QPushButton { color: blue; text-decoration: underline; border: none; "
                       "text-align: left; }"));
    btnWebConnection99->setEnabled(false);
    form->addRow(MakeLabel(web, QStringLiteral("lblWebConnection"), QStringLiteral("C&onnection"),
                           btnWebConnection99),
                 btnWebConnection99);
    layout->addWidget(web);
    layout->addStretch(1);
}

void TOptionForm::SetTabOrder() {
    // The page tabs, each page's controls in the order of its rows, then the bottom row.
    // Controls on hidden pages are skipped by Tab.
    const QWidget* chain[] = {PageControl1->tabBar(),
                              seRanderingAutoSleep,
                              tbRanderingSpeed,
                              cbRanderingShowFPS,
                              cbLightingColor,
                              cbLightingPosition,
                              cbLightingShadow,
                              cbMonitorNo,
                              cbExcuteEffectVisible,
                              cbExcuteEffectRotate,
                              tbExcuteEffectSpeed,
                              cbDefaultIconType,
                              cbDefaultIconSize,
                              cbCaptionVisible,
                              cbCaptionColor,
                              cbCaptionBackground,
                              cbDefaultIconColor,
                              tbDefaultIconColor,
                              cbEnteredIconColor,
                              tbEnteredIconColor,
                              cbSelectedIconColor,
                              tbSelectedIconColor,
                              cbSelectBoxColor,
                              tbSelectBoxColor,
                              cbThemeList,
                              cbThemeBackground,
                              btnWebConnection99,
                              cbAutoStart,
                              btnDefault,
                              btnOK,
                              btnCancel};
    for (size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(const_cast<QWidget*>(chain[i - 1]), const_cast<QWidget*>(chain[i]));
}

void TOptionForm::SetThemeSite(const QString& url) {
    themeSite = url;
    btnWebConnection99->setText(url);
    btnWebConnection99->setEnabled(!url.isEmpty());
}

void TOptionForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!activated) {
        activated = true;
        FormActivate();
    }
}

void TOptionForm::FormActivate() {
    Updating = true;
    if (Translate)
        Translate(*this);
    SavedConfig = config.GetConfigValue();
    ShowValues(SavedConfig);

    // "[None]" first, then the themes (the user's and the shipped ones); the current theme when
    // it is one of them.
    cbThemeList->clear();
    cbThemeList->addItem(QStringLiteral("[None]"));
    cbThemeList->addItems(ListThemeNames(config.ThemeDirs()));
    int theme = 0;
    for (int i = 1; i < cbThemeList->count(); ++i)
        if (cbThemeList->itemText(i).compare(SavedConfig.Theme, Qt::CaseInsensitive) == 0) {
            theme = i;
            break;
        }
    cbThemeList->setCurrentIndex(theme);

    ReadAutoStartBox();
    Updating = false;
}

void TOptionForm::ShowValues(const TConfigValue& v) {
    seRanderingAutoSleep->setValue(v.RanderingAutoSleep);
    tbRanderingSpeed->setValue(v.RanderingSpeed);
    cbRanderingShowFPS->setCurrentIndex(v.RanderingFPS ? 1 : 0);
    cbLightingColor->SetColor(ColorValueToQColor(v.LightingColor));
    cbLightingPosition->setCurrentIndex(v.LightingPosition);
    cbLightingShadow->setCurrentIndex(v.LightingShadow ? 1 : 0);
    cbExcuteEffectVisible->setCurrentIndex(v.ExcuteEffectVisible ? 1 : 0);
    cbExcuteEffectRotate->setCurrentIndex(v.ExcuteEffectRotate ? 1 : 0);
    tbExcuteEffectSpeed->setValue(v.ExcuteEffectSpeed);
    cbMonitorNo->setCurrentIndex(
        v.MonitorNo >= 0 && v.MonitorNo < cbMonitorNo->count() ? v.MonitorNo : 0);

    cbDefaultIconType->setCurrentIndex(v.DefaultIconType);
    int size = 1; // a scale the list does not offer shows as "32 x 32"
    for (int i = 0; i < static_cast<int>(std::size(IconScales)); ++i)
        if (v.DefaultIconSize == IconScales[i])
            size = i;
    cbDefaultIconSize->setCurrentIndex(size);
    ShowSceneColor(v.DefaultIconColor, cbDefaultIconColor, tbDefaultIconColor);
    ShowSceneColor(v.EnteredIconColor, cbEnteredIconColor, tbEnteredIconColor);
    ShowSceneColor(v.SelectedIconColor, cbSelectedIconColor, tbSelectedIconColor);
    ShowSceneColor(v.SelectBoxColor, cbSelectBoxColor, tbSelectBoxColor);
    cbCaptionVisible->setCurrentIndex(v.CaptionVisible ? 1 : 0);
    cbCaptionColor->SetColor(ColorValueToQColor(v.CaptionColor));
    cbCaptionBackground->SetColor(ColorValueToQColor(v.CaptionBackground));

    cbThemeBackground->SetColor(ColorValueToQColor(v.ThemeBackground));
}

void TOptionForm::ReadAutoStartBox() {
    const TAutoStartState state = AutoStartState(ProgramPath);
    autoStartKnown = state != TAutoStartState::Unreadable;
    if (autoStartKnown)
        cbAutoStart->setChecked(state == TAutoStartState::On);
    else
        ShowError(QStringLiteral("The automatic start entry %1 cannot be read.")
                      .arg(AutoStartEntryPath()));
    autoStartShown = cbAutoStart->isChecked();
}

void TOptionForm::EffectOptionChange(QObject* sender) {
    if (Updating)
        return;
    const auto is = [sender](const QObject* control) {
        return sender == nullptr || sender == control;
    };
    if (is(seRanderingAutoSleep))
        config.RanderingAutoSleep = seRanderingAutoSleep->value();
    if (is(tbRanderingSpeed))
        config.SetRanderingSpeed(tbRanderingSpeed->value());
    if (is(cbRanderingShowFPS))
        config.SetRanderingFPS(cbRanderingShowFPS->currentIndex() == 1);
    if (is(cbLightingColor))
        config.SetLightingColor(ValueOf(cbLightingColor));
    if (is(cbLightingPosition))
        config.SetLightingPosition(cbLightingPosition->currentIndex());
    if (is(cbLightingShadow))
        config.SetLightingShadow(cbLightingShadow->currentIndex() == 1);
    if (is(cbExcuteEffectVisible))
        config.ExcuteEffectVisible = cbExcuteEffectVisible->currentIndex() == 1;
    if (is(cbExcuteEffectRotate))
        config.ExcuteEffectRotate = cbExcuteEffectRotate->currentIndex() == 1;
    if (is(tbExcuteEffectSpeed))
        config.ExcuteEffectSpeed = tbExcuteEffectSpeed->value();
    Previewed();
}

void TOptionForm::cbMonitorNoChange() {
    config.SetMonitorNo(cbMonitorNo->currentIndex());
    Previewed();
}

void TOptionForm::IconsOptionChange(QObject* sender) {
    if (Updating)
        return;
    const auto is = [sender](const QObject* control, const QObject* other = nullptr) {
        return sender == nullptr || sender == control || (other && sender == other);
    };
    if (is(cbDefaultIconType))
        config.DefaultIconType = static_cast<std::uint8_t>(cbDefaultIconType->currentIndex());
    if (is(cbDefaultIconColor, tbDefaultIconColor))
        config.SetDefaultIconColor(SceneColorOf(cbDefaultIconColor, tbDefaultIconColor));
    if (is(cbDefaultIconSize)) {
        const int index = cbDefaultIconSize->currentIndex();
        if (index >= 0 && index < static_cast<int>(std::size(IconScales)))
            config.DefaultIconSize = IconScales[index];
    }
    if (is(cbEnteredIconColor, tbEnteredIconColor))
        config.EnteredIconColor = SceneColorOf(cbEnteredIconColor, tbEnteredIconColor);
    if (is(cbSelectedIconColor, tbSelectedIconColor))
        config.SelectedIconColor = SceneColorOf(cbSelectedIconColor, tbSelectedIconColor);
    if (is(cbSelectBoxColor, tbSelectBoxColor))
        config.SelectBoxColor = SceneColorOf(cbSelectBoxColor, tbSelectBoxColor);
    if (is(cbCaptionVisible))
        config.CaptionVisible = cbCaptionVisible->currentIndex() == 1;
    if (is(cbCaptionColor))
        config.CaptionColor = ValueOf(cbCaptionColor);
    if (is(cbCaptionBackground))
        config.CaptionBackground = ValueOf(cbCaptionBackground);
    Previewed();
}

void TOptionForm::ThemeOptionChange(QObject* sender) {
    if (Updating)
        return;
    if (sender == cbThemeList) {
        const int index = cbThemeList->currentIndex();
        const QString name = index > 0 ? cbThemeList->itemText(index) : QString();
        Guarded([&] { config.SetTheme(name); });
    } else if (sender == cbThemeBackground) {
        config.SetThemeBackground(ValueOf(cbThemeBackground));
    } else {
        return;
    }
    Previewed();
}

void TOptionForm::Guarded(const std::function<void()>& change) {
    try {
        change();
    } catch (const std::exception& error) {
        ShowError(QStringLiteral("The theme cannot be shown completely: %1")
                      .arg(QString::fromUtf8(error.what())));
    }
}

void TOptionForm::Previewed() {
    if (OnPreview)
        OnPreview();
}

void TOptionForm::btnOKClick() {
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
    const TAutoStartState state = AutoStartState(ProgramPath);
    // An entry that starts something else is replaced or removed as well.
    const bool needed = wanted ? state != TAutoStartState::On : state != TAutoStartState::Off;
    if (!needed)
        return;
    QString error;
    if (!::WriteAutoStart(wanted, ProgramPath, &error))
        ShowError((wanted ? QStringLiteral("Automatic start cannot be switched on: %1")
                          : QStringLiteral("Automatic start cannot be switched off: %1"))
                      .arg(error));
}

void TOptionForm::done(int result) {
    QDialog::done(result);
    if (result != QDialog::Accepted)
        FormClose();
}

void TOptionForm::FormClose() {
    if (!activated)
        return;
    try {
        config.SetConfigValue(SavedConfig);
    } catch (const std::exception& error) {
        // Only the theme's pictures can fail; the settings after it still go back.
        config.SetThemeBackground(SavedConfig.ThemeBackground);
        ShowError(QStringLiteral("The theme cannot be shown completely: %1")
                      .arg(QString::fromUtf8(error.what())));
    }
    Previewed();
}

void TOptionForm::btnDefaultClick() {
    if (!Confirm(msgDefaultSure))
        return;
    Updating = true;
    ShowValues(DefaultValues());
    cbAutoStart->setChecked(true);
    Updating = false;

    // The theme and the monitor stay as they are: the monitor list shows its first entry, but
    // the room moves only when the user picks one.
    EffectOptionChange();
    IconsOptionChange();
    ThemeOptionChange(cbThemeBackground);
}

void TOptionForm::btnWebConnection99Click() {
    if (!themeSite.isEmpty())
        OpenWebPage(themeSite);
}
