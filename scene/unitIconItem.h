#pragma once

#include "physics/glMatrixHelper.h"
#include "platform/ShellItemId.h"
#include "render/GLCube.h"
#include "scene/unitLayout.h"
#include "scene/unitSharedPictures.h"
#include "settings/unitConfig.h"

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct NewtonBody;
struct NewtonWorld;
class TIconItems;
class TNewtonMousePick;

// The scene object of an icon item: a box drawn in its ordinary material
// (all six faces, whatever Parts holds), with IconMaterial's picture laid on
// the faces in Parts as squares of 94 % of the face, lifted 0.01 off it. The
// room's items are drawn together, one instanced draw for all of them.
class TGLCubeIcon : public TGLCube {
public:
    TGLMaterial IconMaterial;
    void BuildList(TGLRenderContext& context) override;
    // Copies the cube, both materials and the brightness (for the launch effect's ghost).
    void Assign(const TGLCubeIcon& source);
    // How much brighter the picture is shown (1: as it is; see TGLMaterialState::Brightness):
    // the picture lit up under the pointer, its hue kept.
    float PictureBrightness() const { return pictureBrightness; }
    void SetPictureBrightness(float value);
    // The name hung under the box, facing the viewer at `size` view pixels whatever its
    // distance (TGLRenderContext::AddLabel); a null picture shows none. `text` is what the
    // picture says, for its maker to tell whether it is still right.
    void SetName(std::shared_ptr<TGLPicture> picture, const QString& text, QSizeF size);
    const std::shared_ptr<TGLPicture>& NamePicture() const { return namePicture; }
    const QString& NameText() const { return nameText; }

private:
    float pictureBrightness = 1.0f;
    std::shared_ptr<TGLPicture> namePicture;
    QString nameText;
    QSizeF nameSize;
};

// The body of one item, owned: letting go of it (a new body, reset, the owner's
// end) first tells the pick object to forget it, then destroys it in its world.
// Reads as the body itself wherever a NewtonBody* is wanted.
class TItemBody {
public:
    explicit TItemBody(const TIconItems& items) : owner(&items) {}
    ~TItemBody() { reset(); }
    TItemBody(TItemBody&& other) noexcept : owner(other.owner), body(other.body) {
        other.body = nullptr;
    }
    TItemBody& operator=(TItemBody&& other) noexcept;
    TItemBody(const TItemBody&) = delete;
    TItemBody& operator=(const TItemBody&) = delete;

    NewtonBody* get() const { return body; }
    operator NewtonBody*() const { return body; }
    // Destroys the body held (if any) and takes the new one.
    void reset(NewtonBody* newBody = nullptr);

private:
    const TIconItems* owner;
    NewtonBody* body = nullptr;
};

// One desktop item in the room: its shell identity, its shape and its body.
// Made and owned by its TIconItems; owns its body (in the owner's world) and its
// scene object (a child of the owner's container).
class TIconItem {
    friend class TIconItems;
    // With the settings' type, size and resting colour.
    explicit TIconItem(TIconItems& owner);

public:
    ~TIconItem();
    TIconItem(const TIconItem&) = delete;
    TIconItem& operator=(const TIconItem&) = delete;

    TIconItems& Owner;
    std::uint8_t IconType = 0; // 1 cube, anything else a rectangle
    // Edge length in scene units: a size the room holds (RoomIconSize), whatever the
    // settings or the layout asked for.
    float IconSize = 0.7f;
    bool Selected = false;
    QString DisplayName;
    ShellItemIdPtr PIDL; // the very object of the desktop list's entry
    QString Path;        // parsing name: the key of the item's layout record
    TItemBody Body;
    TGLCubeIcon* GLObject = nullptr;

    void SetColor(const TSceneColor& color);
    // The body's current matrix (identity without a body).
    TMatrix4 GetMatrix() const;
    // Reshapes the box for the type and size and makes a new body at the
    // matrix, at rest. The scene object follows at the next frame.
    void Rebuild(const TMatrix4& matrix);
    // Takes the item's identity, names and picture from the shell and its
    // shape and place from the layout.
    void LoadFromShell(const ShellItemIdPtr& id, const TItemLayout& layout);
    // As LoadFromShell, with a picture made by the caller.
    void LoadFromShell(const ShellItemIdPtr& id, const TItemLayout& layout, const QImage& picture);
    // Takes the item's picture from the shell again (the Trash turned full or empty).
    void ReloadPicture();
    void SetIconType(std::uint8_t type);
    void SetIconSize(float size);
    void SetSelected(bool selected);
    // Type, size and the scene object's current matrix.
    TItemLayout GetLayout() const;
    // The height of the box: the size for a cube, 0.1 for a rectangle.
    float ItemHeight() const;
};

// The items of the room in order of creation; owns them.
class TIconItems {
public:
    // world: where bodies live; container: the parent of the items' scene
    // objects; config: the settings read when items are made and coloured
    // (not owned, must outlive the items).
    TIconItems(NewtonWorld* world, TGLBaseSceneObject* container, const TConfig* config);
    ~TIconItems();
    TIconItems(const TIconItems&) = delete;
    TIconItems& operator=(const TIconItems&) = delete;

    NewtonWorld* World;
    TGLBaseSceneObject* Container;
    const TConfig* Config;
    // Told before a body is destroyed, so it can stop referring to it.
    TNewtonMousePick* MousePick = nullptr;
    // Device pixels per view pixel of the screen the items are shown on: their pictures are
    // made at that pixel size (ItemPictureEdge).
    qreal PictureRatio = 1.0;
    // Items of the same picture share it.
    TSharedPictures Pictures;
    // Told when an item's body was made again (Rebuild): old is gone (its address may be taken
    // by the next body made), made is the item's body now.
    std::function<void(NewtonBody* old, NewtonBody* made)> OnBodyRemade;

    int Count() const { return static_cast<int>(List.size()); }
    TIconItem* GetItem(int index) const;
    TIconItem* FindByBody(const NewtonBody* body) const;
    // The first item whose identifier has the same bytes.
    TIconItem* FindByPIDL(const ShellItemId& id) const;
    int IndexOf(const TIconItem* item) const;
    // Makes a new item (with the settings' type, size and colour, no body yet) at the end.
    TIconItem* AddNew();
    void Delete(int index);
    void Clear();

    std::vector<std::unique_ptr<TIconItem>> List;

private:
    friend class TIconItem;
    // Items by their identifier's bytes (the first in the list for each), so that finding one
    // among thousands costs no walk through the list; how many items share each identifier.
    void Identified(TIconItem* item);
    void Forget(const TIconItem* item);
    QHash<QByteArray, TIconItem*> byUri;
    QHash<QByteArray, int> uriCount;
};
