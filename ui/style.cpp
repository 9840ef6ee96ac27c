#include "ui/style.h"

#include <QPalette>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "ui/appearance.h"

namespace qcm::ui {

namespace {

const char* const look_property = "qcm_look";
const char* const id_property = "qcm_sid";

const char* class_of(Kind kind) {
    switch (kind) {
        case Kind::frame:
            return "QFrame";
        case Kind::label:
            return "QLabel";
        case Kind::button:
            return "QPushButton";
        case Kind::entry:
            return "QLineEdit";
        case Kind::combo:
            return "QComboBox";
        case Kind::textbox:
            return "QPlainTextEdit";
        case Kind::document:
            return "QTextBrowser";
        case Kind::progress:
            return "QProgressBar";
        case Kind::scroll:
            return "QScrollArea";
        case Kind::tabview:
            return "QTabWidget";
        case Kind::checkbox:
            return "QCheckBox";
    }
    return "QWidget";
}

QString px(int value) {
    return QString::number(value) + QStringLiteral("px");
}

class SheetWriter {
  public:
    SheetWriter(int id, const Look& look, bool dark)
        : look_(look),
          dark_(dark),
          self_(QStringLiteral("%1[%2=\"%3\"]")
                    .arg(QLatin1String(class_of(look.kind)), QLatin1String(id_property))
                    .arg(id)) {}

    QString color(const ColorPair& pair) const { return css_color(pair.pick(dark_)); }
    QString fill() const { return look_.fill ? color(*look_.fill) : QStringLiteral("transparent"); }
    QString border() const {
        if (!look_.border || look_.border_width <= 0) {
            return QStringLiteral("none");
        }
        return px(look_.border_width) + QStringLiteral(" solid ") + color(*look_.border);
    }
    const QString& self() const { return self_; }

    void rule(const QString& selector, const QString& body) {
        sheet_ += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    }

    void scroll_bars(const QString& scope) {
        const QString bar = scope + QStringLiteral(" QScrollBar");
        rule(bar + QStringLiteral(":vertical"),
             QStringLiteral("background: transparent; width: 12px; margin: 2px 2px 2px 0;"));
        rule(bar + QStringLiteral(":horizontal"),
             QStringLiteral("background: transparent; height: 12px; margin: 0 2px 2px 2px;"));
        rule(bar + QStringLiteral("::handle"),
             QStringLiteral("background: %1; border-radius: 5px; min-height: 24px; "
                            "min-width: 24px;")
                 .arg(color(look_.bar)));
        rule(bar + QStringLiteral("::handle:hover"),
             QStringLiteral("background: %1;").arg(color(look_.bar_hover)));
        rule(bar + QStringLiteral("::add-line, ") + bar + QStringLiteral("::sub-line"),
             QStringLiteral("width: 0; height: 0; border: none; background: none;"));
        rule(bar + QStringLiteral("::add-page, ") + bar + QStringLiteral("::sub-page"),
             QStringLiteral("background: none;"));
    }

    QString write();

