#pragma once

// What every GUI test program shares: UTF-8 text, widgets found by object name, clicks and keys,
// running the event loop's due work, and real modal boxes closed from a timer.
#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "ui/color.h"
#include "ui/text.h"

class QDialog;

QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* out);  // quoted, in test failures
QT_END_NAMESPACE

namespace qcm::ui {
struct Look;
void PrintTo(const ColorPair& pair, std::ostream* out);
}  // namespace qcm::ui

namespace qcm::testing {

using ui::u8;

// The toolkit look of a widget; a test failure (and an empty look) when it has none.
const ui::Look& look(const QWidget* widget);

// The widget of that class and object name under `root`; a test failure when there is none.
template <class Widget>
Widget* find_widget(const QWidget* root, const QString& name) {
    auto* found = root->findChild<Widget*>(name);
    if (found == nullptr) {
        ADD_FAILURE() << "no widget named " << name.toStdString();
    }
    return found;
}

void click(QWidget* widget);                           // a left click in its middle
void press(QWidget* target, Qt::Key key);              // one key, no modifier
void type_text(QWidget* target, const QString& text);  // character by character

// Runs what the event loop has due: posted events, deferred deletions and the zero-delay timers
// set so far.
void settle();

// The widget can be brought into sight: once every scroll area around it has scrolled to it,
// it shows whole inside its window and their viewports, or, larger than they are, fills them.
void expect_reachable(QWidget* widget);
// Every widget named here under `window` is reachable, and none of the texts shown in the window
// is cut: each label is at least as large as its text needs (wrapped: at its width).
void expect_reachable(QWidget* window, const QStringList& names);
void expect_no_text_cut(QWidget* window);
// Every text the window shows (labels, buttons, lists, text boxes, accessible names) has a
// no-break space, never a plain one, before "?", "!", ":" and ";".
void expect_no_break_before_high_punctuation(QWidget* window);

// While it lives, each real modal dialog (message box, file dialog) is handed once to `act` as
// soon as it is on screen, its own event loop running; its title, text and visible buttons are
// noted first. By default the box is accepted.
class ModalBoxCloser {
  public:
    struct Seen {
        QString title;
        QString text;         // a message box's text; empty for another dialog
        QStringList buttons;  // the visible buttons' texts, sorted
    };
    using Act = std::function<void(QDialog* box)>;

    explicit ModalBoxCloser(Act act = {});
    ~ModalBoxCloser();
    ModalBoxCloser(const ModalBoxCloser&) = delete;
    ModalBoxCloser& operator=(const ModalBoxCloser&) = delete;

    const std::vector<Seen>& seen() const { return seen_; }

  private:
    void poll();

    Act act_;
    QTimer timer_;
    std::vector<Seen> seen_;
    QList<QPointer<QDialog>> handled_;
};

}  // namespace qcm::testing
