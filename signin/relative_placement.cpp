#include "signin/relative_placement.h"

#include <algorithm>
#include <cmath>

#include <QEvent>

namespace qcm {

RelativePlacement::RelativePlacement(QWidget* child, double x_fraction, double y_fraction)
    : QObject(child), child_(child), x_fraction_(x_fraction), y_fraction_(y_fraction) {
    child->parentWidget()->installEventFilter(this);
    child->installEventFilter(this);
    place();
}

void RelativePlacement::place() {
    if (!child_ || child_->parentWidget() == nullptr) {
        return;
    }
    const QSize area = child_->parentWidget()->size();
    const QSize wanted = child_->sizeHint().expandedTo(child_->minimumSizeHint());
    const int w = std::min(wanted.width(), area.width());
    // A wrapped label inside is as tall as its lines at the width it gets.
    const int wanted_height = child_->hasHeightForWidth()
                                  ? std::max(wanted.height(), child_->heightForWidth(w))
                                  : wanted.height();
    const int h = std::min(wanted_height, area.height());
    const int left = static_cast<int>(std::lround(area.width() * x_fraction_ - w / 2.0));
    const int top = static_cast<int>(std::lround(area.height() * y_fraction_ - h / 2.0));
    child_->setGeometry(std::clamp(left, 0, std::max(0, area.width() - w)),
                        std::clamp(top, 0, std::max(0, area.height() - h)), w, h);
}

bool RelativePlacement::eventFilter(QObject* watched, QEvent* event) {
    const bool parent_resized =
        child_ && watched == child_->parentWidget() && event->type() == QEvent::Resize;
    const bool child_changed = watched == child_ && event->type() == QEvent::LayoutRequest;
    if (parent_resized || child_changed) {
        place();
    }
    return false;
}

}  // namespace qcm
