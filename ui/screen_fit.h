#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

class QWidget;

namespace qcm::ui {

// Where a window goes so that its frame (title bar and borders) lies inside `available`: its
// size and minimum bounded by the room the decorations leave, its frame moved inside.
struct FrameFit {
    QSize size;
    QSize minimum;
    QPoint frame_position;
};
FrameFit fit_frame(const QRect& frame, const QSize& size, const QSize& minimum,
                   const QRect& available);

// Keeps a top-level window, frame included, inside its screen's available area. The window
// opens at `wanted` or smaller and its minimum never exceeds what the screen can hold. A window
// manager frames a window only once it is shown, and says nothing when it does: after each
// show the window is checked for a moment, and shrunk and moved as soon as its frame is known.
// Later moves by the user are left alone; a minimum that grows later still fits the screen.
class ScreenFit : public QObject {
    Q_OBJECT
  public:
    // `decorations`: the frame another window of this window manager has (frame size minus
    // client size), to size the window right before its own frame is known; empty: none.
    ScreenFit(QWidget* window, QSize wanted, QSize decorations = {});

    // The window's own minimum, kept within the room the screen leaves.
    void set_minimum(QSize minimum);
    // The window's minimum follows what `content` needs at its narrowest: its minimum, and the
    // height its wrapped texts take at that width.
    void follow_content(QWidget* content);
    // Centres the frame on the available area, now and again once the frame is known; a window
    // not centred is placed by the window manager.
    void centre_on_screen();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Bounds the size and the minimum; `place`: moves the frame inside too.
    void fit(bool place);
    void check();
    QSize decorations() const;
    QRect available() const;

    QWidget* window_;
    QWidget* content_ = nullptr;
    QSize minimum_;
    QSize decorations_;
    bool centre_ = false;
    bool fitting_ = false;
    int settled_checks_ = 0;
    QTimer checks_;
    QElapsedTimer shown_;
};

// What `content` needs at its narrowest: its minimum, and the height its wrapped texts take at
// that width.
QSize needed_size(const QWidget* content);

}  // namespace qcm::ui
