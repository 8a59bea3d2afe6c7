/*
 * Fills a list with the given applications and lets the user narrow it, pick one and accept. The
 * current row of the list is the only record of the choice: typing, arrow keys and clicks all move
 * it, and ChosenId reads it back. Filter hides rows rather than removing them, so code that walks
 * the list has to skip hidden ones. UpdateOk ties the OK button to ChosenId, and accepting only
 * closes the dialog; the caller then asks for the id and the default flag.
 */
#include "scene/frmOpenWith.h"

#include "platform/UiText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int IdRole = Qt::UserRole;
} // namespace

TOpenWithForm::TOpenWithForm(QWidget* parent, const QString& itemName, const QString& contentType,
                             std::vector<TAppChoice> apps)
    : QDialog(parent) {
    setObjectName(QStringLiteral("OpenWithForm"));
    setWindowTitle(UiText("msgOpenWithTitle", "Open With"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(
        UiText("msgOpenWithPrompt", "Choose the application to open \"%1\" with:").arg(itemName),
        this);
    // A label guesses the format by default, so an item name that looks like markup would be
    // rendered instead of shown literally.
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);

    search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("OpenWithSearch"));
    search->setPlaceholderText(UiText("msgOpenWithSearch", "Search"));
    search->setClearButtonEnabled(true);
    layout->addWidget(search);

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("OpenWithList"));
    list->setIconSize(QSize(24, 24));
    list->setUniformItemSizes(true);
    for (TAppChoice& app : apps) {
        // Giving the list as parent appends the row and hands over its ownership. No signal is
        // connected yet, so UpdateOk can't run before the buttons exist.
        auto* row = new QListWidgetItem(app.Icon, app.Name, list);
        row->setData(IdRole, app.Id);
        row->setToolTip(app.Id);
    }
    layout->addWidget(list, 1);

    defaultBox =
        new QCheckBox(UiText("msgOpenWithDefault", "Always use it for items of the type \"%1\"")
                          .arg(ContentTypeDescription(contentType)),
                      this);
    defaultBox->setObjectName(QStringLiteral("OpenWithDefault"));
    // Without a content type there is nothing to set a default for, and MakeDefault then stays
    // false.
    defaultBox->setEnabled(!contentType.isEmpty());
    layout->addWidget(defaultBox);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(UiText("msgOpenWithOpen", "Open"));
    buttons->button(QDialogButtonBox::Cancel)->setText(UiText("msgOpenWithCancel", "Cancel"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(search, &QLineEdit::textChanged, this, &TOpenWithForm::Filter);
    connect(list, &QListWidget::currentItemChanged, this, &TOpenWithForm::UpdateOk);
    connect(list, &QListWidget::itemActivated, this, [this](QListWidgetItem* row) {
        if (row && !row->isHidden()) {
            list->setCurrentItem(row);
            accept();
        }
    });
    resize(420, 480);
    search->setFocus();
    UpdateOk();
}

QString TOpenWithForm::ChosenId() const {
    const QListWidgetItem* row = list->currentItem();
    // A row can be current yet filtered out or unselected, and neither counts as a choice.
    return row && !row->isHidden() && row->isSelected() ? row->data(IdRole).toString() : QString();
}

bool TOpenWithForm::MakeDefault() const {
    return defaultBox->isEnabled() && defaultBox->isChecked();
}

QStringList TOpenWithForm::ShownIds() const {
    QStringList ids;
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->isHidden())
            ids << list->item(i)->data(IdRole).toString();
    return ids;
}

void TOpenWithForm::Filter(const QString& text) {
    const QString wanted = text.trimmed();
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* row = list->item(i);
        const bool shown = wanted.isEmpty() || row->text().contains(wanted, Qt::CaseInsensitive) ||
                           row->data(IdRole).toString().contains(wanted, Qt::CaseInsensitive);
        row->setHidden(!shown);
        if (shown && !first)
            first = row;
    }
    // The choice follows the search: the first application still shown.
    QListWidgetItem* current = list->currentItem();
    // A current row that still matches is kept. With no match, first is null, so the current row
    // and the selection are both cleared.
    if (!current || current->isHidden()) {
        list->setCurrentItem(first);
        if (!first)
            list->clearSelection();
    }
    // Needed even when the current row stayed the same, as currentItemChanged is not emitted then.
    UpdateOk();
}

void TOpenWithForm::UpdateOk() {
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!ChosenId().isEmpty());
}

void TOpenWithForm::keyPressEvent(QKeyEvent* event) {
    // Up and Down in the search field walk the list, so that typing and choosing need no mouse.
    if (search->hasFocus() && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        const int step = event->key() == Qt::Key_Down ? 1 : -1;
        int row = list->currentRow();
        // Hidden rows are stepped over without wrapping: from row 2 with 3 and 4 hidden, Down
        // lands on 5. With no current row (-1), Down starts at 0 and Up does nothing.
        for (int i = row + step; i >= 0 && i < list->count(); i += step)
            if (!list->item(i)->isHidden()) {
                list->setCurrentRow(i);
                break;
            }
        return;
    }
    QDialog::keyPressEvent(event);
}
