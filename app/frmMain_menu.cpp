// The main form's tray icon and its menu: profiles, languages, the options dialog, the about
// box, the web pages and the end.
#include "app/frmMain.h"

#include "app/KBarPopupMenu.h"
#include "app/KURLLabel.h"
#include "app/frmAbout.h"
#include "app/unitArt.h"
#include "app/unitLanguage.h"
#include "app/unitProfiles.h"
#include "app/unitThemePackage.h"
#include "platform/Dialogs.h"
#include "platform/unitX11Window.h"
#include "scene/frmOpenGL.h"
#include "settings/frmOption.h"
#include "settings/unitAppFolders.h"
#include "settings/unitConfigError.h"
#include "settings/unitConfigStore.h"
#include "settings/unitTheme.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

// Works on the click that MakeTrayIcon passes on: a single and a double click both arrive here as
// the left button. A right click opens no menu until the 3D desktop exists.
void TMainForm::JvTrayIcon1Click(Qt::MouseButton button, int x, int y) {
    if (button == Qt::LeftButton) {
        // With a dialog open, a left click brings it forward and leaves the desktop's visibility
        // alone.
        if (QWidget* dialog = OpenDialog()) {
            dialog->raise();
            dialog->activateWindow();
        } else {
            acShow3DDesktopExecute();
        }
    } else if (button == Qt::RightButton && OpenGLFormInstance) {
        // Drawing pauses while the menu is open. The language marks and profile items are brought
        // up to date before exec, which returns only once the menu has closed.
        OpenGLFormInstance->SetRendering(false);
        UpdateLanguageMenu();
        BarPopupMenu1Popup();
        BarPopupMenu1->exec(QPoint(x, y));
        // The menu waits in an event loop of its own, and the form may have closed there and
        // destroyed the room, so the pointer is tested again.
        if (OpenGLFormInstance)
            OpenGLFormInstance->SetRendering(true);
    }
    SetTaskbarButton(this, false);
}

QWidget* TMainForm::OpenDialog() const {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QString name = w->objectName();
        if (w->isVisible() &&
            (name == QLatin1String("OptionForm") || name == QLatin1String("AboutForm")))
            return w;
    }
    return nullptr;
}

void TMainForm::UpdateLanguageMenu() {
    const QString current = CurrentLanguage(context);
    const QList<QAction*> items = mnLanguage->actions();
    for (int i = 0; i < ActionList2.size(); ++i) {
        QAction* action = ActionList2[i];
        const QString name = action->data().toString();
        // The file is looked for at each opening of the menu, so a language file added or removed
        // while the program runs shows or hides its item.
        action->setVisible(QFile::exists(LanguageFilePath(context.Folders.LanguageDir, name)));
        QFont f = action->font();
        f.setBold(name == current);
        action->setFont(f);
        if (i < items.size() && items[i] != action)
            items[i]->setFont(f);
    }
}

void TMainForm::BarPopupMenu1Popup() {
    // Only the fixed part stays: the separator, create, update and delete.
    const QList<QAction*> items = mnIconPosition->actions();
    // The profile items stand before the four fixed entries. With two profiles there are six
    // entries, so indexes 0 and 1 go; with none, 0 + 4 < 4 fails at once. The list is a copy, so
    // removing actions does not shift the indexes.
    for (qsizetype i = 0; i + 4 < items.size(); ++i) {
        mnIconPosition->removeAction(items[i]);
        // Removing an action from a menu does not delete it; without this the old items would pile
        // up under their parent menu.
        items[i]->deleteLater();
    }
    // Their items belong to them: clearing deletes them.
    mnUpdateProfile->clear();
    mnDeleteProfile->clear();
    // With the old profile items gone, the first action is the separator. Each profile is inserted
    // just before it, so A and then B give A, B, separator.
    QAction* fixed = mnIconPosition->actions().value(0);
    for (const QString& name : ProfileNames(context.Folders.ProfileDir)) {
        // An "&" in a name is shown as it is, not taken as an accelerator.
        const QString caption = QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Adds one item for the profile to the given menu: before the given action, or at the end
        // when that is null. A profile "R&D" gets the caption "R&&D", while the data and the
        // handler keep "R&D".
        const auto add = [&](QMenu* menu, void (TMainForm::*handler)(const QString&),
                             QAction* before) {
            auto* item = new QAction(caption, menu);
            item->setData(name);
            connect(item, &QAction::triggered, this, [this, handler, name] {
                // The handler may open a box, so it waits until the menu is done. The name is held
                // by value because the item may be deleted by the next rebuild.
                QTimer::singleShot(0, this, [this, handler, name] { (this->*handler)(name); });
            });
            if (before)
                menu->insertAction(before, item);
            else
                menu->addAction(item);
        };
        add(mnIconPosition, &TMainForm::ResetPosition, fixed);
        add(mnUpdateProfile, &TMainForm::acUpdateProfileExecute, nullptr);
        add(mnDeleteProfile, &TMainForm::acDeleteProfileExecute, nullptr);
    }
    mnUpdateProfile->setEnabled(!mnUpdateProfile->isEmpty());
    mnDeleteProfile->setEnabled(!mnDeleteProfile->isEmpty());
}

