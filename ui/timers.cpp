#include "ui/timers.h"

#include <QTimer>

namespace qcm::ui {

Timers::Handle Timers::after(int milliseconds, std::function<void()> callback) {
    const Handle handle = ++next_;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // Never early: a display of whole elapsed seconds must not lag behind a second.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, handle, callback = std::move(callback)] {
        const auto found = timers_.find(handle);
        if (found == timers_.end()) {
            return;
        }
        found->second->deleteLater();
        timers_.erase(found);
        callback();
    });
    timers_.emplace(handle, timer);
    timer->start(milliseconds);
    return handle;
}

void Timers::cancel(Handle handle) {
    const auto found = timers_.find(handle);
    if (found == timers_.end()) {
        return;
    }
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
}

}  // namespace qcm::ui
