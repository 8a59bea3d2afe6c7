// The options dialog's controls bound to the table of settings: each offers its row's limits,
// shows the row's value of a snapshot, and hands what the user chose to the row's setter.
#include "settings/frmOption.h"

#include "settings/unitColorButton.h"

#include <QComboBox>
#include <QSlider>
#include <QSpinBox>

#include <iterator>

namespace {

// The whole number a spin box or track bar shows; for a list, the index of its entry (lists of
// false and true, of numbers from 0, of sizes).
int NumberOf(const QWidget* control) {
    // An index of -1 means the list has no current entry; ReadSetting guards against it before
    // using it as a position in IconScales. The last cast below is not checked, so the control
    // must be a list, a spin box or a slider.
    if (const auto* list = qobject_cast<const QComboBox*>(control))
        return list->currentIndex();
    if (const auto* spin = qobject_cast<const QSpinBox*>(control))
        return spin->value();
    return qobject_cast<const QSlider*>(control)->value();
}

// A number a list does not offer (a monitor that is gone) shows as its first entry.
void ShowNumber(QWidget* control, int number) {
    // A spin box or slider needs no such fallback: Qt clamps the number to the range that Bind
    // set.
    if (auto* list = qobject_cast<QComboBox*>(control))
        list->setCurrentIndex(number >= 0 && number < list->count() ? number : 0);
    else if (auto* spin = qobject_cast<QSpinBox*>(control))
        spin->setValue(number);
    else
        qobject_cast<QSlider*>(control)->setValue(number);
}

TColorValue ColorOf(const QWidget* button) {
    const QColor c = qobject_cast<const TColorButton*>(button)->Color();
    return ColorValueFromRgb(c.red(), c.green(), c.blue());
}

void ShowColor(QWidget* button, TColorValue value) {
    qobject_cast<TColorButton*>(button)->SetColor(ColorValueToQColor(value));
}

} // namespace

// Ranges are set before the signals are connected. Setting a range can move the value (a slider at
// 0 given the range 10 to 50 jumps to 10) and emit valueChanged, which must not reach a handler as
// if the user had chosen it.
void TOptionForm::Bind(const char* key, TOptionPage page, QWidget* control, QSlider* alpha) {
    const TConfigSetting* setting = FindConfigSetting(QString::fromLatin1(key));
    // The key must exist in the table: this check is compiled out of release builds, and the lines
    // after it use the pointer unconditionally.
    Q_ASSERT_X(setting != nullptr && setting->Record, "TOptionForm::Bind",
               "the key names no setting of TConfig in ConfigSettings()");
    // Rows are kept in binding order, which is the order ApplySettings applies them in. The
    // pointers are only borrowed.
    settingControls.push_back({setting, control, alpha, page});

    // The table's limits are the values the control offers.
    QSlider* bar = alpha != nullptr ? alpha : qobject_cast<QSlider*>(control);
    // For a colour the limits belong to its opacity bar; otherwise the bar is the control itself,
    // if it is a slider. Lists get no limits here, so their entries must match what NumberOf and
    // ShowNumber expect.
    if (bar != nullptr)
        bar->setRange(setting->Lowest, setting->Highest);
    if (auto* spin = qobject_cast<QSpinBox*>(control))
        spin->setRange(setting->Lowest, setting->Highest);

    if (page == TOptionPage::None)
        return;
    void (TOptionForm::*handler)(QObject*) =
        page == TOptionPage::Effect  ? &TOptionForm::EffectOptionChange
        : page == TOptionPage::Icons ? &TOptionForm::IconsOptionChange
                                     : &TOptionForm::ThemeOptionChange;
    // Qt signals pass the new value, not the widget, so each connection captures its own sender
    // and drops the signal's argument.
    const auto changed = [this, handler](QObject* sender) {
        return [this, handler, sender] {
            (this->*handler)(sender);
        };
    };
    if (auto* list = qobject_cast<QComboBox*>(control))
        connect(list, &QComboBox::currentIndexChanged, this, changed(list));
    else if (auto* spin = qobject_cast<QSpinBox*>(control))
        connect(spin, &QSpinBox::valueChanged, this, changed(spin));
    else if (auto* button = qobject_cast<TColorButton*>(control))
        connect(button, &TColorButton::ColorChanged, this, changed(button));
    // A plain slider is connected only here. A colour with opacity has two connections, and
    // ApplySettings finds the same row from either sender.
    if (bar != nullptr)
        connect(bar, &QSlider::valueChanged, this, changed(bar));
}

