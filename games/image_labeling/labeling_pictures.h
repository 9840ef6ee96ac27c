#pragma once

#include <string>

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include "games/image_labeling/labeling_picture_geometry.h"

class QPainter;

namespace qcm::games {

// An exercise's picture, in drawing pixels, from the shapes of labeling_picture_geometry.h;
// nothing for an exercise without one. Drawn in code: no image file.
void paint_labeling_picture(QPainter& painter, const std::string& exercise_id);

void paint_drone_parts(QPainter& painter);
void paint_flight_zones_map(QPainter& painter);

// What both pictures need to turn the geometry into Qt's.
inline QPointF to_qt(PicturePoint point) {
    return {point.x, point.y};
}
inline QRectF to_qt(const PictureBox& box) {
    return {box.x, box.y, box.width, box.height};
}
QColor picture_colour(const char* name, double opacity = 1.0);

// The shapes the pictures and the zones over them are drawn with.
QPainterPath rounded_path(const QRectF& rect, double radius);
QPainterPath ellipse_path(QPointF centre, double radius_x, double radius_y);
inline QPainterPath circle_path(QPointF centre, double radius) {
    return ellipse_path(centre, radius, radius);
}
void fill_path(QPainter& painter, const QPainterPath& path, const char* colour,
               const QPen& pen = Qt::NoPen);

}  // namespace qcm::games
