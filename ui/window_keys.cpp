#include "ui/window_keys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace qcm::ui {

WindowKeys::WindowKeys(QWidget* window, std::function<void(const QKeyEvent&)> handler,
                       QObject* owner)
    : QObject(owner != nullptr ? owner : window), window_(window), handler_(std::move(handler)) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        last_press_ = nullptr;
        return false;
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    auto* receiver = static_cast<QWidget*>(watched);
    if (receiver->window() != window_) {
        return false;
    }
    // A press that nobody accepted travels up to the parents: act on it once.
    if (event == last_press_ && last_receiver_ && receiver->isAncestorOf(last_receiver_)) {
        last_receiver_ = receiver;
        return false;
    }
    last_press_ = event;
    last_receiver_ = receiver;
    handler_(*static_cast<QKeyEvent*>(event));
    return false;
}

}  // namespace qcm::ui
