#include "scene/unitIconItem.h"

#include "physics/NewtonMousePick.h"
#include "physics/NewtonRoom.h"
#include "physics/unitNewtonImport.h"
#include "platform/ShellHelpers.h"
#include "render/GLRenderContext.h"
#include "scene/unitItemPicture.h"
#include "settings/unitSceneColor.h"

#include <algorithm>

// --- TGLCubeIcon ---

void TGLCubeIcon::BuildList(TGLRenderContext& context) {
    BuildPictureBox(context, IconMaterial, Parts, 0.94f, 0.01f, pictureBrightness);
    if (namePicture) {
        // A little below the box, so that the name never covers its own picture.
        constexpr float gap = 3.0f;
        context.AddLabel(namePicture, QVector3D(CubeWidth, CubeHeight, CubeDepth) * 0.5f, nameSize,
                         gap);
    }
}

void TGLCubeIcon::SetName(std::shared_ptr<TGLPicture> picture, const QString& text, QSizeF size) {
    if (picture == namePicture && text == nameText && size == nameSize)
        return;
    namePicture = std::move(picture);
    nameText = namePicture ? text : QString();
    nameSize = size;
    NotifyChange();
}

void TGLCubeIcon::Assign(const TGLCubeIcon& source) {
    TGLCube::Assign(source);
    IconMaterial = source.IconMaterial;
    pictureBrightness = source.pictureBrightness;
}

void TGLCubeIcon::SetPictureBrightness(float value) {
    if (value == pictureBrightness)
        return;
    pictureBrightness = value;
    NotifyChange();
}

// --- TItemBody ---

TItemBody& TItemBody::operator=(TItemBody&& other) noexcept {
    if (this != &other) {
        reset();
        owner = other.owner;
        body = other.body;
        other.body = nullptr;
    }
    return *this;
}

void TItemBody::reset(NewtonBody* newBody) {
    if (body && body != newBody) {
        if (owner->MousePick)
            owner->MousePick->ForgetBody(body);
        NewtonDestroyBody(owner->World, body);
    }
    body = newBody;
}

// --- TIconItem ---

TIconItem::TIconItem(TIconItems& owner) : Owner(owner), Body(owner) {
    IconType = owner.Config->DefaultIconType;
    IconSize = RoomIconSize(owner.Config->DefaultIconSize);
    GLObject = owner.Container->AddNewChild<TGLCubeIcon>();
    GLObject->SetTagObject(this);
    GLObject->Material.BlendingMode = TGLBlendingMode::Transparency;
    GLObject->Material.Texture.MinFilter = TGLMinFilter::Linear;
    SetColor(owner.Config->DefaultIconColor());
}

TIconItem::~TIconItem() {
    Body.reset();
    delete GLObject; // leaves the scene and every shadow volume
    GLObject = nullptr;
}

void TIconItem::SetColor(const TSceneColor& color) {
    const QVector4D diffuse = SceneColorToVector(color);
    if (diffuse == GLObject->Material.FrontProperties.Diffuse)
        return;
    GLObject->Material.FrontProperties.Diffuse = diffuse;
    GLObject->NotifyChange();
}

TMatrix4 TIconItem::GetMatrix() const {
    TMatrix4 m = IdentityMatrix();
    if (Body)
        NewtonBodyGetMatrix(Body, m.data());
    return m;
}

float TIconItem::ItemHeight() const {
    return IconType == 1 ? IconSize : RectangleIconHeight;
}

void TIconItem::Rebuild(const TMatrix4& matrix) {
    GLObject->CubeWidth = IconSize;
    if (IconType == 1) {
        GLObject->CubeHeight = IconSize;
        GLObject->Parts = cpAll;
    } else {
        GLObject->CubeHeight = RectangleIconHeight;
        GLObject->Parts = cpTop | cpBottom;
    }
    GLObject->CubeDepth = IconSize;
    GLObject->NotifyChange();
    NewtonBody* const old = Body.get(); // only compared once it is gone
    Body.reset();
    Body.reset(CreateIconBody(Owner.World, GLObject->CubeWidth, GLObject->CubeHeight,
                              GLObject->CubeDepth, matrix));
    if (old && Owner.OnBodyRemade)
        Owner.OnBodyRemade(old, Body.get());
    // The scene object stands where the body was made from the first moment, not only
    // after the next frame: a layout saved before that frame (an exit right after the
    // start) writes the places that were read, never the scene object's initial origin.
    TMatrix4 placed = matrix;
    NewtonBodyGetMatrix(Body, placed.data());
    GLObject->SetMatrix(placed.data());
}

void TIconItem::ReloadPicture() {
    if (!PIDL)
        return;
    GLObject->IconMaterial.Texture.SetPicture(
        Owner.Pictures.Share(ItemPicture(*PIDL, Owner.PictureRatio)));
    GLObject->NotifyChange();
}

