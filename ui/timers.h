#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include <QObject>

class QTimer;

namespace qcm::ui {

// One-shot event-loop timers owned by one object: they never fire after it is gone and can be
// cancelled by handle.
class Timers : public QObject {
    Q_OBJECT
  public:
    using Handle = std::uint64_t;

    explicit Timers(QObject* parent = nullptr) : QObject(parent) {}

    Handle after(int milliseconds, std::function<void()> callback);
    // Cancelling a handle that has already run or been cancelled does nothing.
    void cancel(Handle handle);
    std::size_t pending() const { return timers_.size(); }

  private:
    std::map<Handle, QTimer*> timers_;
    Handle next_ = 0;
};

}  // namespace qcm::ui
