// "Show Names" in the room's menu: every item's name under it, the "ShowNames" setting.
#include "scene/frmOpenGL.h"

#include <QMenu>

void TOpenGLForm::CreateShowNamesEntry() {
    mnShowNames = new QAction(QStringLiteral("Show &Names"), PopupMenu);
    mnShowNames->setObjectName(QStringLiteral("mnShowNames"));
    mnShowNames->setCheckable(true);
    PopupMenu->addAction(mnShowNames);
    // The options dialog may have changed the setting since the menu was last open.
    connect(PopupMenu, &QMenu::aboutToShow, this,
            [this] { mnShowNames->setChecked(Config.ShowNames); });
    connect(mnShowNames, &QAction::toggled, this, [this](bool on) {
        if (on == Config.ShowNames)
            return;
        Config.ShowNames = on;
        room->RefreshNames();
        SetRendering(true);
    });
}
