/*
 * Builds message boxes that show their text as plain text: one handed out for the caller to show,
 * one run here until it is answered.
 */
#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QPushButton>

QMessageBox* NewPlainMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                QWidget* parent) {
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

bool AskPlainQuestion(QWidget* parent, const QString& title, const QString& question,
                      const QString& yesText, const QString& noText) {
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setTextFormat(Qt::PlainText);
    // Both pointers are set because the constructor was given these two standard buttons, which Qt
    // makes as push buttons, so the cast below holds.
    QAbstractButton* yes = box.button(QMessageBox::Yes);
    QAbstractButton* no = box.button(QMessageBox::No);
    if (!yesText.isEmpty())
        yes->setText(yesText);
    if (!noText.isEmpty())
        no->setText(noText);
    box.setDefaultButton(static_cast<QPushButton*>(no));
    // Closing the window counts as the escape button too, so it answers no.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}
