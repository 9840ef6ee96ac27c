#include "ui/figure_view.h"

#include <algorithm>

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include "ui/accessibility.h"
#include "ui/figure_dialog.h"
#include "ui/figure_library.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace qcm::ui {

namespace {

constexpr int border_width = 1;
constexpr int inset = FigureView::padding + border_width;
constexpr int min_width = 160;

}  // namespace

FigureView::FigureView(QWidget* parent, const FigureLibrary& library)
    : QFrame(parent), library_(library) {
    Look look;
    look.kind = Kind::frame;
    look.fill = ColorPair(palette::figure_card);
    look.border = ColorPair(palette::figure_card_border);
    look.border_width = border_width;
    look.radius = 8;
    set_look(this, look);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    missing_label_ =
        make_label(this, u8("Figure indisponible"),
                   LabelOptions().sized(13, true).colored(palette::figure_missing_text));
    missing_label_->setObjectName(QStringLiteral("figure_missing_label"));
    missing_label_->hide();
    // Over the card's corner, so that a figure shown small says it can be seen large.
    zoom_hint_ = make_label(this, u8("🔍 Agrandir"),
                            LabelOptions().sized(11).colored(palette::figure_hint_text));
    zoom_hint_->setObjectName(QStringLiteral("figure_zoom_hint"));
    zoom_hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Space or Enter opens it full size, as a click does; Tab reaches it only with a figure.
    make_pressable(this, [this] { open_full_size(); });
    set_accessible(this, u8("Figure de la question"), u8("Entrée pour la voir en grand"));
    hide();
}

void FigureView::fill_room_of(QScrollArea* column) {
    if (column_) {
        column_->viewport()->removeEventFilter(this);
        if (column_->widget() != nullptr)
            column_->widget()->removeEventFilter(this);
    }
    column_ = column;
    column_->viewport()->installEventFilter(this);
    if (column_->widget() != nullptr)
        column_->widget()->installEventFilter(this);
    refit();
}

void FigureView::share_row(QBoxLayout* row, std::function<int(int)> neighbour_height,
                           int neighbour_min_width) {
    row_ = row;
    neighbour_height_ = std::move(neighbour_height);
    neighbour_min_width_ = neighbour_min_width;
}

