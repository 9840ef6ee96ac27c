#include "ui/cell_grid.h"

#include <algorithm>

#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/focus_outline.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace qcm::ui {

CellGrid::CellGrid(QWidget* parent, int columns, int cell_height, int spacing)
    : QWidget(parent), columns_(columns), cell_height_(cell_height), spacing_(spacing) {
    setMouseTracking(true);
    setFont(ui::font());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::TabFocus);
    draws_own_focus(this);
    connect(&Appearance::instance(), &Appearance::changed, this, [this] { update(); });
    if (parent != nullptr)
        parent->installEventFilter(this);
}

void CellGrid::set_cells(std::vector<Cell> cells, std::vector<QString> names) {
    const bool resized = rows() != static_cast<int>((cells.size() + columns_ - 1) / columns_);
    cells_ = std::move(cells);
    names_ = std::move(names);
    current_ = cells_.empty() ? -1 : std::clamp(current_, 0, static_cast<int>(cells_.size()) - 1);
    hovered_ = -1;
    hover_under_pointer();
    pressed_ = -1;
    if (resized) {
        updateGeometry();
    }
    update();
}

QString CellGrid::cell_name(int index) const {
    if (index < 0 || index >= static_cast<int>(cells_.size())) {
        return {};
    }
    const auto at = static_cast<std::size_t>(index);
    return at < names_.size() && !names_[at].isEmpty() ? names_[at] : spoken_text(cells_[at].text);
}

void CellGrid::set_current(int index) {
    if (cells_.empty()) {
        return;
    }
    const int wanted = std::clamp(index, 0, static_cast<int>(cells_.size()) - 1);
    if (wanted == current_) {
        return;
    }
    if (current_ >= 0) {
        update(cell_rect(current_).adjusted(-spacing_, -spacing_, spacing_, spacing_));
    }
    current_ = wanted;
    update(cell_rect(current_).adjusted(-spacing_, -spacing_, spacing_, spacing_));
    if (hasFocus()) {
        show_current();
    }
}

void CellGrid::press_cell(int index) {
    if (index >= 0 && index < static_cast<int>(cells_.size())) {
        emit cell_clicked(index);
    }
}

// The current cell in sight in the scrolling frame around the grid, and told to a screen reader.
void CellGrid::show_current() {
    if (current_ < 0) {
        return;
    }
    for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(parent);
            area != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(this)) {
            const QRect cell = cell_rect(current_);
            const QPoint centre = mapTo(area->widget(), cell.center());
            area->ensureVisible(centre.x(), centre.y(), cell.width() / 2 + 2 * spacing_,
                                cell.height() / 2 + 2 * spacing_);
            break;
        }
    }
    part_focused(this, current_);
}

void CellGrid::set_marker(QString marker, int pixel_size, std::optional<ColorPair> plate) {
    marker_ = std::move(marker);
    marker_px_ = pixel_size;
    marker_plate_ = std::move(plate);
    update();
}

// Whole inside the cell's top-right corner, sized by the glyph's own metrics.
QRect CellGrid::marker_rect(const QRect& cell) const {
    const QFontMetrics metrics(ui::font(marker_px_));
    const QSize glyph(metrics.horizontalAdvance(marker_), metrics.height());
    return QRect(cell.right() - glyph.width() - 1, cell.top() + 1, glyph.width(), glyph.height());
}

int CellGrid::rows() const {
    return static_cast<int>((cells_.size() + columns_ - 1) / columns_);
}

int CellGrid::heightForWidth(int /*width*/) const {
    return rows() * (cell_height_ + 2 * spacing_);
}

QSize CellGrid::sizeHint() const {
    return {columns_ * 40, heightForWidth(0)};
}
QSize CellGrid::minimumSizeHint() const {
    return {columns_ * 12, heightForWidth(0)};
}

// Columns of equal weight; each cell keeps `spacing_` pixels free on every side.
QRect CellGrid::cell_rect(int index) const {
    const int row = index / columns_;
    const int column = index % columns_;
    const int left = column * width() / columns_;
    const int right = (column + 1) * width() / columns_;
    const int top = row * (cell_height_ + 2 * spacing_);
    return QRect(left + spacing_, top + spacing_, right - left - 2 * spacing_, cell_height_);
}

