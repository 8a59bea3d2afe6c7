#include "app/KURLLabel.h"

#include <QDesktopServices>
#include <QUrl>

TKURLLabel::TKURLLabel(QWidget* parent) : TKURLLabel(QString(), parent) {}

TKURLLabel::TKURLLabel(const QString& text, QWidget* parent) : TKSpeedLabel(text, parent) {
    OpenURL = [](const QString& address) {
        QDesktopServices::openUrl(QUrl(address));
    };
}

void TKURLLabel::SetURL(const QString& value) {
    url = value;
    if (url.isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
}

void TKURLLabel::Click() {
    // The click may have ended the label's window: keep the address and the opener first.
    const QString address = url;
    const auto open = OpenURL;
    TKSpeedLabel::Click();
    if (!address.isEmpty() && open)
        open(address);
}
