#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

// The program's own pictures, drawn in code at the sizes the forms use, so no
// picture file can go missing beside the program.

QPixmap SplashBanner(); // 189 x 34, the splash window's banner
QIcon ProgramIcon();    // the tray icon (16 x 16) and window icon, in several sizes
// The program's icon at size x size, also the installed icon theme's pictures (the same
// drawing as data/icons/lumiroom.svg); needs no QGuiApplication.
QImage ProgramIconImage(int size);
QPixmap SideBarPicture();   // 32 x 300, the product name for the tray menu's side bar
QIcon MenuImage(int index); // 16 x 16: 0 language, 1 options, 2 help, 3 discussion,
                            // 4 donation, 5 about, 6 exit; empty for other indexes
QIcon FlagImage(int index); // 16 x 16 flags of the interface languages, 0 to 24
// The about box's pictures, drawn for a device pixel ratio (2 at 200 % scale) so that they stay
// sharp: the room with its light and items, 100 x 200; a donation button, 62 x 31, with a heart
// and `word` (the program's word for "Donate"), the word made smaller until it fits.
QPixmap AboutPortrait(qreal devicePixelRatio = 1.0);
QPixmap DonateButtonPicture(const QString& word, qreal devicePixelRatio = 1.0);
constexpr int MenuImageCount = 7;
constexpr int FlagImageCount = 25;
