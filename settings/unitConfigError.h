#pragma once

#include <QString>

#include <stdexcept>

// An error raised while a setting is applied (for example a theme picture that cannot be
// read). It stops the operation that applies it; LoadConfig stops at the setting that raised
// it, and the options dialog shows it to the user.
class TConfigError : public std::runtime_error {
public:
    explicit TConfigError(const QString& message)
        : std::runtime_error(message.toStdString()), text(message) {}

    const QString& Message() const { return text; }

private:
    QString text;
};
