#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace qcm::ui {

// Key presses anywhere in one top-level window, whatever widget has the focus, handed to a
// handler once each. The key still reaches the focused widget afterwards, so a letter typed
// in a text box also lands in it.
class WindowKeys : public QObject {
  public:
    // Lives as long as `owner` (the window itself when none is given).
    WindowKeys(QWidget* window, std::function<void(const QKeyEvent&)> handler,
               QObject* owner = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    std::function<void(const QKeyEvent&)> handler_;
    const QEvent* last_press_ = nullptr;
    QPointer<QWidget> last_receiver_;
};

}  // namespace qcm::ui
