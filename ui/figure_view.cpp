#include "ui/figure_view.h"

#include <algorithm>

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

void FigureView::show_figure(const std::optional<std::string>& id) {
    id_ = id;
    available_ = id_ && library_.available(*id_);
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

// Fixed at the height worked out here: a layout given a stretching figure would also squeeze
// the rows that can scroll inside themselves (the answers), hiding part of them.
void FigureView::refit() {
    if (!id_)
        return;
    int height = min_card_height;
    if (!available_) {
        height = missing_label_->sizeHint().height() + 2 * inset;
    } else {
        height = needed_height(width());
        QWidget* content = column_ ? column_->widget() : nullptr;
        if (content != nullptr && content->layout() != nullptr) {
            // At the column's width: wrapped rows are much taller in the layout's size hint.
            const QLayout* rows = content->layout();
            const int whole = rows->hasHeightForWidth()
                                  ? rows->totalHeightForWidth(content->width())
                                  : rows->sizeHint().height();
            const int others = whole - sizeHint().height();
            const int room = column_->viewport()->height() - others;
            height = std::clamp(room, min_card_height, std::max(height, min_card_height));
        }
    }
    if (height != height_) {
        height_ = height;
        setFixedHeight(height_);
        updateGeometry();
    }
}

QSize FigureView::sizeHint() const {
    return {min_width, height_};
}

QSize FigureView::minimumSizeHint() const {
    return {min_width, height_};
}

QRect FigureView::figure_rect() const {
    if (!available_ || !isVisible())
        return {};
    const QRect room = rect().adjusted(inset, inset, -inset, -inset);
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
