// Profiles of the arrangement: the names a profile may have, the folder's listing, and the
// tray menu's "Icon Position" commands on the real main form over a desktop folder in a
// temporary home.
#include "app/frmMain.h"
#include "app/unitAppContext.h"
#include "app/unitProfiles.h"
#include "scene/frmOpenGL.h"
#include "scene/unitIconItem.h"
#include "scene/unitLayout.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using lumiroom::test::WaitFor;

// The ASSERT returns from this helper only, so after a failed open the calling test still goes on.
// The parent folder is made first, which lets a test write into a folder that does not exist yet.
void Write(const QString& path, const QByteArray& bytes = "<Items/>") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A file that cannot be opened reads as empty bytes, just like an empty file, so comparing two
// reads proves something only where the file is known to exist.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ProfileNames, RefusedNamesSayWhyAndGoodOnesPass) {
    // The length limit counts UTF-8 bytes with the suffix, not characters: 251 x's plus 4 make 255
    // and pass, while the 126 two-byte letters are refused although they are only half as many
    // characters.
    const struct {
        QString name;
        bool refused;
    } cases[] = {
        {"Work", false},
        {"desk & chair", false},
        {"a.xml", false},
        {"Über Ordnung", false},
        {".hidden", false},
        {".", true},
        {"..", true},
        {"   ", true},
        {"a/b", true},
        {"tab\there", true},
        {QString("line\nbreak"), true},
        {QString(251, 'x'), false}, // with ".xml" just 255 bytes
        {QString(252, 'x'), true},
        {QString(126, QChar(0x00e4)), true}, // 252 bytes in UTF-8, 256 with ".xml"
    };
    const TAppContext english; // no reader: the messages' English texts
    for (const auto& c : cases)
        EXPECT_EQ(!ProfileNameProblem(english, c.name).isEmpty(), c.refused)
            << c.name.left(20).toStdString();
    // Kept out of the table because three blanks are refused there, yet no text at all must give
    // no message.
    EXPECT_TRUE(ProfileNameProblem(english, "").isEmpty())
        << "an empty name is a cancel, not an error";
}

TEST(ProfileNames, TheFolderListsPlainXmlFilesSortedWithoutCase) {
    const QString dir = lumiroom::test::CurrentHome()->Root() + "/listing/";
    // An earlier run's folder would spoil the check for a missing one just below.
    QDir(dir).removeRecursively();
    EXPECT_EQ(ProfileNames(dir), QStringList()) << "no folder: no profiles";
    // The suffix is matched with its case, so SHOUT.XML is left out, and only the last ".xml" is
    // cut, so a.xml.xml is listed as "a.xml".
    for (const char* file : {"beta.xml", "Alpha.xml", "alpha2.xml", "Gamma.xml", ".quiet.xml",
                             "notes.txt", "SHOUT.XML", "a.xml.xml"})
        Write(dir + file);
    QDir().mkpath(dir + "folder.xml");
    // A sort by character code would put "Alpha" and "Gamma" before "a.xml"; without case, "a.xml"
    // leads "Alpha" because the dot sorts before the letter l.
    EXPECT_EQ(ProfileNames(dir),
              (QStringList{".quiet", "a.xml", "Alpha", "alpha2", "beta", "Gamma"}));
    // The existence check is looser than the listing: it ignores case and counts folders, so a new
    // name cannot collide with either.
    EXPECT_TRUE(ProfileExists(dir, "ALPHA"));
    EXPECT_TRUE(ProfileExists(dir, "Folder")) << "a folder of that name is in the way too";
    EXPECT_FALSE(ProfileExists(dir, "delta"));
}

