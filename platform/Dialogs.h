#pragma once

// Message boxes for texts that hold names of files or other outside text. Every text is shown as
// it is, never read as markup: a file named "<b>x</b>" shows those characters. UI thread.
#include <QMessageBox>
#include <QString>

class QWidget;

// A box, not yet shown, that deletes itself when closed.
QMessageBox* NewPlainMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                QWidget* parent);

// Asks a question that guards something that cannot be taken back. Enter and Escape both answer
// no: only a click on (or Space over) the yes button says yes. Empty captions give the standard
// "Yes" and "No". Waits for the answer.
bool AskPlainQuestion(QWidget* parent, const QString& title, const QString& question,
                      const QString& yesText = QString(), const QString& noText = QString());
