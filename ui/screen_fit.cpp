#include "ui/screen_fit.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace qcm::ui {

namespace {

// How often, and how long after a show, the window is checked for its frame.
constexpr int check_ms = 50;
constexpr int watch_ms = 3000;
// Checks in a row that find the frame known and inside before the watch ends.
constexpr int settled_after = 3;

}  // namespace

FrameFit fit_frame(const QRect& frame, const QSize& size, const QSize& minimum,
                   const QRect& available) {
    const QSize decorations = (frame.size() - size).expandedTo(QSize(0, 0));
    const QSize room = (available.size() - decorations).expandedTo(QSize(1, 1));
    FrameFit fit;
    fit.minimum = minimum.boundedTo(room);
    fit.size = size.boundedTo(room).expandedTo(fit.minimum);
    const QSize outer = fit.size + decorations;
    const int left = std::clamp(frame.left(), available.left(),
                                std::max(available.left(), available.right() + 1 - outer.width()));
    const int top = std::clamp(frame.top(), available.top(),
                               std::max(available.top(), available.bottom() + 1 - outer.height()));
    fit.frame_position = QPoint(left, top);
    return fit;
}

QSize needed_size(const QWidget* content) {
    QSize need = content->minimumSizeHint().expandedTo(content->minimumSize());
    if (content->hasHeightForWidth()) {
        need.setHeight(std::max(need.height(), content->heightForWidth(need.width())));
    }
    return need.expandedTo(QSize(0, 0));
}

ScreenFit::ScreenFit(QWidget* window, QSize wanted, QSize decorations)
    : QObject(window), window_(window), decorations_(decorations) {
    checks_.setInterval(check_ms);
    connect(&checks_, &QTimer::timeout, this, [this] { check(); });
    window_->installEventFilter(this);
    const QRect area = available();
    const FrameFit first = fit_frame(QRect(area.topLeft(), wanted + decorations_), wanted,
                                     window_->minimumSize(), area);
    window_->resize(first.size);
}

void ScreenFit::set_minimum(QSize minimum) {
    minimum_ = minimum;
    fit(checks_.isActive());
}

void ScreenFit::follow_content(QWidget* content) {
    content_ = content;
    content_->installEventFilter(this);
    if (QLayout* layout = content_->layout()) {
        layout->activate();
    }
    set_minimum(needed_size(content_));
}

void ScreenFit::centre_on_screen() {
    centre_ = true;
    const QRect area = available();
    const QSize outer = window_->size() + decorations();
    window_->move(area.left() + (area.width() - outer.width()) / 2,
                  area.top() + (area.height() - outer.height()) / 2);
}

QRect ScreenFit::available() const {
    const QScreen* screen = window_->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

QSize ScreenFit::decorations() const {
    const QSize framed = window_->frameGeometry().size() - window_->size();
    return window_->isVisible() && !framed.isNull() ? framed : decorations_;
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        // The layout answers with its new minimum once it has run.
        QMetaObject::invokeMethod(
            this, [this] { set_minimum(needed_size(content_)); }, Qt::QueuedConnection);
    } else if (watched == window_) {
        switch (event->type()) {
            case QEvent::Show:
                settled_checks_ = 0;
                shown_.start();
                checks_.start();
                fit(true);
                break;
            case QEvent::Hide:
                checks_.stop();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (checks_.isActive()) {
                    fit(true);
                }
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ScreenFit::check() {
    fit(true);
    const bool framed = window_->frameGeometry().size() != window_->size();
    const bool inside = available().contains(window_->frameGeometry());
    settled_checks_ = framed && inside ? settled_checks_ + 1 : 0;
    if (settled_checks_ >= settled_after || shown_.elapsed() > watch_ms) {
        checks_.stop();
    }
}

void ScreenFit::fit(bool place) {
    if (fitting_ || window_->isMaximized() || window_->isFullScreen()) {
        return;
    }
    fitting_ = true;
    const bool visible = window_->isVisible();
    const bool framed = visible && window_->frameGeometry().size() != window_->size();
    const QSize decorated = window_->size() + decorations();
    const QRect frame(window_->frameGeometry().topLeft(), decorated);
    const QRect area = available();
    const FrameFit fit = fit_frame(frame, window_->size(), minimum_, area);
    QPoint position = fit.frame_position;
    if (centre_ && framed) {
        const QSize outer = fit.size + (decorated - window_->size());
        position = QPoint(area.left() + (area.width() - outer.width()) / 2,
                          area.top() + (area.height() - outer.height()) / 2);
        centre_ = false;
    }
    if (window_->minimumSize() != fit.minimum) {
        window_->setMinimumSize(fit.minimum);
    }
    if (window_->size() != fit.size) {
        window_->resize(fit.size);
    }
    // Placed by the window manager until then, where it chooses; and once it has settled,
    // where the user puts it.
    if (place && framed && position != frame.topLeft()) {
        window_->move(position);
    }
    fitting_ = false;
}

}  // namespace qcm::ui
