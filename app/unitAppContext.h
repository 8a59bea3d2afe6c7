#pragma once

#include "settings/unitAppFolders.h"

#include <QString>

#include <functional>

class TConfigStore;
class TKLanguage;

// The services the units of app/ work with, handed to them by whoever owns them: the main form
// makes one and owns it (and what it points to) for its whole life; a test makes its own with
// a reader, a store and spies of its choosing. Units never keep it beyond the call or the form
// they were given it for. UI thread only.
struct TAppContext {
    // Where the program's files are (each folder with a trailing "/").
    TAppFolders Folders;
    // The settings store ("Lumiroom.xml"). Null: nothing is read (no language stored) and
    // nothing is written.
    TConfigStore* Store = nullptr;
    // The reader of the language files, with the message texts last read. Null: forms keep
    // their texts and messages are the English ones.
    TKLanguage* Language = nullptr;
    // Tells the user something and waits until it has been read (the main form's message box).
    // Empty: the message is dropped.
    std::function<void(const QString& message)> ShowMessage;

    // What a theme package that installed whole asks of the program once its theme is selected
    // in the store; an empty hook is skipped.
    // Writes the settings shortly (the main form's settings timer).
    std::function<void()> SaveSettingsSoon;
    // Shows the theme in the room at once, and wakes the room to draw it; tells the user
    // itself when the theme cannot be shown. Only for an install asked to apply at once.
    std::function<void(const QString& theme)> ShowThemeInRoom;
    // Has an open options dialog read its theme list and settings again. Only for an install
    // asked to apply at once.
    std::function<void()> RefreshOptions;
};

// context.ShowMessage(message) when there is one.
inline void TellUser(const TAppContext& context, const QString& message) {
    if (context.ShowMessage)
        context.ShowMessage(message);
}