void TIconItem::LoadFromShell(const ShellItemIdPtr& id, const TItemLayout& layout) {
    LoadFromShell(id, layout, id ? ItemPicture(*id, Owner.PictureRatio) : QImage());
}

void TIconItem::LoadFromShell(const ShellItemIdPtr& id, const TItemLayout& layout,
                              const QImage& picture) {
    Owner.Forget(this);
    PIDL = id;
    Owner.Identified(this);
    Path = id ? GetItemParsingName(*id) : QString();
    IconType = layout.IconType;
    IconSize = RoomIconSize(layout.IconSize);
    DisplayName = id ? GetItemDisplayName(*id) : QString();

    TGLMaterial& icon = GLObject->IconMaterial;
    // Once drawn, the picture is kept by the GPU alone: it is the bulk of a room's memory. The
    // renderer gives it back when the view's GL context ends (the window is made again), so a
    // new context shows it too; reshaping (Rebuild) leaves it alone. Items of the same picture
    // share one.
    icon.Texture.SetPicture(Owner.Pictures.Share(picture));
    icon.BlendingMode = TGLBlendingMode::Transparency;
    icon.Texture.TextureMode = TGLTextureMode::Modulate;
    icon.Texture.Disabled = false;

    Rebuild(layout.Matrix);
}

void TIconItem::SetIconType(std::uint8_t type) {
    if (type == IconType)
        return;
    IconType = type;
    Rebuild(GetMatrix());
}

void TIconItem::SetIconSize(float size) {
    size = RoomIconSize(size);
    if (size == IconSize)
        return;
    IconSize = size;
    Rebuild(GetMatrix());
}

void TIconItem::SetSelected(bool selected) {
    if (selected == Selected)
        return;
    Selected = selected;
    SetColor(selected ? Owner.Config->SelectedIconColor : Owner.Config->DefaultIconColor());
}

TItemLayout TIconItem::GetLayout() const {
    TItemLayout layout;
    layout.IconType = IconType;
    layout.IconSize = IconSize;
    layout.Matrix = GLObject->Matrix();
    return layout;
}

// --- TIconItems ---

TIconItems::TIconItems(NewtonWorld* world, TGLBaseSceneObject* container, const TConfig* config)
    : World(world), Container(container), Config(config) {}

TIconItems::~TIconItems() {
    Clear();
}

TIconItem* TIconItems::GetItem(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return List[static_cast<size_t>(index)].get();
}

TIconItem* TIconItems::FindByBody(const NewtonBody* body) const {
    if (!body)
        return nullptr;
    for (const auto& item : List)
        if (item->Body == body)
            return item.get();
    return nullptr;
}

TIconItem* TIconItems::FindByPIDL(const ShellItemId& id) const {
    return byUri.value(id.Uri(), nullptr);
}

void TIconItems::Identified(TIconItem* item) {
    if (!item->PIDL)
        return;
    const QByteArray& uri = item->PIDL->Uri();
    if (++uriCount[uri] == 1)
        byUri.insert(uri, item);
    else if (IndexOf(item) < IndexOf(byUri.value(uri))) // an item made again keeps its place
        byUri.insert(uri, item);
}

void TIconItems::Forget(const TIconItem* item) {
    if (!item->PIDL)
        return;
    const QByteArray& uri = item->PIDL->Uri();
    const auto count = uriCount.find(uri);
    if (count == uriCount.end())
        return;
    if (--count.value() == 0) {
        uriCount.erase(count);
        byUri.remove(uri);
        return;
    }
    if (byUri.value(uri) != item)
        return;
    // Another item has the same identifier (rare): the first of them in the list answers now.
    for (const auto& other : List)
        if (other.get() != item && other->PIDL && other->PIDL->Uri() == uri) {
            byUri.insert(uri, other.get());
            return;
        }
}

int TIconItems::IndexOf(const TIconItem* item) const {
    for (int i = 0; i < Count(); ++i)
        if (List[static_cast<size_t>(i)].get() == item)
            return i;
    return -1;
}

TIconItem* TIconItems::AddNew() {
    List.push_back(std::unique_ptr<TIconItem>(new TIconItem(*this)));
    return List.back().get();
}

void TIconItems::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    // Take it out of the list first, so nothing finds it while it goes.
    std::unique_ptr<TIconItem> item = std::move(List[static_cast<size_t>(index)]);
    List.erase(List.begin() + index);
    Forget(item.get());
}

void TIconItems::Clear() {
    byUri.clear();
    uriCount.clear();
    while (!List.empty()) {
        std::unique_ptr<TIconItem> item = std::move(List.back());
        List.pop_back();
    }
}