void FigureView::show_figure(const std::optional<std::string>& id) {
    id_ = id;
    available_ = id_ && library_.available(*id_);
    if (!available_)
        set_beside(false);
    if (!id_) {
        hide();
        return;
    }
    missing_label_->setVisible(!available_);
    zoom_hint_->setVisible(available_);
    setCursor(available_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Only a figure that can be shown is a button; a missing one is a picture that says so.
    setFocusPolicy(available_ ? Qt::TabFocus : Qt::NoFocus);
    set_role(this, available_ ? QAccessible::Button : QAccessible::Graphic);
    set_accessible(this, available_ ? u8("Figure de la question") : u8("Figure indisponible"),
                   available_ ? u8("Entrée pour la voir en grand") : QString());
    setToolTip(available_ ? u8("Cliquer pour voir la figure en grand") : QString());
    show();
    refit();
    update();
}

int FigureView::needed_height(int width) const {
    const QSize real = library_.real_size(*id_);
    const QSize fitted = fitted_size(real, QSize(std::max(1, width - 2 * inset), real.height()));
    return std::max(fitted.height() + 2 * inset, min_card_height);
}

void FigureView::set_beside(bool beside) {
    if (beside == beside_ || row_ == nullptr)
        return;
    beside_ = beside;
    row_->setDirection(beside_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (!beside_) {
        width_ = 0;
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    emit beside_changed(beside_);
}

// Beside the answers the figure fills its card's width: the hint goes above it, not over it.
int FigureView::hint_strip() const {
    return beside_ ? zoom_hint_->sizeHint().height() : 0;
}

std::optional<int> FigureView::room(int own) const {
    QWidget* content = column_ ? column_->widget() : nullptr;
    if (content == nullptr || content->layout() == nullptr)
        return std::nullopt;
    // At the column's width: wrapped rows are much taller in the layout's size hint.
    const QLayout* rows = content->layout();
    const int whole = rows->hasHeightForWidth() ? rows->totalHeightForWidth(content->width())
                                                : rows->sizeHint().height();
    return column_->viewport()->height() - (whole - own);
}

// Fixed at the size worked out here: a layout given a stretching figure would also squeeze
// the rows that can scroll inside themselves (the answers), hiding part of them.
void FigureView::refit() {
    if (!id_)
        return;
    QSize size(width_, min_card_height);
    if (!available_) {
        size.setHeight(missing_label_->sizeHint().height() + 2 * inset);
    } else if (const std::optional<QSize> beside = row_ ? beside_size() : std::nullopt) {
        set_beside(true);
        size = *beside;
    } else {
        // Answers too long to stand beside the figure: above them, the figure gives way.
        set_beside(false);
        size.setWidth(0);
        int height = needed_height(width());
        if (const std::optional<int> room_left = room(sizeHint().height()))
            height = std::clamp(*room_left, min_card_height, std::max(height, min_card_height));
        size.setHeight(height);
    }
    if (size.height() != height_ || size.width() != width_) {
        height_ = size.height();
        width_ = size.width();
        if (width_ > 0)
            setFixedSize(width_, height_);
        else
            setFixedHeight(height_);
        updateGeometry();
    }
}

// The widest figure, never beyond 100 % nor taller than the room, that leaves the neighbour
// a width at which it fits the room too; the card as tall as the row.
std::optional<QSize> FigureView::beside_size() const {
    const int row_width = row_->geometry().width() - row_->spacing();
    if (row_width <= 0)
        return std::nullopt;
    const int room_left =
        std::max(room(row_->sizeHint().height()).value_or(QWIDGETSIZE_MAX), min_card_height);
    const QSize real = library_.real_size(*id_);
    const auto card_at = [&](int width) {
        const QSize chrome(inset * 2, zoom_hint_->sizeHint().height() + inset * 2);
        const QSize inner = QSize(width, room_left) - chrome;
        return fitted_size(real, inner.boundedTo(real)) + chrome;
    };
    const auto fits = [&](int width) {
        return neighbour_height_(row_width - card_at(width).width()) <= room_left;
    };
    int low = min_width;
    int high = std::max(low, std::min(real.width() + 2 * inset, row_width - neighbour_min_width_));
    // The neighbour's height only grows as the figure widens.
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    if (!fits(low))
        return std::nullopt;
    const QSize card = card_at(low);
    return QSize(card.width(), std::max({card.height(), neighbour_height_(row_width - card.width()),
                                         min_card_height}));
}

QSize FigureView::sizeHint() const {
    return {width_ > 0 ? width_ : min_width, height_};
}

QSize FigureView::minimumSizeHint() const {
    return sizeHint();
}

QRect FigureView::figure_rect() const {
    if (!available_ || !isVisible())
        return {};
    const QRect room = rect().adjusted(inset, inset + hint_strip(), -inset, -inset);
    const QSize real = library_.real_size(*id_);
    // Never beyond 100 %: a small diagram is not blown up to the card's width.
    const QSize size = fitted_size(real, room.size().boundedTo(real));
    if (size.isEmpty())
        return {};
    return QRect(QPoint(room.x() + (room.width() - size.width()) / 2,
                        room.y() + (room.height() - size.height()) / 2),
                 size);
}

void FigureView::refit_soon() {
    if (refit_pending_)
        return;
    refit_pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refit_pending_ = false;
            refit();
        },
        Qt::QueuedConnection);
}

bool FigureView::eventFilter(QObject* watched, QEvent* event) {
    if (column_ && ((watched == column_->viewport() && event->type() == QEvent::Resize) ||
                    (watched == column_->widget() && event->type() == QEvent::LayoutRequest))) {
        refit_soon();
    }
    return QFrame::eventFilter(watched, event);
}

void FigureView::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const QRect target = figure_rect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), library_.pixmap(*id_, target.size(), devicePixelRatioF()));
}

void FigureView::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const QRect inside = rect().adjusted(inset, inset, -inset, -inset);
    missing_label_->setGeometry(inside);
    const QSize hint = zoom_hint_->sizeHint();
    zoom_hint_->setGeometry(inside.right() + 1 - hint.width(), inside.top(), hint.width(),
                            hint.height());
    refit_soon();
}

void FigureView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open_full_size();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void FigureView::open_full_size() {
    if (!available_)
        return;
    FigureDialog dialog(window(), library_, *id_);
    dialog.exec();
}

}  // namespace qcm::ui
