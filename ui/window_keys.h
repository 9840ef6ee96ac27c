#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace qcm::ui {

// Key presses anywhere in one top-level window, whatever widget has the focus, handed to a
// handler once per physical press: a press that no widget accepts travels up the parent
// widgets, even after the handler has opened a modal box and the key's release has come and
// gone inside it, and it is still one press. Auto-repeated presses of a held key are not
// handed over. The key still reaches the focused widget afterwards, so a letter typed in a
// text box also lands in it; a key the focused control acts on itself (ui/accessibility.h,
// takes_key: Enter on a button, the arrows in the map) is left to it alone.
class WindowKeys : public QObject {
  public:
    // Lives as long as `owner` (the window itself when none is given).
    WindowKeys(QWidget* window, std::function<void(const QKeyEvent&)> handler,
               QObject* owner = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Whether this delivery of a press is the one already handed over, on its way up.
    bool is_delivery_of_handled_press(const QKeyEvent& press, QWidget* receiver) const;

    QWidget* window_;
    std::function<void(const QKeyEvent&)> handler_;
    int handler_depth_ = 0;
    // The press last handed over and the widget that last received it. Forgotten as soon as
    // another key event starts outside the handler (a press always starts with its shortcut
    // check, and a held key ends with its release), so a new press at the same address is new.
    const QEvent* handled_press_ = nullptr;
    int handled_key_ = 0;
    quint64 handled_timestamp_ = 0;
    QPointer<QWidget> handled_receiver_;
};

}  // namespace qcm::ui
