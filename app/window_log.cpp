#include "app/window_log.h"

#include <cstdlib>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace qcm {

namespace {

void append_line(const QString& path, const QWidget& window) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(QByteArray(window.metaObject()->className()) + '\t' +
                   window.windowTitle().toUtf8() + '\n');
    }
}

class WindowLog : public QObject {
  public:
    WindowLog(QObject* parent, QString shown_path, QString painted_path)
        : QObject(parent),
          shown_path_(std::move(shown_path)),
          painted_path_(std::move(painted_path)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget->isWindow() && !shown_path_.isEmpty())
            append_line(shown_path_, *widget);
        if (event->type() == QEvent::Paint && widget->isWindow() && !painted_path_.isEmpty() &&
            !painted_.contains(widget)) {
            painted_.insert(widget);
            // The window's children are painted in the same pass, before the event loop runs
            // again: the line says that the whole window is on screen.
            QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(widget)] {
                if (window)
                    append_line(painted_path_, *window);
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QString shown_path_;
    QString painted_path_;
    QSet<const QWidget*> painted_;
};

QString path_from(const char* variable) {
    const char* path = std::getenv(variable);
    return path == nullptr ? QString() : QString::fromLocal8Bit(path);
}

}  // namespace

void install_window_log(QApplication& app) {
    QString shown = path_from("QCM_ORVEL_WINDOW_LOG");
    QString painted = path_from("QCM_ORVEL_PAINT_LOG");
    if (shown.isEmpty() && painted.isEmpty())
        return;
    app.installEventFilter(new WindowLog(&app, std::move(shown), std::move(painted)));
}

}  // namespace qcm
