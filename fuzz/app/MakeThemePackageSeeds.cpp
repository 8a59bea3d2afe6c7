// Writes seed packages for the theme package fuzz target into the folder given as argument:
// an ordinary theme, nested folders, links and devices, an encrypted entry, a name libzip
// would not write, and an entry that understates its size.
#include "app/ThemePackageBuilder.h"

#include <QDir>

#include <cstdio>

using lumiroom::test::TPackageItem;

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED-FOLDER\n", argv[0]);
        return 2;
    }
    const QString dir = QFile::decodeName(argv[1]) + QLatin1Char('/');
    QDir().mkpath(dir);
    bool ok = true;
    const auto write = [&](const char* name, const std::vector<TPackageItem>& items) {
        // The write stands before "&& ok", so it runs even after an earlier failure; one failed
        // seed does not stop the rest, yet ok stays false.
        ok = lumiroom::test::WritePackage(dir + QLatin1String(name), items) && ok;
    };
    write("theme.zip", {{"theme.ini", "[All]\nImage=all.bmp\nXTileCount=2\n"},
                        {"all.bmp", QByteArray(600, 'B')}});
    // Mixes a folder entry, names with slashes and a name with backslashes, so both separators get
    // split.
    write("nested.zip", {{"Theme/", {}, TPackageItem::Folder},
                         {"Theme/theme.ini", "[Bottom]\nImage=floor.png\n"},
                         {"Theme/pics/floor.png", QByteArray(300, 'P')},
                         {"Theme\\win\\wall.png", "w"}});
    write("kinds.zip", {{"link", "/etc/passwd", TPackageItem::Symlink},
                        {"null", {}, TPackageItem::Device},
                        {"secret.bmp", "hidden", TPackageItem::Encrypted}});
    // Names that climb out at once, climb out midway, start at the root, or end in a dot
    // component.
    write("names.zip", {{"../x", "a"}, {"a/../../b", "b"}, {"/abs", "c"}, {"a/.", "d"}});
    std::vector<TPackageItem> many;
    // Twenty entries exceed the fuzz target's MaxEntries of 16. Entry i holds i bytes, so the
    // first is empty.
    for (int i = 0; i < 20; ++i)
        many.push_back({QByteArray::number(i), QByteArray(i, 'm')});
    write("many.zip", many);
    // 200 << 10 is 204800, above the target's RatioFloor of 65536 but below its MaxEntrySize of
    // 1048576.
    write("zeros.zip", {{"zeros.bmp", {}, TPackageItem::File, 200 << 10}});
    ok = lumiroom::test::WriteAll(dir + QStringLiteral("empty-name.zip"),
                                  lumiroom::test::RawStoredZip({{"", "x"}, {"ok", "y"}})) &&
         ok;
    QByteArray understated =
        lumiroom::test::RawStoredZip({{"big.bmp", QByteArray(5000, 'u')}, {"b", "b"}});
    // The first entry carries 5000 bytes but now declares 100. This must happen before the bytes
    // are written; the target aborts if unpacking hands over more than the declared size.
    lumiroom::test::DeclareFirstEntrySize(understated, 100);
    ok = lumiroom::test::WriteAll(dir + QStringLiteral("understated.zip"), understated) && ok;
    return ok ? 0 : 1;
}