QWidget* TOptionForm::SettingControl(QStringView key) const {
    for (const TSettingControl& row : settingControls) {
        if (key == row.Setting->Key)
            return row.Control;
        if (row.Alpha != nullptr && key == row.Setting->AlphaKey)
            return row.Alpha;
    }
    return nullptr;
}

// A control that changes emits its signal from here too, so the page handlers run; they do nothing
// while Updating is true.
void TOptionForm::ShowValues(const TConfigValue& values) {
    for (const TSettingControl& row : settingControls)
        ShowSetting(row, row.Setting->Snapshot.Get(values));
}

// Kind decides both which alternative the value holds and which widget the row needs. A mismatch
// in the table makes std::get throw std::bad_variant_access.
void TOptionForm::ShowSetting(const TSettingControl& row, const TSettingValue& value) {
    switch (row.Setting->Kind) {
    case TSettingKind::Boolean:
        ShowNumber(row.Control, std::get<bool>(value) ? 1 : 0);
        return;
    case TSettingKind::Number:
        ShowNumber(row.Control, std::get<std::int32_t>(value));
        return;
    case TSettingKind::IconScale: {
        int size = 1; // a scale the list does not offer shows as "32 x 32"
        // The comparison is exact: 1.1f selects index 2, while 1.5f matches nothing and leaves
        // index 1, which ReadSetting would read back as 0.7f.
        for (int i = 0; i < static_cast<int>(std::size(IconScales)); ++i)
            if (std::get<float>(value) == IconScales[i])
                size = i;
        ShowNumber(row.Control, size);
        return;
    }
    case TSettingKind::Color:
        ShowColor(row.Control, std::get<std::int32_t>(value));
        return;
    case TSettingKind::ColorAndAlpha: {
        const TSceneColor& color = std::get<TSceneColor>(value);
        ShowColor(row.Control, SceneColorToColorValue(color));
        row.Alpha->setValue(AlphaToPercent(color.Alpha));
        return;
    }
    case TSettingKind::Text:
        return;
    }
}

// The reverse of ShowSetting, and it must use the same mapping for each Kind. An empty result
// makes ApplySettings leave the record as it is.
std::optional<TSettingValue> TOptionForm::ReadSetting(const TSettingControl& row) const {
    switch (row.Setting->Kind) {
    case TSettingKind::Boolean:
        return NumberOf(row.Control) == 1;
    case TSettingKind::Number:
        return std::int32_t{NumberOf(row.Control)};
    case TSettingKind::IconScale: {
        const int index = NumberOf(row.Control);
        if (index < 0 || index >= static_cast<int>(std::size(IconScales)))
            return std::nullopt;
        return IconScales[index];
    }
    case TSettingKind::Color:
        return ColorOf(row.Control);
    // Both widgets are read whichever one changed, so moving the bar keeps the colour and picking
    // a colour keeps the opacity.
    case TSettingKind::ColorAndAlpha:
        return ColorValueToSceneColor(ColorOf(row.Control), PercentToAlpha(row.Alpha->value()));
    case TSettingKind::Text:
        break;
    }
    return std::nullopt;
}

// The result tells whether a row matched, not whether a value was written: a row whose control has
// no usable value still counts.
bool TOptionForm::ApplySettings(TOptionPage page, QObject* sender) {
    bool served = false;
    for (const TSettingControl& row : settingControls) {
        // A null sender takes every row of the page. Rows bound with TOptionPage::None are passed
        // over by the three page handlers.
        if (row.Page != page || (sender != nullptr && sender != row.Control && sender != row.Alpha))
            continue;
        served = true;
        if (const std::optional<TSettingValue> value = ReadSetting(row))
            row.Setting->Record.Set(config, *value);
    }
    return served;
}
