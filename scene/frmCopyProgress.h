#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class TCopyJob;

// The progress window of a copy job: what is being copied, how much of it (bytes and items),
// the time left, and Cancel (Escape and closing the window cancel too). It starts the job on
// the job's worker thread and shows itself only once the job has run for ShowAfterMs, so a
// quick paste shows nothing. Not modal: the room keeps running and drawing meanwhile.
//
// When the job has ended (whole, failed or cancelled) it calls OnFinished once, on the UI
// thread, closes and deletes itself. Deleted earlier (its parent goes), it cancels the job and
// waits for the worker, which removes what it had half-made; OnFinished is then not called.
class TCopyProgressForm : public QDialog {
    Q_OBJECT

public:
    static constexpr int ShowAfterMs = 500;

    TCopyProgressForm(std::unique_ptr<TCopyJob> job, QWidget* parent);
    ~TCopyProgressForm() override;

    TCopyJob& Job() { return *job; }
    // Whether the window has been shown for this job.
    bool WasShown() const { return shown; }
    QPushButton* CancelButton() const { return cancelButton; }

    std::function<void(const TCopyJob& job)> OnFinished;

public Q_SLOTS:
    void reject() override;

private:
    void Poll();
    void ShowProgress();

    std::unique_ptr<TCopyJob> job;
    QElapsedTimer running;
    QTimer poll;
    bool shown = false;
    bool ended = false;
    QLabel* lblWhat = nullptr;
    QLabel* lblAmount = nullptr;
    QLabel* lblTimeLeft = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* cancelButton = nullptr;
};
