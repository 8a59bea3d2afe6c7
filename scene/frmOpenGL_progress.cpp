// Copies, moves and shortcuts into the desktop folder on a worker, with the progress window.
#include "scene/frmOpenGL.h"

#include "platform/CopyJob.h"
#include "platform/ShellVerbs.h"
#include "platform/SysListView32.h"
#include "platform/UiText.h"
#include "scene/frmCopyProgress.h"

#include <QClipboard>
#include <QGuiApplication>

TCopyProgressForm* TOpenGLForm::StartCopy(std::vector<QByteArray> paths, TCopyKind kind,
                                          bool afterCut) {
    if (!SysListView32 || paths.empty())
        return nullptr;
    auto job = std::make_unique<TCopyJob>(std::move(paths), kind, SysListView32->Folder());
    auto* window = new TCopyProgressForm(std::move(job), this);
    window->setAttribute(Qt::WA_DeleteOnClose, false); // it deletes itself once the job ended
    window->OnFinished = [this, afterCut](const TCopyJob& finished) {
        const TVerbResult result = finished.Result();
        // The new items come into the room now, not when the folder's monitor reports them.
        if (SysListView32)
            SysListView32->Rescan();
        // After a cut the files have moved: the clipboard no longer names them.
        if (afterCut && !finished.Cancelled() && result.Done > 0 && result.Failed == 0)
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->clear();
        if (result.Failed > 0 && room->ShowError) {
            QString message = result.Message;
            if (result.Failed > 1)
                message += QLatin1Char('\n') +
                           UiText("msgCopyMoreFailed", "%1 more items could not be copied either.")
                               .arg(result.Failed - 1);
            room->ShowError(message);
        }
        SetRendering(true);
    };
    return window;
}

void TOpenGLForm::acPasteExecute() {
    if (!SysListView32)
        return;
    SysListView32->ClearSelection();
    ExpectPastedItems();
    const TClipboardFiles files = ReadClipboardFiles();
    StartCopy(files.Paths, files.Cut ? TCopyKind::Move : TCopyKind::Copy, files.Cut);
}