// The resident main form over a desktop of three files and the Trash, with its answers to the
// profile commands' boxes.
class ProfileTest : public ::testing::Test {
protected:
    // The desktop files are written before the form is made, and the three box handlers are set
    // before it is shown, so no real box can open and wait for an answer.
    void SetUp() override {
        home = lumiroom::test::CurrentHome();
        appDir = home->Root() + "/profile-app/";
        QDir(appDir).removeRecursively();
        QDir().mkpath(appDir);
        QDir(home->Desktop()).removeRecursively();
        QDir().mkpath(home->Desktop());
        for (const char* name : {"one.txt", "two.txt", "three.txt"})
            Write(home->Desktop() + "/" + name, "x");
        form = std::make_unique<TMainForm>(QStringList{}, appDir);
        // The handlers read the fixture's fields when they are called, so a test changes an answer
        // by setting typed or yes before the next command.
        form->AskText = [this](const QString& title, const QString& prompt) {
            asked << title << prompt;
            return typed;
        };
        form->AskYesNo = [this](const QString& question) {
            asked << question;
            return yes;
        };
        form->ShowMessage = [this](const QString& message) {
            messages << message;
        };
        form->show();
        ASSERT_TRUE(WaitFor([&] { return form->Activated(); }));
        // The timer's step is run by hand. The wait after it also guards Item, which uses
        // OpenGLForm without a check; the count of 4 is the three files and the Trash.
        form->Timer1Timer();
        ASSERT_TRUE(WaitFor([&] { return OpenGLForm && OpenGLForm->IconItems->Count() == 4; }));
    }
    // Members are destroyed in reverse order, so asked, messages and the answers would go before
    // the form whose handlers refer to them. Ending the form here keeps them alive for as long as
    // it can call back.
    void TearDown() override { form.reset(); }

    QString Profiles() const { return appDir + "Profile/"; }
    // The slash in the match keeps "one.txt" from also finding a name that merely ends in it, such
    // as "someone.txt".
    TIconItem* Item(const QString& name) const {
        for (int i = 0; i < OpenGLForm->IconItems->Count(); ++i)
            if (OpenGLForm->IconItems->GetItem(i)->Path.endsWith("/" + name))
                return OpenGLForm->IconItems->GetItem(i);
        return nullptr;
    }
    // The captions of a menu's items before its fixed part (all of them for the submenus).
    static QStringList Listed(QMenu* menu, int fixed = 0) {
        QStringList captions;
        const QList<QAction*> items = menu->actions();
        // With 7 actions and a fixed part of 4, i runs from 0 to 2. A menu shorter than its fixed
        // part gives an empty list. The names come from the actions' data because the visible text
        // has its & doubled.
        for (qsizetype i = 0; i + fixed < items.size(); ++i)
            captions << items[i]->data().toString();
        return captions;
    }
    // The name goes in through the AskText handler, so the command runs its whole path; typed
    // keeps the name afterwards.
    void Create(const QString& name) {
        typed = name;
        form->acCreateProfileExecute();
    }
    // Puts an item at a place, as a drag would.
    static void Place(TIconItem* item, float x, float z, std::uint8_t type, float size) {
        item->IconType = type;
        item->IconSize = size;
        TMatrix4 m = IdentityMatrix();
        m[12] = x;
        // Cells 12 to 14 hold the translation. The item's middle is half its height plus 0.05
        // above zero: type 1 with size 2 gives 1.05, while another type counts as 0.1 high
        // whatever its size and gives 0.1.
        m[13] = (type == 1 ? size : 0.1f) / 2 + 0.05f;
        m[14] = z;
        item->Rebuild(m);
    }

    const lumiroom::test::TempHome* home = nullptr;
    QString appDir;
    std::unique_ptr<TMainForm> form;
    // No value stands for a cancelled box, which differs from an empty text that was confirmed.
    std::optional<QString> typed;
    bool yes = true;
    // A name box adds two entries, its title and its prompt; a yes/no question adds one.
    QStringList asked;
    QStringList messages;
};

