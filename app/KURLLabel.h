#pragma once

#include "app/KSpeedLabel.h"

#include <functional>

// A link: a colour-changing label that opens its address when clicked. OnClick fires first,
// then the address opens (when there is one); whether it opened is not examined.
class TKURLLabel : public TKSpeedLabel {
    Q_OBJECT

public:
    explicit TKURLLabel(QWidget* parent = nullptr);
    TKURLLabel(const QString& text, QWidget* parent);

    QString URL() const { return url; }
    // A non-empty address gives the label the hand cursor, an empty one the default cursor.
    void SetURL(const QString& value);

    // Opens an address in the user's browser (the desktop's handler for it); the owner or a
    // test may put another opener in.
    std::function<void(const QString& url)> OpenURL;

protected:
    void Click() override;

private:
    QString url;
};