  private:
    const Look& look_;
    bool dark_;
    QString self_;
    QString sheet_;
};

QString SheetWriter::write() {
    const Look& l = look_;
    const QString box = QStringLiteral("background: %1; border: %2; border-radius: %3;")
                            .arg(fill(), border(), px(l.radius));
    switch (l.kind) {
        case Kind::frame:
            rule(self_, box);
            break;
        case Kind::label:
            rule(self_, box + QStringLiteral(" color: %1; padding: %2 %3;")
                                  .arg(color(l.text), px(l.padding_v), px(l.padding_h)));
            rule(self_ + QStringLiteral(":disabled"),
                 QStringLiteral("color: %1;").arg(color(l.text_disabled)));
            break;
        case Kind::button:
            rule(self_, box + QStringLiteral(" color: %1; padding: 0 %2;")
                                  .arg(color(l.text), px(theme::button_text_padding)));
            rule(self_ + QStringLiteral(":hover"),
                 QStringLiteral("background: %1;").arg(color(l.hover)) +
                     (l.hover_text ? QStringLiteral(" color: %1;").arg(color(*l.hover_text))
                                   : QString()));
            rule(self_ + QStringLiteral(":disabled"),
                 QStringLiteral("background: %1; color: %2;").arg(fill(), color(l.text_disabled)));
            break;
        case Kind::entry:
            // Masked entries show every typed character as a bullet, "•".
            rule(self_, box + QStringLiteral(" color: %1; padding: 0 6px; "
                                             "selection-background-color: %2; "
                                             "lineedit-password-character: 8226;")
                                  .arg(color(l.text), color(l.accent)));
            break;
        case Kind::textbox:
        case Kind::document:
            rule(self_,
                 box + QStringLiteral(" color: %1; padding: %2 %3; "
                                      "selection-background-color: %4;")
                           .arg(color(l.text), px(l.padding_v), px(l.padding_h), color(l.accent)));
            scroll_bars(self_);
            break;
        case Kind::combo:
            rule(self_,
                 box + QStringLiteral(" color: %1; padding: 0 34px 0 8px; combobox-popup: 0;")
                           .arg(color(l.text)));
            rule(self_ + QStringLiteral("::drop-down"),
                 QStringLiteral("subcontrol-origin: border; subcontrol-position: top right; "
                                "width: 28px; border: none; background: %1; "
                                "border-top-right-radius: %2; border-bottom-right-radius: %2;")
                     .arg(color(l.accent), px(l.radius)));
            rule(self_ + QStringLiteral("::drop-down:hover"),
                 QStringLiteral("background: %1;").arg(color(l.accent_hover)));
            rule(self_ + QStringLiteral("::down-arrow"), QStringLiteral("image: none;"));
            rule(self_ + QStringLiteral(" QAbstractItemView"),
                 QStringLiteral("background: %1; color: %2; border: none; outline: 0; "
                                "selection-background-color: %3; selection-color: %2;")
                     .arg(color(l.track), color(l.text), color(l.track_hover)));
            break;
        case Kind::progress:
            rule(self_, box + QStringLiteral(" background: %1;").arg(color(l.track)));
            rule(self_ + QStringLiteral("::chunk"),
                 QStringLiteral("background: %1; border-radius: %2;")
                     .arg(color(l.accent), px(l.radius)));
            break;
        case Kind::scroll:
            rule(self_, box);
            rule(self_ + QStringLiteral(" > QWidget#qt_scrollarea_viewport"),
                 QStringLiteral("background: transparent; border: none;"));
            rule(self_ + QStringLiteral(" QWidget#qcm_scroll_content"),
                 QStringLiteral("background: transparent;"));
            scroll_bars(self_);
            break;
        case Kind::tabview:
            rule(self_ + QStringLiteral("::pane"),
                 QStringLiteral("background: %1; border: none; border-radius: %2; top: -14px;")
                     .arg(fill(), px(l.radius)));
            rule(self_ + QStringLiteral("::tab-bar"), QStringLiteral("alignment: center;"));
            rule(self_ + QStringLiteral(" > QTabBar"), QStringLiteral("background: transparent;"));
            rule(self_ + QStringLiteral(" > QTabBar::tab"),
                 QStringLiteral("background: %1; color: %2; border: 3px solid %1; "
                                "padding: 2px 10px; min-height: 20px; margin: 0;")
                     .arg(color(l.track), color(l.text)));
            rule(self_ + QStringLiteral(" > QTabBar::tab:hover"),
                 QStringLiteral("background: %1;").arg(color(l.track_hover)));
            rule(self_ + QStringLiteral(" > QTabBar::tab:selected"),
                 QStringLiteral("background: %1; color: %2;")
                     .arg(color(l.accent), color(l.accent_text)));
            rule(self_ + QStringLiteral(" > QTabBar::tab:selected:hover"),
                 QStringLiteral("background: %1;").arg(color(l.accent_hover)));
            // A locked tab (the others, while an exam runs) reads as out of reach.
            rule(self_ + QStringLiteral(" > QTabBar::tab:disabled"),
                 QStringLiteral("background: %1; color: %2;")
                     .arg(color(l.track), color(l.text_disabled)));
            rule(self_ + QStringLiteral(" > QTabBar::tab:first"),
                 QStringLiteral("border-top-left-radius: %1; border-bottom-left-radius: %1;")
                     .arg(px(l.radius)));
            rule(self_ + QStringLiteral(" > QTabBar::tab:last"),
                 QStringLiteral("border-top-right-radius: %1; border-bottom-right-radius: %1;")
                     .arg(px(l.radius)));
            break;
        case Kind::checkbox:
            // The focus outline is drawn around the box and its text (ui/focus_outline.h).
            rule(self_, QStringLiteral("color: %1; spacing: 6px; background: transparent; "
                                       "outline: none;")
                            .arg(color(l.text)));
            rule(self_ + QStringLiteral("::indicator"),
                 QStringLiteral("width: 18px; height: 18px; border: 3px solid %1; "
                                "border-radius: %2; background: transparent;")
                     .arg(color(*l.border), px(l.radius)));
            rule(self_ + QStringLiteral("::indicator:checked"),
                 QStringLiteral("background: %1;").arg(color(l.accent)));
            break;
    }
    return sheet_;
}

// Re-applies the look of its widget when the appearance changes.
class LookHook : public QObject {
  public:
    LookHook(QWidget* widget, int id) : QObject(widget), widget_(widget), id_(id) {
        connect(&Appearance::instance(), &Appearance::changed, this, [this] { apply(); });
    }

    Look look;

    void apply() {
        const bool dark = Appearance::instance().dark();
        const QString sheet = style_sheet(id_, look, dark);
        if (widget_->styleSheet() != sheet) {
            widget_->setStyleSheet(sheet);
        }
        if (look.kind == Kind::entry || look.kind == Kind::textbox) {
            QPalette palette = widget_->palette();
            palette.setColor(QPalette::PlaceholderText, to_qcolor(look.placeholder.pick(dark)));
            widget_->setPalette(palette);
        }
    }

  private:
    QWidget* widget_;
    int id_;
};

LookHook* hook_of(const QWidget* widget) {
    return dynamic_cast<LookHook*>(widget->property(look_property).value<QObject*>());
}

}  // namespace

QString style_sheet(int style_id, const Look& look, bool dark) {
    return SheetWriter(style_id, look, dark).write();
}

void set_look(QWidget* widget, const Look& look) {
    LookHook* hook = hook_of(widget);
    if (hook == nullptr) {
        static int next_id = 0;
        const int id = ++next_id;
        widget->setProperty(id_property, id);
        hook = new LookHook(widget, id);
        widget->setProperty(look_property, QVariant::fromValue<QObject*>(hook));
    }
    hook->look = look;
    hook->apply();
}

const Look* look_of(const QWidget* widget) {
    const LookHook* hook = hook_of(widget);
    return hook != nullptr ? &hook->look : nullptr;
}

}  // namespace qcm::ui
