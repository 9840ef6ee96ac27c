#include "ui/focus_outline.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTabBar>
#include <QWidget>

#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/theme.h"

namespace qcm::ui {

namespace {

constexpr double minimum_contrast = 3.0;
constexpr int ring_margin = focus_ring_gap + focus_ring_width;

// A widget that draws the focus itself (the question map outlines its current cell).
const char* const own_focus_property = "qcm_own_focus";

// The fill of a look, when it has an opaque one.
std::optional<QColor> look_fill(const QWidget* widget, bool dark) {
    const Look* look = look_of(widget);
    if (look == nullptr || !look->fill || is_transparent(look->fill->pick(dark))) {
        return std::nullopt;
    }
    return to_qcolor(look->fill->pick(dark));
}

// The focus ring itself: a rounded outline, transparent inside, never in the way of the mouse.
class Ring : public QWidget {
  public:
    explicit Ring(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("qcm_focus_ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    QColor colour;
    int radius = theme::corner_radius + ring_margin;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour, focus_ring_width));
        const double half = focus_ring_width / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius, radius);
    }
};

class FocusOutline : public QObject {
  public:
    FocusOutline() : QObject(QCoreApplication::instance()) {
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { follow(now); });
        connect(&Appearance::instance(), &Appearance::changed, this, [this] { place(); });
    }

    void follow(QWidget* now) {
        if (target_ != nullptr) {
            target_->removeEventFilter(this);
            if (auto* bar = qobject_cast<QTabBar*>(target_.data()))
                disconnect(bar, &QTabBar::currentChanged, this, nullptr);
        }
        target_ = now;
        if (target_ != nullptr) {
            target_->installEventFilter(this);
            if (auto* bar = qobject_cast<QTabBar*>(now))
                connect(bar, &QTabBar::currentChanged, this, [this] { place(); });
        }
        place();
    }

    void place() {
        QWidget* target = target_.data();
        const bool wanted = target != nullptr && focus_shown() && target->isVisible() &&
                            !target->isWindow() && target->parentWidget() != nullptr &&
                            !target->property(own_focus_property).toBool();
        if (!wanted) {
            if (ring_ != nullptr)
                ring_->hide();
            return;
        }
        const bool dark = Appearance::instance().dark();
        // A tab's outline runs inside the tab, on its own fill; any other control's around it,
        // on the surface it sits on.
        auto* bar = qobject_cast<QTabBar*>(target);
        QWidget* host = bar != nullptr ? target : target->parentWidget();
        QRect area;
        QColor surface;
        if (bar != nullptr) {
            area = bar->tabRect(bar->currentIndex());
            const Look* look =
                bar->parentWidget() != nullptr ? look_of(bar->parentWidget()) : nullptr;
            surface = look != nullptr ? to_qcolor(look->accent.pick(dark)) : surface_under(bar);
        } else {
            area =
                target->geometry().adjusted(-ring_margin, -ring_margin, ring_margin, ring_margin);
            surface = surface_under(host);
        }
        area &= host->rect();
        if (ring_ == nullptr || ring_->parentWidget() != host) {
            delete ring_.data();
            ring_ = new Ring(host);
        }
        const Look* look = look_of(target);
        ring_->radius = (look != nullptr ? look->radius : theme::corner_radius) +
                        (bar != nullptr ? 0 : ring_margin);
        ring_->colour = focus_ring_color(surface, dark);
        ring_->setGeometry(area);
        ring_->show();
        ring_->raise();
        ring_->update();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == target_) {
            switch (event->type()) {
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::Show:
                case QEvent::Hide:
                case QEvent::ParentChange:
                case QEvent::ZOrderChange:
                    place();
                    break;
                default:
                    break;
            }
        }
        return false;
    }

  private:
    QPointer<QWidget> target_;
    QPointer<Ring> ring_;
};

FocusOutline* outline = nullptr;

}  // namespace

QColor focus_ring_color(const QColor& surface, bool dark) {
    const QColor own = to_qcolor(dark ? palette::focus_ring.dark : palette::focus_ring.light);
    const QColor other = to_qcolor(dark ? palette::focus_ring.light : palette::focus_ring.dark);
    if (contrast_ratio(own, surface) >= minimum_contrast) {
        return own;
    }
    return contrast_ratio(other, surface) > contrast_ratio(own, surface) ? other : own;
}

QColor surface_under(const QWidget* widget) {
    const bool dark = Appearance::instance().dark();
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (const auto fill = look_fill(w, dark)) {
            return *fill;
        }
        if (w->isWindow()) {
            return w->palette().color(QPalette::Window);
        }
    }
    return to_qcolor(theme::window_fill.pick(dark));
}

void start_focus_outline() {
    if (outline == nullptr) {
        outline = new FocusOutline();
    }
}

void draws_own_focus(QWidget* widget) {
    widget->setProperty(own_focus_property, true);
}

void refresh_focus_outline() {
    if (outline != nullptr) {
        outline->place();
    }
}

}  // namespace qcm::ui
