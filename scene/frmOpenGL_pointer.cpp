// The pointer on the 3D desktop: grabbing and throwing items, the rubber band
// that selects them, the item under the pointer (its colour, brightened
// picture and caption) and the double-click that opens an item.
#include "scene/frmOpenGL.h"

#include "physics/NewtonMousePick.h"
#include "platform/ShellVerbs.h"
#include "platform/SysListView32.h"
#include "render/GLSprite.h"
#include "render/GLViewer.h"
#include "scene/unitIconItem.h"
#include "settings/unitSceneColor.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <unordered_map>

namespace {

// The caption's font: the desktop's general font, bold, 8 points.
QFont CaptionFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    font.setBold(true);
    return font;
}

QColor ColorOf(TColorValue value) {
    const TColorValue rgb = ColorValueToRgb(value);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// The picture with red, green and blue multiplied by factor (kept within 0..255);
// alpha stays as it is.
QImage Brightened(const QImage& picture, float factor) {
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    int table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = std::min(255, static_cast<int>(v * factor + 0.5f));
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(table[qRed(p)], table[qGreen(p)], table[qBlue(p)], qAlpha(p));
        }
    }
    return out;
}

// Gives the item whose picture was brightened its own picture back, unless it
// has been given a new one meanwhile or is gone.
void RestoreBrightened(TOpenGLForm& form) {
    if (!form.BrightenedBody)
        return;
    TIconItem* item = form.IconItems ? form.IconItems->FindByBody(form.BrightenedBody) : nullptr;
    if (item && item->GLObject->IconMaterial.Texture.Serial() == form.BrightenedSerial)
        item->GLObject->IconMaterial.Texture.SetImage(form.BrightenedOriginal);
    form.BrightenedBody = nullptr;
    form.BrightenedOriginal = QImage();
    form.BrightenedSerial = 0;
}

QPoint PointOf(const QMouseEvent* event) {
    return event->position().toPoint();
}

// Hands the pointer events of the view to the form's handlers. Installed on the
// view, and on the form for the events that reach it while the view sleeps (a
// sleeping view lets the pointer through).
class TPointerEventFilter : public QObject {
public:
    TPointerEventFilter(TOpenGLForm& owner, QObject* parent) : QObject(parent), form(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            break;
        default:
            return false;
        }
        if (!form.GLSceneViewer || !form.IconItems || !form.MousePick)
            return false;
        const bool atView = watched == form.GLSceneViewer;
        if (!atView && watched != &form)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at =
            atView ? PointOf(mouse) : form.GLSceneViewer->mapFrom(&form, PointOf(mouse));
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A press on a sleeping view wakes it first, so the grab and the band are drawn.
            if (!atView)
                form.SetRendering(true);
            form.GLSceneViewerMouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y());
            break;
        case QEvent::MouseButtonDblClick:
            // The second press of a double-click arrives as this event alone: the
            // double-click first, then the press that follows it.
            if (mouse->button() == Qt::LeftButton)
                form.GLSceneViewerDblClick();
            form.GLSceneViewerMouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y());
            break;
        case QEvent::MouseButtonRelease:
            form.GLSceneViewerMouseUp(mouse->button(), mouse->modifiers(), at.x(), at.y());
            break;
        default:
            form.GLSceneViewerMouseMove(mouse->buttons(), mouse->modifiers(), at.x(), at.y());
            break;
        }
        if (!atView)
            return false; // the form's own handling (waking on a move) goes on
        // Handled here: the event does not travel on to the form.
        event->accept();
        return true;
    }

private:
    TOpenGLForm& form;
};

} // namespace

void TOpenGLForm::AttachPointer() {
    auto* filter = new TPointerEventFilter(*this, GLSceneViewer);
    GLSceneViewer->installEventFilter(filter);
    installEventFilter(filter);
}

void TOpenGLForm::GLSceneViewerMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                         int y) {
    if (button == Qt::LeftButton && Now() - LastDblClick > DoubleClickWindow) {
        MousePick->Pick(x, y);
        if (!MousePick->PickedBody()) {
            SelectBoxActive = true;
            SelectBox = {x, y, x, y};
        }
        ClearSelection();
    }
    MousePos = QPoint(x, y);
    ShowTitle(false, QString());
}

void TOpenGLForm::GLSceneViewerMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, int x,
                                         int y) {
    LastActivity = Now();
    if ((buttons & Qt::LeftButton) && SelectBoxActive) {
        SelectBox.Right = x;
        SelectBox.Bottom = y;
    }
    MousePos = QPoint(x, y);
}

