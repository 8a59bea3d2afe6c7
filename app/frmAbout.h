#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QAction;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TKLabel;
class TKURLLabel;
struct TAppContext;

// The about box: the product's name and version, a picture of the room, the maker's note, a
// link to the web site and a donation button. A fixed 529 x 267 dialog that stays on top; the
// main form shows it (one at a time) and owns it while it is open.
class TAboutForm : public QDialog {
    Q_OBJECT

public:
    // The box is translated, and its note chosen, from the context's reader and "Language"
    // setting at creation; the context is not kept. `donate` is the command the donation button
    // runs (the main form's acDonate); its caption is the word on the button, redrawn when a
    // language changes it. Without it the button reads "Donate" and does nothing.
    explicit TAboutForm(const TAppContext& context, QAction* donate = nullptr,
                        QWidget* parent = nullptr);
    ~TAboutForm() override;

    // Components, named as their objectName (the language files' keys).
    QFrame* Panel2 = nullptr;
    QLabel* Image1 = nullptr; // the picture of the room
    QLabel* Label1 = nullptr; // the product's name
    QLabel* Label2 = nullptr; // "v" and the version
    QLabel* Label3 = nullptr; // the maker's line
    TKURLLabel* KURLLabel2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr; // the maker's note
    TKLabel* Image2 = nullptr;       // the donation button
    QPushButton* btnOK = nullptr;

    // Runs the donation command.
    void Image2Click();

    // The maker's note: Korean for the language "Korea" (exactly that name), English for any
    // other name.
    static QString NoteFor(const QString& language);

private:
    void FormCreate(const TAppContext& context);
    void DrawDonateButton();

    QPointer<QAction> donate;
};
