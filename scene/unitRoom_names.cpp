// The names under the room's items ("ShowNames"): a picture per name, made once and hung under
// every item of that name.
#include "scene/unitIconItem.h"
#include "scene/unitNameLabel.h"
#include "scene/unitRoom.h"
#include "settings/unitSceneColor.h"

TRoom::TNamesLook TRoom::CurrentNamesLook() const {
    return {Config.ShowNames, Config.CaptionColor, Config.CaptionBackground,
            View().DevicePixelRatio()};
}

void TRoom::RefreshNames() {
    const TNamesLook look = CurrentNamesLook();
    if (look != namesLook) {
        // Made again in the new look; the old pictures go as their last item lets go of them.
        namePictures.clear();
        namesLook = look;
        for (const auto& item : IconItems->List)
            item->GLObject->SetName(nullptr, QString(), QSizeF());
    }
    for (const auto& item : IconItems->List)
        GiveName(*item);
}

void TRoom::GiveName(TIconItem& item) {
    if (!namesLook.Shown) {
        item.GLObject->SetName(nullptr, QString(), QSizeF());
        return;
    }
    if (item.GLObject->NamePicture() && item.GLObject->NameText() == item.DisplayName)
        return;
    // Names whose items have all gone are forgotten now and then.
    if (namePictures.size() > 2 * IconItems->List.size() + 64)
        std::erase_if(namePictures, [](const auto& entry) { return entry.second.expired(); });
    std::shared_ptr<TGLPicture> picture = namePictures[item.DisplayName].lock();
    if (!picture) {
        // The GPU keeps the only copy once drawn; the renderer gives it back if its context ends.
        picture = std::make_shared<TGLPicture>(
            NameLabelPicture(item.DisplayName, ColorValueToQColor(namesLook.Text),
                             ColorValueToQColor(namesLook.Background), namesLook.PixelRatio),
            true);
        namePictures[item.DisplayName] = picture;
    }
    item.GLObject->SetName(std::move(picture), item.DisplayName, QSizeF(NameLabelSize));
}
