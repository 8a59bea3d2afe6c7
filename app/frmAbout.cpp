#include "app/frmAbout.h"

#include "app/KURLLabel.h"
#include "app/frmMain.h"
#include "app/unitAppContext.h"
#include "app/unitArt.h"
#include "app/unitLanguage.h"
#include "app/unitVersion.h"

#include <QAction>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

namespace {

// A font by the name the form was designed with. Families this system lacks ("굴림", "Comic Sans
// MS", "MS Sans Serif") are matched by fontconfig to the nearest installed one, helped by the
// style hint; sizes are pixels, so the box does not grow with the desktop's font size.
QFont DesignFont(const QStringList& families, int pixels, QFont::StyleHint hint, bool bold = false,
                 bool italic = false) {
    QFont font(families.first());
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// A label whose one line of text shrinks (to 8 pixels at the least, then an ellipsis) when a
// language's words are wider than the place the label has.
class TFittingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QFont fitted = font();
        const QRect area = contentsRect();
        if (fitted.pixelSize() <= 0 ||
            QFontMetrics(fitted).horizontalAdvance(text()) <= area.width()) {
            QLabel::paintEvent(event);
            return;
        }
        for (int pixels = fitted.pixelSize() - 1; pixels >= 8; --pixels) {
            fitted.setPixelSize(pixels);
            if (QFontMetrics(fitted).horizontalAdvance(text()) <= area.width())
                break;
        }
        QPainter p(this);
        p.setFont(fitted);
        p.setPen(palette().color(foregroundRole()));
        p.drawText(area, int(alignment()),
                   QFontMetrics(fitted).elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// A one-line label keeps its place but is made at least as high as its font's lines: the font
// fontconfig finds for a design font may be taller than the design's (a CJK face under a Korean
// locale), and an underline must not be cut off.
void FitHeightToFont(QLabel* label) {
    label->resize(label->width(), qMax(label->height(), label->fontMetrics().height()));
}

QString ReadNote(const QString& resource) {
    QFile file(resource);
    // The notes are built into the program.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// A menu caption as a plain word: no accelerator mark, no "(&D)" after a word of another script.
QString PlainCaption(QString caption) {
    static const QRegularExpression trailingAccelerator(QStringLiteral("\\s*\\(&.\\)$"));
    caption.remove(trailingAccelerator);
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption;
}

} // namespace

TAboutForm::TAboutForm(const TAppContext& context, QAction* donateCommand, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      donate(donateCommand) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(529, 267);
    // The Korean system font of the design: Hangul in the note needs a font that has it.
    setFont(DesignFont({QStringLiteral("굴림"), QStringLiteral("Gulim")}, 12, QFont::SansSerif));
    const QStringList sansSerif = {QStringLiteral("MS Sans Serif")};

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(4, 4, 522, 226);
    // A lowered outer and a raised inner edge: an etched frame.
    Panel2->setFrameStyle(QFrame::Box | QFrame::Sunken);

    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(12, 12, 100, 200);
    Image1->setPixmap(AboutPortrait(devicePixelRatioF()));

    Label1 = new QLabel(QStringLiteral("Lumiroom"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(120, 10, 288, 40);
    Label1->setFont(DesignFont({QStringLiteral("Comic Sans MS")}, 29, QFont::Cursive, true, true));
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);

    Label2 = new QLabel(QStringLiteral("v") + QString::fromLatin1(LumiroomVersion), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(DesignFont(sansSerif, 13, QFont::SansSerif, true));
    Label2->move(410, 33);
    Label2->adjustSize();

    Label3 = new TFittingLabel(QStringLiteral("Free utilities for your desktop"), Panel2);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(214, 181, 205, 16);
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setFont(DesignFont(sansSerif, 13, QFont::SansSerif));
    FitHeightToFont(Label3);

    KURLLabel2 = new TKURLLabel(SiteHost, Panel2);
    KURLLabel2->setObjectName(QStringLiteral("KURLLabel2"));
    KURLLabel2->setGeometry(248, 197, 137, 13);
    KURLLabel2->setAlignment(Qt::AlignCenter);
    QFont link = DesignFont(sansSerif, 11, QFont::SansSerif, true);
    link.setUnderline(true);
    KURLLabel2->setFont(link);
    FitHeightToFont(KURLLabel2);
    KURLLabel2->SetNormalColor(QColor(0, 0, 128)); // navy
    KURLLabel2->SetMouseDownColor(Qt::red);
    KURLLabel2->SetMouseEnterColor(Qt::blue);
    KURLLabel2->SetURL(QStringLiteral("https://") + SiteHost);

    Memo1 = new QPlainTextEdit(Panel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(120, 52, 393, 126);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    Image2 = new TKLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(4, 232, 62, 31);
    Image2->setCursor(Qt::PointingHandCursor);
    Image2->setToolTip(QStringLiteral("Support Korvane Utility donating with PayPal"));
    DrawDonateButton();
    connect(Image2, &TKLabel::OnClick, this, &TAboutForm::Image2Click);
    if (donate)
        connect(donate, &QAction::changed, this, &TAboutForm::DrawDonateButton);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(454, 237, 72, 26);
    btnOK->setFocusPolicy(Qt::NoFocus);
    btnOK->setDefault(true); // Enter closes the box as OK does
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    // In the middle of the screen the pointer is on (where the tray menu was).
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());

    FormCreate(context);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::FormCreate(const TAppContext& context) {
    ApplyLanguage(context, this);
    // Chosen once: a later change of language translates the box but keeps its note.
    Memo1->setPlainText(NoteFor(CurrentLanguage(context)));
}

QString TAboutForm::NoteFor(const QString& language) {
    return ReadNote(language == QLatin1String("Korea") ? QStringLiteral(":/about/note-ko.txt")
                                                       : QStringLiteral(":/about/note-en.txt"));
}

void TAboutForm::DrawDonateButton() {
    const QString word = donate ? PlainCaption(donate->text()) : QString();
    Image2->setPixmap(
        DonateButtonPicture(word.isEmpty() ? QStringLiteral("Donate") : word, devicePixelRatioF()));
}

void TAboutForm::Image2Click() {
    if (donate)
        donate->trigger();
}