int CellGrid::cell_at(const QPoint& point) const {
    for (int i = 0; i < static_cast<int>(cells_.size()); ++i) {
        if (cell_rect(i).contains(point)) {
            return i;
        }
    }
    return -1;
}

void CellGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance& appearance = Appearance::instance();
    const QColor text_colour = to_qcolor(appearance.pick(theme::button_text));
    const QFont marker_font = ui::font(marker_px_);
    for (int i = 0; i < static_cast<int>(cells_.size()); ++i) {
        const QRect rect = cell_rect(i);
        if (!rect.intersects(event->rect())) {
            continue;
        }
        const Cell& cell = cells_[i];
        const ColorPair& fill = i == hovered_ ? theme::button_hover : cell.fill;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect), theme::corner_radius, theme::corner_radius);
        painter.fillPath(path, to_qcolor(appearance.pick(fill)));
        painter.setPen(text_colour);
        painter.setFont(font());
        painter.drawText(rect, Qt::AlignCenter, cell.text);
        if (cell.marked) {
            const QRect corner = marker_rect(rect);
            if (marker_plate_) {
                QPainterPath plate;
                plate.addRoundedRect(QRectF(corner), 3, 3);
                painter.fillPath(plate, to_qcolor(appearance.pick(*marker_plate_)));
            }
            painter.setFont(marker_font);
            painter.drawText(corner, Qt::AlignRight | Qt::AlignTop, marker_);
        }
    }
    // The keyboard's cell, outlined just outside its edge, in the space between cells.
    if (hasFocus() && focus_shown() && current_ >= 0) {
        const double half = focus_ring_width / 2.0;
        painter.setPen(QPen(focus_ring_color(surface_under(parentWidget()), appearance.dark()),
                            focus_ring_width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(cell_rect(current_)).adjusted(-half, -half, half, half),
                                theme::corner_radius + half, theme::corner_radius + half);
    }
}

void CellGrid::set_hovered(int index) {
    if (index == hovered_) {
        return;
    }
    if (hovered_ >= 0) {
        update(cell_rect(hovered_));
    }
    hovered_ = index;
    if (hovered_ >= 0) {
        update(cell_rect(hovered_));
    }
}

void CellGrid::mouseMoveEvent(QMouseEvent* event) {
    set_hovered(cell_at(event->position().toPoint()));
}

void CellGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = cell_at(event->position().toPoint());
    }
}

void CellGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int index = cell_at(event->position().toPoint());
    const bool same = index >= 0 && index == pressed_;
    pressed_ = -1;
    if (same) {
        emit cell_clicked(index);
    }
}

void CellGrid::leaveEvent(QEvent* /*event*/) {
    set_hovered(-1);
}

void CellGrid::keyPressEvent(QKeyEvent* event) {
    if (cells_.empty() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int last = static_cast<int>(cells_.size()) - 1;
    switch (event->key()) {
        case Qt::Key_Left:
            set_current(current_ - 1);
            break;
        case Qt::Key_Right:
            set_current(current_ + 1);
            break;
        case Qt::Key_Up:
            set_current(current_ >= columns_ ? current_ - columns_ : current_);
            break;
        case Qt::Key_Down:
            set_current(current_ + columns_ <= last ? current_ + columns_ : current_);
            break;
        case Qt::Key_Home:
            set_current(0);
            break;
        case Qt::Key_End:
            set_current(last);
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!event->isAutoRepeat()) {
                press_cell(current_);
            }
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void CellGrid::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    show_current();
}

void CellGrid::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void CellGrid::moveEvent(QMoveEvent* /*event*/) {
    hover_under_pointer();
}

bool CellGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Move)
        hover_under_pointer();
    return QWidget::eventFilter(watched, event);
}

void CellGrid::hover_under_pointer() {
    set_hovered(underMouse() ? cell_at(mapFromGlobal(QCursor::pos())) : -1);
}

}  // namespace qcm::ui
