#include "ui/accessibility.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>

#include "ui/emoji_text.h"
#include "ui/focus_outline.h"
#include "ui/widgets.h"

namespace qcm::ui {

namespace {

const char* const press_property = "qcm_press";
const char* const role_property = "qcm_role";

bool keyboard_moving = false;

// Pictographs and arrows a screen reader would spell out ("coche", "flèche droite") although
// they only decorate the text. The Latin-1 symbols (°, ©) say something and stay.
bool decoration(char32_t code) {
    if ((code >= 0x2190 && code <= 0x21FF) || (code >= 0x27F0 && code <= 0x27FF) ||
        (code >= 0x2900 && code <= 0x297F) || (code >= 0x2B00 && code <= 0x2BFF)) {
        return true;
    }
    return code >= 0x2000 && QChar::category(code) == QChar::Symbol_Other;
}

// The action a pressable widget runs, kept by the widget.
class PressAction : public QObject {
  public:
    PressAction(QWidget* widget, std::function<void()> press)
        : QObject(widget), press_(std::move(press)) {}
    void run() const {
        if (press_) {
            press_();
        }
    }

  private:
    std::function<void()> press_;
};

const PressAction* press_action_of(const QWidget* widget) {
    return dynamic_cast<const PressAction*>(widget->property(press_property).value<QObject*>());
}

// Clicks a button or runs a pressable widget's action.
void activate(QWidget* widget) {
    if (!widget->isEnabled()) {
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->click();
    } else if (const PressAction* action = press_action_of(widget)) {
        action->run();
    }
}

// What the labels inside a widget show, in order: the name of a frame that acts as a button.
QString label_texts(const QWidget* widget) {
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && !label->isHidden()) {
            texts << label->text();
        }
    }
    return texts.join(QStringLiteral(", "));
}

// A button, a check box or a frame that acts as one, named from what it shows unless a name
// was given, with the press (or toggle) action a screen reader offers.
class ControlInterface : public QAccessibleWidget {
  public:
    ControlInterface(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name) {
            return QAccessibleWidget::text(kind);
        }
        if (!widget()->accessibleName().isEmpty()) {
            return widget()->accessibleName();
        }
        const auto* button = qobject_cast<const QAbstractButton*>(widget());
        const QString shown =
            button != nullptr && !button->text().isEmpty() ? button->text() : label_texts(widget());
        return spoken_text(shown);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget())) {
            state.checkable = button->isCheckable();
            state.checked = button->isChecked();
            state.pressed = button->isDown();
            if (const auto* push = qobject_cast<const QPushButton*>(button)) {
                state.defaultButton = push->isDefault();
            }
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled() && role() != QAccessible::AlertMessage) {
            const auto* button = qobject_cast<const QAbstractButton*>(widget());
            names.prepend(button != nullptr && button->isCheckable()
                              ? QAccessibleActionInterface::toggleAction()
                              : QAccessibleActionInterface::pressAction());
        }
        return names;
    }

    void doAction(const QString& name) override {
        if (name == QAccessibleActionInterface::pressAction() ||
            name == QAccessibleActionInterface::toggleAction()) {
            activate(widget());
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == QAccessibleActionInterface::pressAction() ||
            name == QAccessibleActionInterface::toggleAction()) {
            return {QStringLiteral("Space"), QStringLiteral("Return")};
        }
        return QAccessibleWidget::keyBindingsForAction(name);
    }
};

// A read-only combo box named by its given name (Qt's own names it by its current entry on
// Linux, empty before a choice), its entry as its value; a screen reader can open its list.
class ComboInterface : public QAccessibleWidget {
  public:
    explicit ComboInterface(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return combo()->currentText();
        }
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return spoken_text(combo()->currentText());
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = combo()->view()->isVisible();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{QAccessibleActionInterface::showMenuAction()} +
               QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == QAccessibleActionInterface::showMenuAction() ||
            name == QAccessibleActionInterface::pressAction()) {
            combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

  private:
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
};

