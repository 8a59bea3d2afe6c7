#pragma once

#include "platform/OpenWith.h"

#include <QDialog>
#include <QString>

#include <vector>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QListWidget;

// The chooser of "Other Application...": every installed application with its icon and name,
// a search field that narrows the list as one types (by name, or by the desktop file id), and
// a box that makes the choice the default for the item's type. OK (or a double-click, or Enter
// with one application left in the list) accepts; Escape cancels. UI thread.
class TOpenWithForm : public QDialog {
    Q_OBJECT

public:
    // `itemName` is the item to be opened, `contentType` its type (for the box's text and the
    // default); `apps` the applications to choose from, in the order shown.
    TOpenWithForm(QWidget* parent, const QString& itemName, const QString& contentType,
                  std::vector<TAppChoice> apps);

    // The application chosen (its desktop file id); empty while none is.
    QString ChosenId() const;
    // Whether the choice is to become the type's default.
    bool MakeDefault() const;

    // The search field, the list and the box, for tests that drive the dialog as a user does.
    QLineEdit* Search() const { return search; }
    QListWidget* List() const { return list; }
    QCheckBox* DefaultBox() const { return defaultBox; }
    // The ids of the applications the list shows now, in order.
    QStringList ShownIds() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Filter(const QString& text);
    void UpdateOk();

    QLineEdit* search = nullptr;
    QListWidget* list = nullptr;
    QCheckBox* defaultBox = nullptr;
    QDialogButtonBox* buttons = nullptr;
};
