#pragma once

#include <functional>
#include <vector>

#include <QAccessible>
#include <QRect>
#include <QString>

class QKeyEvent;
class QWidget;

// What a screen reader says of the windows, and how the keyboard reaches every control: the one
// place where names are made from visible texts, where frames become buttons, and where Tab
// follows the reading order.
namespace qcm::ui {

// A visible text as it is spoken: emoji, pictographic symbols and arrows, mnemonic marks and
// key hints such as "(Enter)" or "(→)" removed, spaces collapsed. "✓ Valider (Enter)" gives
// "Valider", "🔖 Marquer" gives "Marquer", "&Oui" gives "Oui".
QString spoken_text(const QString& visible);

// What the labels inside a widget show, as spoken, in order: what a control inside a card is
// about, for its description.
QString shown_text(const QWidget* widget);

// An explicit name (and description, when the name alone does not say what the control does),
// for a control whose visible text is not enough: a combo box, a text box, a frame. A name
// given here wins over the visible text; call again when the state it tells changes.
void set_accessible(QWidget* widget, const QString& name, const QString& description = {});

// A widget that acts as a button (an answer card, a game's card): Tab reaches it, Space and
// Enter call `press` as a click does, and a screen reader sees a button named by
// set_accessible (or, without a name, by the texts of its labels).
void make_pressable(QWidget* widget, std::function<void()> press);

// The role a screen reader is told for a widget whose own says too little: the loading
// popup is an alert.
void set_role(QWidget* widget, QAccessible::Role role);
// Tells a screen reader that the widget (a window that just opened) is to be read out now.
void announce(QWidget* widget);

// Keeps the keyboard on the same control when parts of a view are rebuilt (a board's cards):
// made before, it notes which old part holds the focus and the focused control's object name;
// `restore` then hands the focus to the control of that name in the part now at the same place.
// Nothing happens while the user works with the mouse.
class FocusKeeper {
  public:
    explicit FocusKeeper(const std::vector<QWidget*>& parts);
    void restore(const std::vector<QWidget*>& parts) const;

  private:
    int part_ = -1;
    QString name_;
};

// A widget drawn as several buttons of its own (the question map's cells, the zones of a
// picture): one Tab stop, whose arrows move between its parts and whose Space and Enter press the
// current one; a screen reader sees each part as a button with its own name. The widget draws
// the focus on its current part itself (draws_own_focus).
class PressableParts {
  public:
    virtual ~PressableParts() = default;
    virtual int part_count() const = 0;
    virtual QString part_name(int index) const = 0;
    virtual QRect part_rect(int index) const = 0;  // in the widget's coordinates
    virtual int current_part() const = 0;          // -1 without parts
    virtual void set_current_part(int index) = 0;
    virtual void press_part(int index) = 0;
};
// Tells a screen reader that the focus is on that part of a focused widget.
void part_focused(QWidget* widget, int index);

// Whether `focused` acts on this key press itself: Space and Enter on a button or a pressable
// widget, the arrows in a grid or a tab bar. A window-wide shortcut then leaves the key to it,
// so that one press never does two things.
bool takes_key(const QWidget* focused, const QKeyEvent& key);

// Whether the focus outline shows: the user is moving with the keyboard (since the last key
// press, until the next mouse press).
bool focus_shown();

// Process-wide, once (setup_toolkit): the accessible names of buttons from their texts, Enter on
// a focused button, Tab and Shift+Tab in reading order, the focus outline and scrolling the
// focused control into view.
void setup_keyboard_access();

}  // namespace qcm::ui
