#include "games/image_labeling/labeling_pictures.h"

#include <QPainter>

#include "ui/color.h"

namespace qcm::games {

QColor picture_colour(const char* name, double opacity) {
    QColor colour = ui::to_qcolor(name);
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

QPainterPath rounded_path(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath ellipse_path(QPointF centre, double radius_x, double radius_y) {
    QPainterPath path;
    path.addEllipse(centre, radius_x, radius_y);
    return path;
}

void fill_path(QPainter& painter, const QPainterPath& path, const char* colour, const QPen& pen) {
    painter.setPen(pen);
    painter.setBrush(picture_colour(colour));
    painter.drawPath(path);
}

void paint_labeling_picture(QPainter& painter, const std::string& exercise_id) {
    if (exercise_id == "categories") {
        paint_drone_parts(painter);
    } else if (exercise_id == "regulations") {
        paint_flight_zones_map(painter);
    }
}

}  // namespace qcm::games