TEST_F(ProfileTest, CreateMakesTheFolderAndTheMenuListsProfilesInOrderEverywhere) {
    form->BarPopupMenu1Popup();
    EXPECT_EQ(Listed(form->mnIconPosition, 4), QStringList());
    EXPECT_FALSE(form->mnUpdateProfile->isEnabled());
    // Opening the menu must not make the folder, or the check after the first Create would prove
    // nothing.
    ASSERT_FALSE(QDir(Profiles()).exists());

    Create("work");
    EXPECT_EQ(asked, (QStringList{"Create Profile", "Name"}));
    EXPECT_TRUE(QFile::exists(Profiles() + "work.xml")) << "the first profile makes the folder";
    Create("Home & garden");
    Create("a.xml");
    EXPECT_TRUE(QFile::exists(Profiles() + "a.xml.xml"));
    // Neither an empty name nor a cancel may add a profile or a message, as the list and the empty
    // messages below confirm.
    Create("");
    typed.reset();
    form->acCreateProfileExecute(); // cancelled

    form->BarPopupMenu1Popup();
    form->BarPopupMenu1Popup(); // a second opening makes them anew, once
    const QStringList order{"a.xml", "Home & garden", "work"};
    EXPECT_EQ(Listed(form->mnIconPosition, 4), order);
    EXPECT_EQ(Listed(form->mnUpdateProfile), order);
    EXPECT_EQ(Listed(form->mnDeleteProfile), order);
    EXPECT_EQ(form->mnIconPosition->actions()[1]->text(), "Home && garden")
        << "an & is shown, not taken as an accelerator";
    // Three profiles and the four fixed items; a second opening that only appended would leave 10.
    EXPECT_EQ(form->mnIconPosition->actions().size(), 3 + 4);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(ProfileTest, ATakenNameInAnyCaseOrABadNameWritesNothing) {
    Create("work");
    const QByteArray before = Read(Profiles() + "work.xml");
    // The room now differs from what was saved, so a wrongly accepted "WORK" could not write the
    // same bytes and go unnoticed.
    Place(Item("one.txt"), 3, 3, 1, 2.0f);
    Create("WORK");
    EXPECT_EQ(messages, QStringList{"File Exist!"});
    EXPECT_EQ(Read(Profiles() + "work.xml"), before);
    // Where file names keep their case, a second file could appear beside work.xml without
    // touching it.
    EXPECT_FALSE(QFile::exists(Profiles() + "WORK.xml"));

    for (const QString& bad : {QString(".."), QString("a/b"), QString("x\x01y")}) {
        messages.clear();
        Create(bad);
        EXPECT_EQ(messages.size(), 1) << bad.toStdString();
    }
    // AllEntries takes in folders, so an "a" made for the name "a/b" would show up as well.
    EXPECT_EQ(QDir(Profiles()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"work.xml"});
}

TEST_F(ProfileTest, UpdateAndDeleteAskFirst) {
    Create("work");
    const QByteArray first = Read(Profiles() + "work.xml");
    // Without this move an update would save the same arrangement, and neither the refused nor the
    // accepted one could be told from the bytes.
    Place(Item("two.txt"), -4, 4, 1, 3.0f);

    yes = false;
    form->acUpdateProfileExecute("work");
    EXPECT_EQ(Read(Profiles() + "work.xml"), first);
    form->acDeleteProfileExecute("work");
    EXPECT_TRUE(QFile::exists(Profiles() + "work.xml"));
    // The first two entries are the title and prompt from Create.
    EXPECT_EQ(asked.mid(2), (QStringList{"Update profile sure?", "Delete profile sure?"}));

    yes = true;
    form->acUpdateProfileExecute("work");
    EXPECT_NE(Read(Profiles() + "work.xml"), first);
    form->acDeleteProfileExecute("work");
    EXPECT_FALSE(QFile::exists(Profiles() + "work.xml"));
    form->BarPopupMenu1Popup();
    EXPECT_EQ(Listed(form->mnIconPosition, 4), QStringList());
}

TEST_F(ProfileTest, RestorePutsEveryItemBackAndADamagedProfileMovesNothing) {
    QTest::qWait(3000); // the new items fall from above the floor and come to rest
    Place(Item("one.txt"), -5, -5, 1, 2.0f);
    Place(Item("two.txt"), 0, 5, 0, 0.4f);
    Create("tidy");
    // Taken right after saving and before the items are moved, so these are the values the profile
    // has to bring back.
    const TItemLayout one = Item("one.txt")->GetLayout();
    const TItemLayout two = Item("two.txt")->GetLayout();

    // Type and size change along with the place, so a restore that only moved the items would
    // fail.
    Place(Item("one.txt"), 6, 6, 0, 1.1f);
    Place(Item("two.txt"), -6, 0, 1, 3.0f);
    form->ResetPosition("tidy");
    for (const auto& [name, was] : {std::pair{"one.txt", one}, std::pair{"two.txt", two}}) {
        const TItemLayout now = Item(name)->GetLayout();
        EXPECT_EQ(now.IconType, was.IconType) << name;
        EXPECT_FLOAT_EQ(now.IconSize, was.IconSize) << name;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(now.Matrix[i], was.Matrix[i], 1e-3f) << name << " cell " << i;
    }

    // A damaged profile: a message, the room and the file as they were.
    const QByteArray damaged = "<Items><Item Path=\"x\" Position_0=\"1";
    Write(Profiles() + "broken.xml", damaged);
    const TItemLayout before = Item("one.txt")->GetLayout();
    form->ResetPosition("broken");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("broken")) << messages[0].toStdString();
    // Compared exactly, without the tolerance used above, because a refused profile must not touch
    // the item at all.
    EXPECT_EQ(Item("one.txt")->GetLayout().Matrix, before.Matrix);
    EXPECT_EQ(Read(Profiles() + "broken.xml"), damaged);
    EXPECT_EQ(QDir(Profiles()).entryList(QDir::Files), (QStringList{"broken.xml", "tidy.xml"}));

    // One deleted behind the menu's back: the same.
    messages.clear();
    form->ResetPosition("gone");
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(QFile::exists(Profiles() + "gone.xml"));
}