void TMainForm::ResetPosition(const QString& name) {
    // The command runs from the event loop after the click, and the room may have gone by then.
    if (!OpenGLFormInstance)
        return;
    const QString& profileDir = context.Folders.ProfileDir;
    // A profile that cannot be read whole leaves the room as it is; its file is not touched.
    const QString problem = ProfileReadProblem(context, profileDir, name);
    if (!problem.isEmpty()) {
        ShowMessage(problem);
        return;
    }
    // The name is appended directly, so ProfileDir has to end with a separator.
    OpenGLFormInstance->LoadLayout(profileDir + name);
}

void TMainForm::acCreateProfileExecute() {
    // The command's caption serves as the box title, without its accelerator mark; the action's
    // own text is unchanged.
    const std::optional<QString> typed = AskText(acCreateProfile->text().remove(QLatin1Char('&')),
                                                 MessageText(context, QStringLiteral("msgName")));
    // Cancel gives no value and OK on an empty field gives an empty string; both end the command
    // without a message.
    if (!typed || typed->isEmpty())
        return;
    const QString name = *typed;
    if (const QString problem = ProfileNameProblem(context, name); !problem.isEmpty()) {
        ShowMessage(problem);
        return;
    }
    // An existing profile is never replaced from here: overwriting goes through the update
    // command, which asks first.
    if (ProfileExists(context.Folders.ProfileDir, name)) {
        ShowMessage(MessageText(context, QStringLiteral("msgFileExist")));
        return;
    }
    SaveProfile(name);
}

void TMainForm::acUpdateProfileExecute(const QString& name) {
    if (!AskYesNo(MessageText(context, QStringLiteral("msgUpdateProfileSure"))))
        return;
    SaveProfile(name);
}

void TMainForm::SaveProfile(const QString& name) {
    const QString& profileDir = context.Folders.ProfileDir;
    if (!MakeUserFolder(profileDir)) {
        ShowMessage(MessageText(context, QStringLiteral("msgProfileFolder"))
                        .arg(QDir::toNativeSeparators(profileDir)));
        return;
    }
    if (OpenGLFormInstance)
        OpenGLFormInstance->SaveLayout(profileDir + name);
}

// Only the file is removed here; the profile's menu items go when the tray menu next opens and is
// rebuilt.
void TMainForm::acDeleteProfileExecute(const QString& name) {
    if (!AskYesNo(MessageText(context, QStringLiteral("msgDeleteProfileSure"))))
        return;
    QFile::remove(ProfileFile(context.Folders.ProfileDir, name));
}

void TMainForm::acLanguageExecute(QAction* action) {
    // The choice comes first, because ApplyLanguage is given no language name and finds the
    // current one through the context.
    SelectLanguage(context, action->data().toString());
    ApplyLanguage(context, this);
    ReadMessageTexts();
    // The other forms that exist, in this order: the 3D desktop, the options dialog, the
    // about box.
    if (OpenGLFormInstance)
        ApplyLanguage(context, OpenGLFormInstance.get());
    for (const char* name : {"OptionForm", "AboutForm"})
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name)) {
                ApplyLanguage(context, w);
                break;
            }
    // Each call restarts the one-second timer, so several quick changes end in one write.
    ScheduleSettingsSave();
}