// One part as a screen reader sees it: a button named by the part, inside its widget.
class PartInterface : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    PartInterface(QWidget* widget, PressableParts* parts, int index)
        : widget_(widget), parts_(parts), index_(index) {}

    bool isValid() const override { return widget_ != nullptr && index_ < parts_->part_count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QAccessibleInterface* owner = parent();
        return owner != nullptr ? owner->window() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return widget_ != nullptr ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        return isValid() && kind == QAccessible::Name ? parts_->part_name(index_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QRect part = parts_->part_rect(index_);
        return {widget_->mapToGlobal(part.topLeft()), part.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.focused = widget_->hasFocus() && parts_->current_part() == index_;
        state.invisible = !widget_->isVisible();
        state.disabled = !widget_->isEnabled();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        if (!isValid()) {
            return;
        }
        if (name == pressAction()) {
            parts_->press_part(index_);
        } else if (name == setFocusAction()) {
            parts_->set_current_part(index_);
            widget_->setFocus(Qt::OtherFocusReason);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int index() const { return index_; }

  private:
    QPointer<QWidget> widget_;
    PressableParts* parts_;
    int index_;
};

// The widget: a group of buttons, one child per part, the current one focused with the widget.
class PartsInterface : public QAccessibleWidget {
  public:
    PartsInterface(QWidget* widget, PressableParts* parts)
        : QAccessibleWidget(widget, QAccessible::Grouping), parts_(parts) {}
    ~PartsInterface() override {
        for (const QAccessible::Id id : children_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return parts_->part_count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        while (static_cast<int>(children_.size()) <= index) {
            children_.push_back(QAccessible::registerAccessibleInterface(
                new PartInterface(widget(), parts_, static_cast<int>(children_.size()))));
        }
        return QAccessible::accessibleInterface(children_[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* part = dynamic_cast<const PartInterface*>(child);
        return part != nullptr && part->index() < childCount() ? part->index() : -1;
    }
    QAccessibleInterface* focusChild() const override {
        return widget()->hasFocus() ? child(parts_->current_part()) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint point = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i) {
            if (parts_->part_rect(i).contains(point)) {
                return child(i);
            }
        }
        return nullptr;
    }

  private:
    PressableParts* parts_;
    mutable std::vector<QAccessible::Id> children_;
};

QAccessibleInterface* interface_for(const QString& class_name, QObject* object) {
    // Asked once per class up the object's hierarchy: answer for the object's own class only.
    if (object == nullptr || !object->isWidgetType() ||
        class_name != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (auto* parts = dynamic_cast<PressableParts*>(widget)) {
        return new PartsInterface(widget, parts);
    }
    if (auto* combo = qobject_cast<ComboBox*>(widget)) {
        return new ComboInterface(combo);
    }
    const QVariant role = widget->property(role_property);
    if (role.isValid()) {
        return new ControlInterface(widget, static_cast<QAccessible::Role>(role.toInt()));
    }
    if (qobject_cast<QCheckBox*>(widget) != nullptr) {
        return new ControlInterface(widget, QAccessible::CheckBox);
    }
    if (qobject_cast<QPushButton*>(widget) != nullptr) {
        return new ControlInterface(widget, QAccessible::Button);
    }
    return nullptr;
}

// A widget given a role after a screen reader first asked for it gets a new interface.
void renew_interface(QWidget* widget) {
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(widget);
    const QVariant role = widget->property(role_property);
    if (current != nullptr && role.isValid() && current->role() != role.toInt()) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
    }
}

// Reading order: a layout's items in order (a grid's by row, then column), the widgets outside
// any layout by their place on screen, top to bottom and left to right.
bool focus_stop(const QWidget* widget) {
    return widget->isVisible() && widget->isEnabled() && widget->focusProxy() == nullptr &&
           (widget->focusPolicy() & Qt::TabFocus) != 0;
}

void collect(QWidget* widget, std::vector<QWidget*>& order);

void visit(QWidget* widget, std::vector<QWidget*>& order) {
    if (widget->isWindow() || !widget->isVisible()) {
        return;
    }
    if (focus_stop(widget)) {
        order.push_back(widget);
        // Their parts are theirs: a text box's viewport, a combo box's list.
        if (qobject_cast<QAbstractScrollArea*>(widget) != nullptr ||
            qobject_cast<QComboBox*>(widget) != nullptr) {
            return;
        }
    }
    collect(widget, order);
}

void collect_layout(QLayout* layout, std::vector<QWidget*>& order, std::vector<QWidget*>& laid) {
    std::vector<int> items(static_cast<std::size_t>(layout->count()));
    for (int i = 0; i < layout->count(); ++i) {
        items[static_cast<std::size_t>(i)] = i;
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        const auto cell = [grid](int index) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            return std::make_pair(row, column);
        };
        std::stable_sort(items.begin(), items.end(),
                         [&](int a, int b) { return cell(a) < cell(b); });
    } else if (auto* box = qobject_cast<QBoxLayout*>(layout);
               box != nullptr && (box->direction() == QBoxLayout::RightToLeft ||
                                  box->direction() == QBoxLayout::BottomToTop)) {
        std::reverse(items.begin(), items.end());
    }
    for (int index : items) {
        QLayoutItem* item = layout->itemAt(index);
        if (QWidget* widget = item->widget()) {
            laid.push_back(widget);
            visit(widget, order);
        } else if (QLayout* inner = item->layout()) {
            collect_layout(inner, order, laid);
        }
    }
}

void collect(QWidget* widget, std::vector<QWidget*>& order) {
    std::vector<QWidget*> laid;
    if (QLayout* layout = widget->layout()) {
        collect_layout(layout, order, laid);
    }
    std::vector<QWidget*> free;
    for (QObject* child : widget->children()) {
        if (child->isWidgetType() && std::find(laid.begin(), laid.end(), child) == laid.end()) {
            free.push_back(static_cast<QWidget*>(child));
        }
    }
    std::stable_sort(free.begin(), free.end(), [](const QWidget* a, const QWidget* b) {
        return std::make_pair(a->y(), a->x()) < std::make_pair(b->y(), b->x());
    });
    for (QWidget* child : free) {
        visit(child, order);
    }
}

// Tab and Shift+Tab then visit the window's controls in that order, however they were built.
void apply_reading_order(QWidget* window) {
    std::vector<QWidget*> order;
    collect(window, order);
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

// Every scrolling frame around the widget brings it into sight.
void bring_into_sight(QWidget* widget) {
    for (QWidget* parent = widget->parentWidget(); parent != nullptr && !parent->isWindow();
         parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(parent);
            area != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(widget)) {
            area->ensureWidgetVisible(widget, 10, 10);
        }
    }
}

bool navigation_key(int key) {
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return false;
    }
}

bool activation_key(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

void set_keyboard_moving(bool moving) {
    if (keyboard_moving == moving) {
        return;
    }
    keyboard_moving = moving;
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->update();  // a widget that draws its own focus
    }
    refresh_focus_outline();
}

class KeyboardAccess : public QObject {
  public:
    KeyboardAccess() : QObject(QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                set_keyboard_moving(false);
                break;
            case QEvent::FocusIn:
                if (keyboard_moving) {
                    bring_into_sight(widget);
                }
                break;
            case QEvent::KeyPress:
                return key_press(widget, *static_cast<QKeyEvent*>(event));
            default:
                break;
        }
        return false;
    }

  private:
    static bool key_press(QWidget* widget, const QKeyEvent& key) {
        // Only the press's first receiver, the focused widget: not its parents on the way up.
        if (widget != QApplication::focusWidget()) {
            return false;
        }
        const Qt::KeyboardModifiers modifiers =
            key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (navigation_key(key.key()) && modifiers == Qt::NoModifier) {
            set_keyboard_moving(true);
        }
        if ((key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
            modifiers == Qt::NoModifier && !widget->window()->inherits("QFileDialog")) {
            apply_reading_order(widget->window());
            return false;  // Qt moves the focus along the order just set
        }
        if (!activation_key(key.key()) || modifiers != Qt::NoModifier || key.isAutoRepeat()) {
            return false;
        }
        if (press_action_of(widget) != nullptr) {
            activate(widget);
            return true;
        }
        // A button takes Space itself; Enter too in a dialog, where it is a default button.
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (button != nullptr && key.key() != Qt::Key_Space &&
            qobject_cast<QDialog*>(widget->window()) == nullptr) {
            activate(button);
            return true;
        }
        return false;
    }
};

}  // namespace

QString spoken_text(const QString& visible) {
    QString kept;
    kept.reserve(visible.size());
    for (const TextRun& run : emoji_runs(visible)) {
        if (run.emoji) {
            kept += QLatin1Char(' ');
            continue;
        }
        const QString part = visible.mid(run.start, run.length);
        for (int i = 0; i < part.size(); ++i) {
            const QChar unit = part.at(i);
            char32_t code = unit.unicode();
            int width = 1;
            if (unit.isHighSurrogate() && i + 1 < part.size() && part.at(i + 1).isLowSurrogate()) {
                code = QChar::surrogateToUcs4(unit, part.at(i + 1));
                width = 2;
            }
            if (code == u'&' && i + 1 < part.size()) {
                kept += part.at(++i);  // a mnemonic mark: "&Oui", "&&"
                continue;
            }
            if (decoration(code) || code == 0xFE0E || code == 0xFE0F || code == 0x200D ||
                code == u'\n' || code == u'\t' || code == u'\r') {
                kept += QLatin1Char(' ');
            } else {
                kept += part.mid(i, width);
            }
            i += width - 1;
        }
    }
    // Key hints: "(Enter)", and "(→)" once its arrow is gone.
    static const QRegularExpression key_hint(
        QStringLiteral(
            R"(\(\s*(?:Enter|Entrée|Entree|Échap|Esc|Espace|Tab|Ctrl\s*\+\s*\S+)?\s*\))"),
        QRegularExpression::CaseInsensitiveOption);
    kept.replace(key_hint, QStringLiteral(" "));
    // Plain spaces collapse; a no-break space stays where the typography put it (before "!").
    static const QRegularExpression spaces(QStringLiteral(" {2,}"));
    kept.replace(spaces, QStringLiteral(" "));
    static const QRegularExpression ends(QStringLiteral("^[ \u00a0\u202f]+|[ \u00a0\u202f]+$"));
    kept.remove(ends);
    // A space left before a no-break one by a removed emoji: "Commencer \u00a0!".
    static const QRegularExpression doubled(
        QStringLiteral(" (?=[\u00a0\u202f])|(?<=[\u00a0\u202f]) "));
    kept.remove(doubled);
    return kept;
}

void set_accessible(QWidget* widget, const QString& name, const QString& description) {
    if (widget->accessibleName() != name) {
        widget->setAccessibleName(name);
    }
    if (widget->accessibleDescription() != description) {
        widget->setAccessibleDescription(description);
    }
}

void make_pressable(QWidget* widget, std::function<void()> press) {
    auto* action = new PressAction(widget, std::move(press));
    widget->setProperty(press_property, QVariant::fromValue<QObject*>(action));
    widget->setProperty(role_property, static_cast<int>(QAccessible::Button));
    widget->setFocusPolicy(Qt::TabFocus);
    renew_interface(widget);
}

void set_role(QWidget* widget, QAccessible::Role role) {
    widget->setProperty(role_property, static_cast<int>(role));
    renew_interface(widget);
}

void part_focused(QWidget* widget, int index) {
    QAccessibleEvent event(widget, QAccessible::Focus);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

void announce(QWidget* widget) {
    QAccessibleEvent event(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

FocusKeeper::FocusKeeper(const std::vector<QWidget*>& parts) {
    const QWidget* focused = QApplication::focusWidget();
    if (!keyboard_moving || focused == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] != nullptr && (parts[i] == focused || parts[i]->isAncestorOf(focused))) {
            part_ = static_cast<int>(i);
            name_ = parts[i] == focused ? QString() : focused->objectName();
            return;
        }
    }
}

void FocusKeeper::restore(const std::vector<QWidget*>& parts) const {
    if (part_ < 0 || parts.empty()) {
        return;
    }
    QWidget* part = parts[std::min(static_cast<std::size_t>(part_), parts.size() - 1)];
    QWidget* target = name_.isEmpty() || part == nullptr ? part : part->findChild<QWidget*>(name_);
    if (target == nullptr) {
        target = part;
    }
    if (target == nullptr) {
        return;
    }
    // After the layout has shown the new part (its own queued call).
    QMetaObject::invokeMethod(
        target,
        [target] {
            if (target->isVisible() && target->isEnabled() &&
                (target->focusPolicy() & Qt::TabFocus) != 0) {
                target->setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
}

QString shown_text(const QWidget* widget) {
    return spoken_text(label_texts(widget));
}

bool takes_key(const QWidget* focused, const QKeyEvent& key) {
    if (focused == nullptr || (key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    const int code = key.key();
    if (activation_key(code)) {
        return qobject_cast<const QAbstractButton*>(focused) != nullptr ||
               press_action_of(focused) != nullptr ||
               dynamic_cast<const PressableParts*>(focused) != nullptr;
    }
    if (navigation_key(code) && code != Qt::Key_Tab && code != Qt::Key_Backtab) {
        return dynamic_cast<const PressableParts*>(focused) != nullptr ||
               (qobject_cast<const QTabBar*>(focused) != nullptr &&
                (code == Qt::Key_Left || code == Qt::Key_Right));
    }
    return false;
}

bool focus_shown() {
    return keyboard_moving;
}

void setup_keyboard_access() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    QAccessible::installFactory(interface_for);
    new KeyboardAccess();
    start_focus_outline();
}

}  // namespace qcm::ui
