// Feeds arbitrary bytes to the language reader as a language file: one form translated from its
// section ("OptionForm", with a component of every kind the value rules know, and a dialog it
// owns whose components belong to another section), and message texts read as the program
// reads them. Whatever the bytes:
// - every message text is there: the file's, or the default when the file gives none;
// - a combo box keeps its chosen item and never loses items;
// - the owned dialog's components keep their texts;
// - the form's font size, when the file sets one, is a positive size of at most 1000 points.
#include "FuzzHome.h"

#include "app/unitLanguage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// The language folder in the fuzz home, with a trailing "/".
QString languageDir;

template <typename T> T* Make(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The form, made anew for each input so that each starts from the same texts.
struct TFuzzForm {
    std::unique_ptr<QWidget> Form = std::make_unique<QWidget>();
    QComboBox* Combo = nullptr;
    QPushButton* DialogButton = nullptr;

    TFuzzForm() {
        QWidget* form = Form.get();
        form->setObjectName(QStringLiteral("OptionForm"));
        auto* action = new QAction(QStringLiteral("OK"), form);
        action->setObjectName(QStringLiteral("acOK"));
        auto* menu = Make<QMenu>(form, "mnIconSize");
        menu->addAction(QStringLiteral("16"))->setObjectName(QStringLiteral("mnIconSize_16"));
        auto* tabs = Make<QTabWidget>(form, "pcOption");
        tabs->addTab(Make<QWidget>(nullptr, "tsEffect"), QStringLiteral("Effect"));
        tabs->addTab(Make<QWidget>(nullptr, "tsIcons"), QStringLiteral("Icons"));
        auto* group = Make<QGroupBox>(tabs->widget(0), "gbLighting");
        auto* label = Make<QLabel>(group, "lblMonitorNo");
        auto* edit = Make<QLineEdit>(group, "edMonitorNo");
        label->setBuddy(edit);
        Combo = Make<QComboBox>(group, "cbLightingPosition");
        Combo->addItems(
            {QStringLiteral("Top"), QStringLiteral("Middle"), QStringLiteral("Bottom")});
        Combo->setCurrentIndex(1);
        auto* picture = Make<QLabel>(form, "Image2");
        QPixmap pixels(2, 2);
        pixels.fill(Qt::red);
        picture->setPixmap(pixels);
        Make<QToolButton>(form, "btnWebConnection99")->setAutoRaise(true);
        Make<QCheckBox>(tabs->widget(1), "cbAutoStart");
        Make<QPushButton>(form, "btnOK");
        Make<QPlainTextEdit>(form, "Memo1");
        Make<QLabel>(form, "lblRanderingSpeed");
        auto* dialog = Make<QDialog>(form, "InstallThemeForm");
        DialogButton = Make<QPushButton>(dialog, "btnOK2");
        DialogButton->setText(QStringLiteral("Keep"));
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHome();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's font caches stay reachable at exit, where the leak checker looks.
    new QApplication(argc, argv);
    languageDir = FuzzHome().filePath(QStringLiteral("Language")) + QLatin1Char('/');
    QDir().mkpath(languageDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(languageDir + QStringLiteral("Fuzz.dat"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            std::abort();
    }
    TKLanguage reader(languageDir);
    reader.SetFileName(QStringLiteral("../elsewhere/Fuzz.dat")); // the folder part is dropped
    if (reader.FileName() != languageDir + QStringLiteral("Fuzz.dat"))
        std::abort();

    TFuzzForm fuzzForm;
    const QFont before = fuzzForm.Form->font();
    reader.TranslateForm(fuzzForm.Form.get());
    if (fuzzForm.Combo->currentIndex() != 1 || fuzzForm.Combo->count() < 3)
        std::abort();
    if (fuzzForm.DialogButton->text() != QStringLiteral("Keep"))
        std::abort();
    const QFont after = fuzzForm.Form->font();
    if (after.pointSizeF() != before.pointSizeF() &&
        !(after.pointSizeF() > 0.0 && after.pointSizeF() <= 1000.0))
        std::abort();

    // Message keys as the program's are written, one in other letter case, and none.
    for (const char* key : {"msgName", "msgThemePackage", "msgProfileDamaged", "MSGNAME", ""}) {
        const QString english = QStringLiteral("English text");
        if (reader.ReadMessage(QString::fromLatin1(key), english).isEmpty())
            std::abort();
    }
    return 0;
}
