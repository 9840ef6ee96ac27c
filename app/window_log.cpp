#include "app/window_log.h"

#include <cstdlib>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>

namespace qcm {

namespace {

class WindowLog : public QObject {
  public:
    WindowLog(QObject* parent, QString path) : QObject(parent), path_(std::move(path)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) {
                QFile file(path_);
                if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                    file.write(QByteArray(widget->metaObject()->className()) + '\t' +
                               widget->windowTitle().toUtf8() + '\n');
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QString path_;
};

}  // namespace

void install_window_log(QApplication& app) {
    const char* path = std::getenv("QCM_ORVEL_WINDOW_LOG");
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    app.installEventFilter(new WindowLog(&app, QString::fromLocal8Bit(path)));
}

}  // namespace qcm
