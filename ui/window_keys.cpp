#include "ui/window_keys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

#include "ui/accessibility.h"

namespace qcm::ui {

WindowKeys::WindowKeys(QWidget* window, std::function<void(const QKeyEvent&)> handler,
                       QObject* owner)
    : QObject(owner != nullptr ? owner : window), window_(window), handler_(std::move(handler)) {
    QCoreApplication::instance()->installEventFilter(this);
}

// The same press on its way up to the parents, or seen again by the same widget: an
// application event filter installed while the handler ran (a blocking call's) shifts this
// filter one place down the list Qt is going through, so Qt calls it twice.
bool WindowKeys::is_delivery_of_handled_press(const QKeyEvent& press, QWidget* receiver) const {
    return &press == handled_press_ && press.key() == handled_key_ &&
           press.timestamp() == handled_timestamp_ && handled_receiver_ &&
           receiver->isAncestorOf(handled_receiver_);  // itself included
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyRelease) {
        // Inside the handler these belong to the box it opened, or to the held key's release.
        if (handler_depth_ == 0) {
            handled_press_ = nullptr;
        }
        return false;
    }
    if (type != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    auto* receiver = static_cast<QWidget*>(watched);
    if (receiver->window() != window_) {
        return false;
    }
    const auto& press = *static_cast<QKeyEvent*>(event);
    if (is_delivery_of_handled_press(press, receiver)) {
        handled_receiver_ = receiver;
        return false;
    }
    // The focused control acts on it itself (Space on a button, the arrows in the map).
    if (press.isAutoRepeat() || takes_key(receiver, press)) {
        return false;
    }
    handled_press_ = nullptr;
    const QPointer<QWidget> still_there(receiver);
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(handler_depth_);
    handler_(press);
    // Still being delivered: its next receivers are this widget's parents.
    handled_press_ = event;
    handled_key_ = press.key();
    handled_timestamp_ = press.timestamp();
    handled_receiver_ = still_there;
    return false;
}

}  // namespace qcm::ui