void TOpenGLForm::GLSceneViewerMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    if (button != Qt::LeftButton)
        return;
    MousePick->Release();
    if (!SelectBoxActive)
        return;
    SelectBoxActive = false;
    if (SelectBox.Left == SelectBox.Right)
        ++SelectBox.Right;
    if (SelectBox.Top == SelectBox.Bottom)
        ++SelectBox.Bottom;
    const QRect area(QPoint(std::min(SelectBox.Left, SelectBox.Right),
                            std::min(SelectBox.Top, SelectBox.Bottom)),
                     QSize(std::abs(SelectBox.Right - SelectBox.Left),
                           std::abs(SelectBox.Bottom - SelectBox.Top)));
    AddPickedToSelection(GLSceneViewer->GetPickedObjects(area));
    GLSceneViewer->update();
}

void TOpenGLForm::GLSceneViewerDblClick() {
    if (EnteredBody)
        if (TIconItem* item = IconItems->FindByBody(EnteredBody))
            LaunchItem(item);
    // The launch may have removed things; the pick object is still ours.
    if (MousePick)
        MousePick->Release();
    LastDblClick = Now();
}

void TOpenGLForm::ItemEntered(NewtonBody* body) {
    TIconItem* item = IconItems ? IconItems->FindByBody(body) : nullptr;
    if (!item)
        return;
    item->SetColor(item->Selected ? Config.SelectedIconColor : Config.EnteredIconColor);
    EnteredBody = body;

    // The icon picture lights up while the pointer is on it.
    RestoreBrightened(*this);
    TGLTexture& texture = item->GLObject->IconMaterial.Texture;
    if (texture.HasImage()) {
        BrightenedOriginal = texture.Image();
        texture.SetImage(Brightened(BrightenedOriginal, HoverBrightness));
        BrightenedBody = body;
        BrightenedSerial = texture.Serial();
    }
    ShowTitle(true, item->DisplayName);
}

void TOpenGLForm::ItemLeft(NewtonBody* body) {
    TIconItem* item = IconItems ? IconItems->FindByBody(body) : nullptr;
    if (body && body == BrightenedBody)
        RestoreBrightened(*this);
    if (!item) {
        // The item under the pointer has left the room: its caption goes with it.
        if (body && body == EnteredBody)
            EnteredBody = nullptr;
        if (body && GL_TitleSprite->Visible())
            ShowTitle(false, QString());
        return;
    }
    item->SetColor(item->Selected ? Config.SelectedIconColor : Config.DefaultIconColor());
    EnteredBody = nullptr;
    ShowTitle(false, QString());
}

void TOpenGLForm::ClearSelection() {
    if (SelectList.empty())
        return;
    for (auto it = SelectList.rbegin(); it != SelectList.rend(); ++it)
        (*it)->SetSelected(false);
    SelectList.clear();
}

void TOpenGLForm::AddPickedToSelection(const std::vector<TGLPickHit>& picked) {
    if (picked.empty() || !IconItems)
        return;
    // The pick names objects of the last frame drawn; only those that are still
    // a live item's scene object are looked at.
    std::unordered_map<const TGLBaseSceneObject*, TIconItem*> byObject;
    byObject.reserve(static_cast<size_t>(IconItems->Count()));
    for (const auto& item : IconItems->List)
        byObject.emplace(item->GLObject, item.get());
    for (const TGLPickHit& hit : picked) {
        const auto found = byObject.find(hit.Object);
        if (found == byObject.end() || found->second->Selected)
            continue;
        SelectList.push_back(found->second);
        found->second->SetSelected(true);
    }
}

void TOpenGLForm::RemoveFromSelection(const TIconItem* item) {
    const auto it = std::find(SelectList.begin(), SelectList.end(), item);
    if (it == SelectList.end())
        return;
    (*it)->SetSelected(false);
    SelectList.erase(it);
}

void TOpenGLForm::ShowTitle(bool visible, const QString& text) {
    if (!Config.CaptionVisible) {
        GL_TitleSprite->SetVisible(false);
        return;
    }
    const QFont font = CaptionFont();
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    QImage picture(w + 4, h + 4, QImage::Format_ARGB32);
    picture.fill(ColorOf(Config.CaptionBackground));
    {
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(3, 3 + metrics.ascent(), text);
        painter.setPen(ColorOf(Config.CaptionColor));
        painter.drawText(2, 2 + metrics.ascent(), text);
    }
    GL_TitleSprite->Width = static_cast<float>(w + 4);
    GL_TitleSprite->Height = static_cast<float>(h + 4);
    GL_TitleSprite->Material.Texture.SetImage(picture);
    GL_TitleSprite->SetVisible(visible);
    TitleText = text;
}

void TOpenGLForm::MirrorItem(const ShellItemId* id) {
    if (!SysListView32)
        return;
    SysListView32->ClearSelection();
    SysListView32->SelectIdentity(id);
}

void TOpenGLForm::MirrorSelection() {
    if (!SysListView32)
        return;
    SysListView32->ClearSelection();
    for (const TIconItem* item : SelectList)
        SysListView32->SelectIdentity(item->PIDL.get());
}

void TOpenGLForm::LaunchItem(TIconItem* item) {
    if (item && item->PIDL)
        OpenItem(*item->PIDL);
}
