// A drag source of another process, as a file manager's window is one: a window that starts an
// XDND drag of one file when the left button goes down in it and the pointer moves away. It
// offers copy, move and link, as file managers do. Prints "ready" once its window is on the
// screen, then the action the drop ended with ("copy", "move", "link" or "none"). It lives on
// until killed: the target asks it for the dragged data after the drop.
//
//   drag_source X,Y,W,H FILE
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class TSource : public QWidget {
public:
    explicit TSource(const QString& file) : path(file) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            pressed = true;
    }
    void mouseMoveEvent(QMouseEvent*) override {
        if (!pressed)
            return;
        pressed = false;
        auto* drag = new QDrag(this);
        auto* offered = new QMimeData;
        offered->setUrls({QUrl::fromLocalFile(path)});
        drag->setMimeData(offered);
        const Qt::DropAction action =
            drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
        const char* name = action == Qt::CopyAction   ? "copy"
                           : action == Qt::MoveAction ? "move"
                           : action == Qt::LinkAction ? "link"
                                                      : "none";
        std::printf("%s\n", name);
        std::fflush(stdout);
    }
    void showEvent(QShowEvent*) override {
        QTimer::singleShot(300, this, [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
    }

private:
    QString path;
    bool pressed = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QStringList place = QString::fromLocal8Bit(argv[1]).split(QLatin1Char(','));
    if (place.size() != 4)
        return 2;
    TSource source(QString::fromLocal8Bit(argv[2]));
    source.setWindowTitle(QStringLiteral("drag source"));
    source.setGeometry(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
    source.show();
    return app.exec();
}
