/*
 * Gives each test an emptied program folder and desktop folder, then runs a real form over them.
 * Files the form should find at startup go in through Touch before Start, which builds the form
 * and waits for its activation. The item, menu and selection helpers dereference the form, so they
 * need Start first.
 */
#pragma once

// The 3D desktop over a desktop folder and a program folder made by the test.
#include "scene/frmOpenGL.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"
#include "support/RoomOnDisk.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lumiroom::test {

class DesktopItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString root = lumiroom::test::CurrentHome()->Root();
        // Ends in a slash, unlike desktop: ItemsXml appends its file name directly, while Touch
        // and ItemNamed add "/".
        appDir = root + "/items-app/";
        desktop = root + "/items-desktop";
        QDir(appDir).removeRecursively();
        QDir(desktop).removeRecursively();
        QDir().mkpath(appDir);
        QDir().mkpath(desktop);
    }
    void TearDown() override { form.reset(); }

    void Touch(const QString& name) {
        QFile f(desktop + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    void Start() {
        form = std::make_unique<TOpenGLForm>(appDir, nullptr, nullptr, QFile::encodeName(desktop));
        // Errors found while the form was made are shown at activation.
        builtInShowError = form->Room().ShowError;
        // Set before show(), so messages shown at activation land in errors.
        form->Room().ShowError = [this](const QString& message) {
            errors << message;
        };
        form->resize(640, 400);
        form->show();
        // A failed ASSERT leaves only Start; the calling test continues unless it checks for fatal
        // failures.
        ASSERT_TRUE(lumiroom::test::WaitFor([&] { return form->Activated(); }));
    }
    // Compares whole paths exactly, so "a.txt" matches only desktop + "/a.txt"; null when no item
    // matches.
    TIconItem* ItemNamed(const QString& name) const {
        for (int i = 0; i < form->IconItems->Count(); ++i)
            if (form->IconItems->GetItem(i)->Path == desktop + "/" + name)
                return form->IconItems->GetItem(i);
        return nullptr;
    }
    // The room's menu, as it is about to open over an item (null: over empty space).
    void MenuOver(TIconItem* item) {
        form->Room().Pointer->EnteredBody = item ? item->Body.get() : nullptr;
        form->PopupMenuPopup();
    }
    QAction* Entry(const char* name) const {
        auto* entry = form->PopupMenu->findChild<QAction*>(name);
        // EXPECT, as ASSERT cannot be used in a function returning a value; callers may still get
        // null.
        EXPECT_NE(entry, nullptr) << name;
        return entry;
    }
    void Select(const std::vector<TIconItem*>& items) {
        // The new selection replaces the old; an empty list just clears it.
        form->Room().Pointer->ClearSelection();
        for (TIconItem* item : items)
            form->Room().Pointer->AddToSelection(item);
    }
    QByteArray ItemsXml() const {
        QFile f(appDir + "Items.xml");
        // An unopenable file and an empty one both give an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString appDir;
    QString desktop;
    QStringList errors;
    std::function<void(const QString&)> builtInShowError; // the form's own box
    std::unique_ptr<TOpenGLForm> form;
};

} // namespace lumiroom::test
