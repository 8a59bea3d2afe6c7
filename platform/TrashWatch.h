#pragma once

#include <QObject>

#include <memory>
#include <vector>

class QTimer;

// Watches the trash folders (the home trash and the volumes' ones, found again as volumes come
// and go) and says when the Trash turns from empty to holding items or back, whoever changed
// it: a delete from the room, another program, an emptying. UI thread; GIO's file monitors
// deliver inside Qt's event loop. Costs nothing while nothing changes.
class TTrashWatch : public QObject {
    Q_OBJECT
public:
    explicit TTrashWatch(QObject* parent = nullptr);
    ~TTrashWatch() override;

    // Whether some trash folder holds an item, as last looked at.
    bool Full() const { return full; }
    // Looks at once, for whoever has just changed the Trash itself (a delete, an emptying).
    void LookNow();

Q_SIGNALS:
    // The Trash became full (or empty); sent a moment after the change settles.
    void Changed(bool full);

private:
    struct Monitor;
    void Watch();
    void Look();
    std::vector<std::unique_ptr<Monitor>> monitors;
    QTimer* settle = nullptr;
    bool full = false;
};