void TMainForm::ReadMessageTexts() {
    TranslateMessages(context, {{spAction, QStringLiteral("msgAction")},
                                {spConfigurations, QStringLiteral("msgConfigurations")},
                                {spInformations, QStringLiteral("msgInformations")},
                                {spClose, QStringLiteral("msgClose")}});
}

void TMainForm::acShow3DDesktopExecute() {
    if (!OpenGLFormInstance)
        return;
    OpenGLFormInstance->ToggleDesktop();
    // A menu click has already flipped the check mark, while a left click on the tray icon has
    // not. Setting it from the real visibility makes it right for both.
    acShow3DDesktop->setChecked(OpenGLFormInstance->isVisible());
}

void TMainForm::acOptionExecute() {
    if (OptionForm) {
        OptionForm->raise();
        OptionForm->activateWindow();
        return;
    }
    if (!OpenGLFormInstance || closed)
        return;
    // Closing the program destroys the room while exec below is still waiting, so the preview hook
    // holds a pointer that turns null with it.
    QPointer<TOpenGLForm> room = OpenGLFormInstance.get();
    auto dialog = std::make_unique<TOptionForm>(room->Config, *Store);
    dialog->Translate = [this](QWidget& form) {
        ApplyLanguage(context, &form);
        if (auto* options = qobject_cast<TOptionForm*>(&form))
            options->msgDefaultSure = MessageText(context, QStringLiteral("msgDefaultSure"));
    };
    dialog->OpenWebPage = [this](const QString& url) {
        OpenWebPage(url);
    };
    dialog->SetThemeSite(ThemePage());
    // The room shows every change at once, also after it fell asleep.
    dialog->OnPreview = [room] {
        if (room)
            room->SetRendering(true);
    };
    OptionForm = dialog.get();
    const int result = dialog->exec();
    OptionForm.clear();
    dialog.reset();
    // If the form closed during the dialog, closeEvent has already saved the store.
    if (result == QDialog::Accepted && !closed)
        Store->Save();
}

void TMainForm::acAboutExecute() {
    if (AboutForm) {
        AboutForm->raise();
        AboutForm->activateWindow();
        return;
    }
    if (closed)
        return;
    // The box does not block the program's other windows: a modal window would keep the tray
    // icon's clicks from arriving, and those bring it forward. It stays on top, goes when
    // closed, and goes with this form at the latest.
    auto* dialog = new TAboutForm(context, acDonate, this);
    // Deleting the box on close also clears the AboutForm pointer, so the next command makes a new
    // one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->KURLLabel2->OpenURL = [this](const QString& url) {
        OpenWebPage(url);
    };
    AboutForm = dialog;
    dialog->show();
}

QString TMainForm::HelpPage() {
    return QStringLiteral("https://") + SiteHost + QStringLiteral("/entry/Help-Summary-en");
}
QString TMainForm::ThemePage() {
    return QStringLiteral("https://") + SiteHost + QStringLiteral("/entry/Theme");
}
QString TMainForm::DiscussionPage() {
    return QStringLiteral("https://groups.google.com/group/zadudurudariro");
}
QString TMainForm::DonatePage() {
    return QStringLiteral("https://") + SiteHost + QStringLiteral("/entry/Donate");
}

void TMainForm::acHelpExecute() {
    OpenWebPage(HelpPage());
}
void TMainForm::acGoogleGroupsExecute() {
    OpenWebPage(DiscussionPage());
}
void TMainForm::acDonateExecute() {
    OpenWebPage(DonatePage());
}

void TMainForm::acExitExecute() {
    // closeEvent does the rest: it cancels open dialogs, destroys the room so that its layout is
    // saved, writes the settings and sets the exit status.
    close();
}
