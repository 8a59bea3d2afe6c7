// The progress window of a copy job.
#include "scene/frmCopyProgress.h"

#include "platform/CopyJob.h"
#include "platform/UiText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Also the longest usual delay before the window notices that the job has ended.
constexpr int PollMs = 100;
// The time left is guessed only after this much copying, when the rate means something.
constexpr qint64 GuessAfterMs = 1000;

QString Caption(TCopyKind kind) {
    switch (kind) {
    case TCopyKind::Move:
        return UiText("msgCopyMoveCaption", "Moving");
    case TCopyKind::Link:
        return UiText("msgCopyLinkCaption", "Making shortcuts");
    case TCopyKind::Copy:
        break;
    }
    return UiText("msgCopyCaption", "Copying");
}

QString Doing(TCopyKind kind, const QString& name) {
    switch (kind) {
    case TCopyKind::Move:
        return UiText("msgCopyMoveNow", "Moving \"%1\"").arg(name);
    case TCopyKind::Link:
        return UiText("msgCopyLinkNow", "Making a shortcut to \"%1\"").arg(name);
    case TCopyKind::Copy:
        break;
    }
    return UiText("msgCopyNow", "Copying \"%1\"").arg(name);
}

} // namespace

// The job must not be null, as its kind is asked for at once. The clock starts just before the
// job, so the elapsed time includes the measuring.
TCopyProgressForm::TCopyProgressForm(std::unique_ptr<TCopyJob> copyJob, QWidget* parent)
    : QDialog(parent), job(std::move(copyJob)) {
    setObjectName(QStringLiteral("CopyProgressForm"));
    setWindowTitle(Caption(job->Kind()));
    setModal(false);
    lblWhat = new QLabel(this);
    lblWhat->setObjectName(QStringLiteral("lblWhat"));
    lblWhat->setTextFormat(Qt::PlainText); // names are shown as they are, never as markup
    lblWhat->setMinimumWidth(360);
    lblAmount = new QLabel(this);
    lblAmount->setObjectName(QStringLiteral("lblAmount"));
    lblAmount->setTextFormat(Qt::PlainText);
    lblTimeLeft = new QLabel(this);
    lblTimeLeft->setObjectName(QStringLiteral("lblTimeLeft"));
    lblTimeLeft->setTextFormat(Qt::PlainText);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 0); // busy until the job has measured what there is
    cancelButton = new QPushButton(UiText("msgCopyCancel", "Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("btnCancel"));
    connect(cancelButton, &QPushButton::clicked, this, &TCopyProgressForm::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblWhat);
    layout->addWidget(pbProgress);
    layout->addWidget(lblAmount);
    layout->addWidget(lblTimeLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    running.start();
    job->Start();
    poll.setInterval(PollMs);
    connect(&poll, &QTimer::timeout, this, &TCopyProgressForm::Poll);
    // Ticks come from the event loop, so the first one follows the constructor's return and the
    // creator can still set OnFinished, even for a job that ends at once.
    poll.start();
}

// Cancel comes before Join, or the UI thread would wait for the whole copy. After a normal end
// Poll has already joined, so both calls must bear a finished job.
TCopyProgressForm::~TCopyProgressForm() {
    poll.stop();
    job->Cancel();
    job->Join();
}

// QDialog::reject is deliberately not called, since it would hide the window at once. Escape can
// still come here after the button is disabled, so Cancel may be called repeatedly.
void TCopyProgressForm::reject() {
    // The window stays until the worker has removed what it half-made; Poll closes it then.
    job->Cancel();
    cancelButton->setEnabled(false);
}

void TCopyProgressForm::Poll() {
    if (ended)
        return;
    if (job->Finished()) {
        // Set, and the timer stopped, before OnFinished runs: a handler that opens a message box
        // runs an event loop, and a tick in it must not report the end twice. Join comes first so
        // that the handler gets a job whose worker is done.
        ended = true;
        poll.stop();
        job->Join();
        hide();
        if (OnFinished)
            OnFinished(*job);
        // Deletion is deferred because this runs inside a signal of the form's own timer. For the
        // same reason OnFinished must not delete the form itself.
        deleteLater();
        return;
    }
    // The end is tested first, so a job that finished after 480 ms is closed by the tick near 500
    // ms without the window flashing up.
    if (!shown && running.elapsed() >= ShowAfterMs) {
        shown = true;
        show();
    }
    if (shown)
        ShowProgress();
}

void TCopyProgressForm::ShowProgress() {
    const TCopyProgress now = job->Progress();
    const QLocale locale;
    // A cancel request outranks the other texts, while the bar and the amounts below go on
    // following the worker.
    if (job->CancelRequested()) {
        lblWhat->setText(UiText("msgCopyCancelling", "Cancelling..."));
    } else if (now.Measuring) {
        lblWhat->setText(UiText("msgCopyMeasuring", "Counting what there is to copy..."));
    } else {
        lblWhat->setText(Doing(job->Kind(), now.CurrentName));
    }
    if (now.Measuring)
        return;
    // Without bytes to count, as with empty files, the bar counts items. Either maximum is at
    // least 1, because a range of 0 to 0 means busy: 500 bytes would be 0 KiB.
    if (now.BytesTotal > 0) {
        // The bar counts KiB, so that sizes beyond 2 GiB fit its int range.
        pbProgress->setRange(0, static_cast<int>(std::max<qint64>(1, now.BytesTotal / 1024)));
        pbProgress->setValue(static_cast<int>(now.BytesDone / 1024));
    } else {
        pbProgress->setRange(0, std::max(1, now.ItemsTotal));
        pbProgress->setValue(now.ItemsDone);
    }
    lblAmount->setText(UiText("msgCopyAmount", "%1 of %2 (%3 of %4 items)")
                           .arg(locale.formattedDataSize(now.BytesDone),
                                locale.formattedDataSize(now.BytesTotal),
                                QString::number(now.ItemsDone), QString::number(now.ItemsTotal)));
    const qint64 elapsed = running.elapsed();
    // Assumes the average rate so far holds: 100 MB of 400 MB done in 10 s leaves 10 * 300 / 100 =
    // 30 s. The tests keep out a division by zero and a guess of nothing left.
    if (now.BytesDone > 0 && now.BytesTotal > now.BytesDone && elapsed >= GuessAfterMs) {
        const double seconds = static_cast<double>(elapsed) / 1000.0 *
                               static_cast<double>(now.BytesTotal - now.BytesDone) /
                               static_cast<double>(now.BytesDone);
        // The limits fit the rounding, so the plural texts start at 2: 1.5 s becomes 2 seconds,
        // and 90 s becomes 2 minutes.
        if (seconds < 1.5)
            lblTimeLeft->setText(UiText("msgCopyAlmostDone", "Almost done"));
        else if (seconds < 90)
            lblTimeLeft->setText(UiText("msgCopySecondsLeft", "About %1 seconds left")
                                     .arg(static_cast<int>(seconds + 0.5)));
        else
            lblTimeLeft->setText(UiText("msgCopyMinutesLeft", "About %1 minutes left")
                                     .arg(static_cast<int>(seconds / 60 + 0.5)));
    } else {
        // Clears an earlier guess that no longer applies.
        lblTimeLeft->clear();
    }
}
