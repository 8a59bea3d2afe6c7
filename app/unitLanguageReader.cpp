// The language file reader: TKLanguage and the rules by which a value reaches a component.
// A library of its own, with no main form, so that whatever reads a language file can be
// built and checked without the rest of the program.
#include "app/unitLanguage.h"

#include "settings/unitIniFile.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include <optional>

namespace {

const QString MessageSection = QStringLiteral("Message");

// A "#13#10" in a value stands for a line break.
QString WithLineBreaks(QString value) {
    return value.replace(QLatin1String("#13#10"), QLatin1String("\n"));
}

// The size of a "FontSize" value: a positive number of points, a fraction allowed ("9.5");
// nothing for anything else, which leaves the font's size as it is.
std::optional<double> FontPoints(const QString& value) {
    bool ok = false;
    const double points = value.trimmed().toDouble(&ok);
    if (!ok || !(points > 0.0) || points > 1000.0)
        return std::nullopt;
    return points;
}

// The tab widget whose page `page` is, if it is one.
QTabWidget* TabOfPage(QWidget* page, int* index) {
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return nullptr;
    *index = tabs->indexOf(page);
    return *index >= 0 ? tabs : nullptr;
}

// The label that names an edit (its buddy), if there is one: a labelled edit.
QLabel* LabelOfEdit(QLineEdit* edit) {
    QWidget* window = edit->window();
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() == edit)
            return label;
    return nullptr;
}

// The text of a control of no other kind.
void SetControlText(QWidget* control, const QString& caption) {
    int page = -1;
    if (QTabWidget* tabs = TabOfPage(control, &page)) {
        tabs->setTabText(page, caption);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(caption);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(caption);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(caption);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        plain->setPlainText(caption);
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        rich->setPlainText(caption);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(caption);
    } else {
        const QMetaObject* meta = control->metaObject();
        const int text = meta->indexOfProperty("text");
        if (text >= 0 && meta->property(text).isWritable())
            meta->property(text).write(control, caption);
        else if (control->isWindow())
            control->setWindowTitle(caption);
    }
}

} // namespace

TKLanguage::TKLanguage(const QString& folder, QObject* parent)
    : QObject(parent), languageDir(folder) {
    setObjectName(QStringLiteral("KLanguage"));
}

void TKLanguage::SetFileName(const QString& value) {
    fileName = value.isEmpty() ? QString() : languageDir + QFileInfo(value).fileName();
}

void TKLanguage::TranslateForm(QWidget* form) const {
    TranslateSection(form, form->objectName());
}

void TKLanguage::TranslateSection(QWidget* form, const QString& section) const {
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    const TIniFile file(fileName);
    if (!file.Exists())
        return;
    const QStringList keys = file.ReadSection(section);

    const QString caption = file.ReadString(section, QStringLiteral("Caption"), QString());
    if (!caption.isEmpty())
        form->setWindowTitle(caption);
    const QString fontName = file.ReadString(section, QStringLiteral("FontName"), QString());
    const QString fontSize = file.ReadString(section, QStringLiteral("FontSize"), QString());
    const std::optional<double> points = FontPoints(fontSize);
    if (!fontName.isEmpty() || points) {
        // A family the system lacks is matched by fontconfig to its nearest installed one.
        QFont font = form->font();
        if (!fontName.isEmpty())
            font.setFamilies({fontName});
        if (points)
            font.setPointSizeF(*points);
        form->setFont(font);
    }

    for (const QString& key : keys) {
        QObject* component = FindComponent(form, key);
        if (!component)
            continue;
        ApplyComponentValue(component, file.ReadString(section, key, QString()));
    }
}

QString TKLanguage::ReadMessage(const QString& key, const QString& defaultValue) const {
    QString result;
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile()) {
        const TIniFile file(fileName);
        result = WithLineBreaks(file.ReadString(MessageSection, key, QString()))
                     .replace(QLatin1String("\\n"), QLatin1String("\n"));
    }
    return result.isEmpty() ? defaultValue : result;
}

namespace {

// Depth first, in the order the children were made. Another form that this one owns (a dialog
// of the main form) is not searched: its components belong to its own section. Menus are
// windows too, but parts of their form.
QObject* FindBelow(QObject* parent, const QString& name) {
    for (QObject* child : parent->children()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget->isWindow() && !qobject_cast<QMenu*>(widget))
            continue;
        if (QObject* found = FindBelow(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

QObject* FindComponent(QWidget* form, const QString& name) {
    return name.isEmpty() ? nullptr : FindBelow(form, name);
}

// The value rules: "#13#10" is a line break; before the first "|" stands the caption, after it
// the hint (without "&"); without "|" the hint is the caption without "&". An empty caption
// changes nothing. Each kind of component takes what it shows:
//   action                  caption and hint
//   labelled edit           its label's caption, the edit's hint
//   combo box               its items, one per line; the chosen item stays chosen
//   menu item (or submenu)  caption
//   picture                 hint := the caption, "&" kept
//   flat button             hint
//   any other control       its text (a tab page's tab, a group's title ...), and the hint
//                           when the value gives one after "|": a control's hint shows as a
//                           tool tip, which a mere repeat of its text would only clutter.
void ApplyComponentValue(QObject* component, const QString& rawValue) {
    const QString value = WithLineBreaks(rawValue);
    const qsizetype bar = value.indexOf(QLatin1Char('|'));
    const QString caption = bar < 0 ? value : value.left(bar);
    const QString hint = QString(bar < 0 ? value : value.mid(bar + 1)).remove(QLatin1Char('&'));
    if (caption.isEmpty())
        return;
    const bool explicitHint = bar >= 0;

    if (auto* action = qobject_cast<QAction*>(component)) {
        if (qobject_cast<QMenu*>(action->parent())) {
            action->setText(caption); // a menu item
        } else {
            action->setText(caption);
            action->setToolTip(hint);
            action->setStatusTip(hint);
        }
        return;
    }
    auto* widget = qobject_cast<QWidget*>(component);
    if (!widget)
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (QLabel* label = LabelOfEdit(edit)) {
            label->setText(caption);
            edit->setToolTip(hint);
            return;
        }
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // The items are replaced in place: the chosen item stays chosen (no change is
        // reported for it), and items the value does not reach (a list of themes after
        // its "[None]") stay as they are.
        const QStringList lines = caption.split(QLatin1Char('\n'));
        const QSignalBlocker quiet(combo);
        const int chosen = combo->currentIndex();
        for (int i = 0; i < lines.size(); ++i) {
            if (i < combo->count())
                combo->setItemText(i, lines[i]);
            else
                combo->addItem(lines[i]);
        }
        combo->setCurrentIndex(chosen);
        return;
    }
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        menu->setTitle(caption);
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(widget); label && !label->pixmap().isNull()) {
        label->setToolTip(caption); // a picture
        return;
    }
    if (auto* tool = qobject_cast<QToolButton*>(widget); tool && tool->autoRaise()) {
        tool->setToolTip(hint); // a flat button
        return;
    }
    SetControlText(widget, caption);
    if (explicitHint)
        widget->setToolTip(hint);
}