// Restoring a profile is one more arrangement change: Undo (Ctrl+Z) puts back the arrangement
// it replaced, types and sizes too.
TEST_F(ProfileTest, RestoringAProfileIsUndoneLikeAnyArrangement) {
    QTest::qWait(3000); // the new items fall from above the floor and come to rest
    Place(Item("one.txt"), -5, -5, 1, 2.0f);
    Place(Item("two.txt"), 0, 5, 0, 0.4f);
    Create("tidy");
    Place(Item("one.txt"), 6, 6, 0, 1.1f);
    Place(Item("two.txt"), -6, 0, 1, 3.0f);
    // Here the layouts are taken after the second move: undo must return to this arrangement, not
    // to the one in the profile.
    const TItemLayout one = Item("one.txt")->GetLayout();
    const TItemLayout two = Item("two.txt")->GetLayout();

    form->ResetPosition("tidy");
    // Had the restore done nothing, the items would already be where undo should put them and the
    // loop below would pass for nothing.
    ASSERT_NEAR(Item("one.txt")->GetLayout().Matrix[12], -5.0f, 1e-3f) << "the profile applied";
    ASSERT_TRUE(OpenGLForm->Room().CanUndoArrangement());
    OpenGLForm->acUndo->trigger();
    for (const auto& [name, was] : {std::pair{"one.txt", one}, std::pair{"two.txt", two}}) {
        const TItemLayout now = Item(name)->GetLayout();
        EXPECT_EQ(now.IconType, was.IconType) << name;
        EXPECT_FLOAT_EQ(now.IconSize, was.IconSize) << name;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(now.Matrix[i], was.Matrix[i], 1e-3f) << name << " cell " << i;
    }
}

} // namespace
