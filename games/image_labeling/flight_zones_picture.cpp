// The map of the second exercise: four kinds of places, each with what a pilot recognises it
// by from above (roofs and streets, a runway and its aircraft, fields and hedges, a fenced
// base behind the hatched border of a no-fly area).
#include <cmath>
#include <vector>

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QTransform>

#include "games/image_labeling/labeling_pictures.h"
#include "ui/palette.h"

namespace qcm::games {

namespace {

using namespace flight_zones_picture;

const QRectF map_card{8, 8, 584, 484};

QPainterPath path_of(const PictureOutline& outline) {
    QPolygonF polygon;
    for (const PicturePoint& point : outline) {
        polygon << to_qt(point);
    }
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

QPainterPath polygon_path(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

void fill_rect(QPainter& painter, const QRectF& rect, const char* colour,
               const QPen& pen = Qt::NoPen) {
    painter.setPen(pen);
    painter.setBrush(picture_colour(colour));
    painter.drawRect(rect);
}

// A pitched roof from above: the ridge along its longer side.
void roof(QPainter& painter, const QRectF& rect, const char* colour) {
    fill_rect(painter, rect, colour, QPen(picture_colour(palette::map_roof_ridge), 1));
    painter.setPen(QPen(picture_colour(palette::map_roof_ridge), 1.2));
    if (rect.width() >= rect.height()) {
        painter.drawLine(QPointF(rect.x() + 2, rect.center().y()),
                         QPointF(rect.right() - 2, rect.center().y()));
    } else {
        painter.drawLine(QPointF(rect.center().x(), rect.y() + 2),
                         QPointF(rect.center().x(), rect.bottom() - 2));
    }
}

void tree(QPainter& painter, QPointF at, double radius) {
    fill_path(painter, circle_path(at, radius), palette::map_tree,
              QPen(picture_colour(palette::map_tree_dark), 1.2));
}

void roads(QPainter& painter) {
    const double half = road_width / 2;
    const QRectF across(map_card.x(), road_y - half, map_card.width(), road_width);
    const QRectF down(road_x - half, map_card.y(), road_width, map_card.height());
    for (const QRectF& road : {across, down}) {
        fill_rect(painter, road.adjusted(-1.5, -1.5, 1.5, 1.5), palette::map_road_edge);
    }
    for (const QRectF& road : {across, down}) {
        fill_rect(painter, road, palette::map_road);
    }
    QPen centre(picture_colour(palette::map_road_edge), 1.2);
    centre.setDashPattern({6, 5});
    painter.setPen(centre);
    painter.drawLine(QPointF(across.x(), road_y), QPointF(road_x - half, road_y));
    painter.drawLine(QPointF(road_x + half, road_y), QPointF(across.right(), road_y));
    painter.drawLine(QPointF(road_x, down.y()), QPointF(road_x, road_y - half));
    painter.drawLine(QPointF(road_x, road_y + half), QPointF(road_x, down.bottom()));
}

void paint_town(QPainter& painter) {
    const QPainterPath area = path_of(town());
    fill_path(painter, area, palette::map_town_ground);
    painter.save();
    painter.setClipPath(area);
    const double streets_x[] = {8, 90, 170, 250, 330};
    const double streets_y[] = {8, 72, 140, 208, 276};
    QPen street(picture_colour(palette::map_road), 7);
    painter.setPen(street);
    for (const double x : streets_x) {
        painter.drawLine(QPointF(x, 0), QPointF(x, road_y));
    }
    for (const double y : streets_y) {
        painter.drawLine(QPointF(0, y), QPointF(road_x, y));
    }
    // Each block holds a few houses, their sizes varied by the block's place.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const QRectF block(streets_x[column] + 7, streets_y[row] + 7,
                               streets_x[column + 1] - streets_x[column] - 14,
                               streets_y[row + 1] - streets_y[row] - 14);
            if (column == 1 && row == 1) {
                // The square before the church, with its trees.
                fill_rect(painter, block, palette::map_apron);
                tree(painter, block.center() + QPointF(-16, -10), 6);
                tree(painter, block.center() + QPointF(16, 12), 6);
                continue;
            }
            if (column == 2 && row == 1) {
                const QPointF c = block.center();
                roof(painter, QRectF(c.x() - 26, c.y() - 8, 52, 16), palette::map_roof_grey);
                roof(painter, QRectF(c.x() + 4, c.y() - 22, 14, 44), palette::map_roof_grey);
                fill_path(painter, circle_path(QPointF(c.x() - 30, c.y()), 7),
                          palette::map_roof_grey, QPen(picture_colour(palette::map_roof_ridge), 1));
                continue;
            }
            const int split = (column + row) % 3;
            const double w = block.width();
            const double h = block.height();
            std::vector<QRectF> houses;
            if (split == 0) {
                houses = {{block.x(), block.y(), w * 0.45, h * 0.45},
                          {block.x() + w * 0.55, block.y(), w * 0.45, h * 0.45},
                          {block.x(), block.y() + h * 0.55, w, h * 0.45}};
            } else if (split == 1) {
                houses = {{block.x(), block.y(), w * 0.6, h * 0.42},
                          {block.x(), block.y() + h * 0.55, w * 0.6, h * 0.45},
                          {block.x() + w * 0.7, block.y(), w * 0.3, h}};
            } else {
                houses = {{block.x(), block.y(), w * 0.3, h},
                          {block.x() + w * 0.4, block.y(), w * 0.6, h * 0.45},
                          {block.x() + w * 0.4, block.y() + h * 0.55, w * 0.6, h * 0.45}};
            }
            for (std::size_t i = 0; i < houses.size(); ++i) {
                roof(painter, houses[i],
                     (i + column + row) % 4 == 0 ? palette::map_roof_grey : palette::map_roof);
            }
        }
    }
    painter.restore();
}

// An aircraft from above, its nose at `heading` degrees from north.
void plane(QPainter& painter, QPointF at, double length, double heading) {
    const double l = length;
    const double w = length * 0.95;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(-l * 0.07, -l / 2, l * 0.14, l), l * 0.07, l * 0.07);
    shape.addPath(polygon_path({{0, -l * 0.12},
                                {w / 2, l * 0.06},
                                {w / 2, l * 0.14},
                                {0, l * 0.04},
                                {-w / 2, l * 0.14},
                                {-w / 2, l * 0.06}}));
    shape.addPath(polygon_path({{0, l * 0.3},
                                {w * 0.2, l * 0.42},
                                {w * 0.2, l * 0.48},
                                {0, l * 0.42},
                                {-w * 0.2, l * 0.48},
                                {-w * 0.2, l * 0.42}}));
    shape = shape.simplified();
    QTransform place;
    place.translate(at.x(), at.y());
    place.rotate(heading);
    fill_path(painter, place.map(shape), palette::map_plane,
              QPen(picture_colour(palette::map_plane_edge), 1.2));
}

void paint_airport(QPainter& painter) {
    const QPainterPath area = path_of(airport());
    fill_path(painter, area, palette::map_grass);
    const QRectF strip = to_qt(runway);
    const QRectF apron(376, 44, 196, 52);
    // Two taxiways from the apron to the runway.
    for (const double x : {402.0, 544.0}) {
        fill_rect(painter, QRectF(x - 5, apron.bottom() - 2, 10, strip.y() - apron.bottom() + 4),
                  palette::map_apron);
    }
    fill_rect(painter, QRectF(strip.x() + 10, strip.bottom() + 18, strip.width() - 20, 10),
              palette::map_apron);
    fill_rect(painter, apron, palette::map_apron);
    fill_rect(painter, QRectF(392, 20, 130, 22), palette::map_terminal,
              QPen(picture_colour(palette::map_plane_edge), 1));
    fill_path(painter, circle_path(QPointF(552, 30), 9), palette::map_terminal,
              QPen(picture_colour(palette::map_plane_edge), 1));
    fill_path(painter, circle_path(QPointF(552, 30), 4.5), palette::map_tower_glass);

    fill_rect(painter, strip, palette::map_runway);
    // The thresholds' stripes at both ends and the dashed centre line.
    for (int i = 0; i < 6; ++i) {
        const double y = strip.y() + 3 + i * 4;
        fill_rect(painter, QRectF(strip.x() + 4, y, 14, 2.2), palette::map_runway_mark);
        fill_rect(painter, QRectF(strip.right() - 18, y, 14, 2.2), palette::map_runway_mark);
    }
    for (double x = strip.x() + 26; x + 10 < strip.right() - 22; x += 18) {
        fill_rect(painter, QRectF(x, strip.center().y() - 1, 10, 2), palette::map_runway_mark);
    }

    plane(painter, QPointF(440, 70), 30, 180);
    plane(painter, QPointF(492, 70), 30, 180);
    plane(painter, strip.center() + QPointF(16, 0), 46, 90);

    QPen fence(picture_colour(palette::map_fence), 1.6);
    fence.setDashPattern({4, 3});
    painter.setPen(fence);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(area);
}

void paint_countryside(QPainter& painter) {
    struct Parcel {
        QPainterPath shape;
        const char* colour;
    };
    const std::vector<Parcel> parcels{
        {polygon_path({{14, 298}, {120, 298}, {112, 380}, {14, 386}}), palette::map_field_wheat},
        {polygon_path({{120, 298}, {230, 298}, {226, 372}, {112, 380}}), palette::map_field_green},
        {polygon_path({{230, 298}, {321, 298}, {321, 368}, {226, 372}}),
         palette::map_field_ploughed},
        {polygon_path({{14, 386}, {112, 380}, {118, 486}, {14, 486}}), palette::map_grass},
        {polygon_path({{112, 380}, {226, 372}, {232, 486}, {118, 486}}), palette::map_field_wheat},
        {polygon_path({{226, 372}, {321, 368}, {321, 486}, {232, 486}}), palette::map_field_green},
    };
    for (const Parcel& parcel : parcels) {
        fill_path(painter, parcel.shape, parcel.colour);
    }
    painter.save();
    painter.setClipPath(parcels[2].shape);
    painter.setPen(QPen(picture_colour(palette::map_furrow), 1.2));
    for (double x = 200; x < 360; x += 7) {
        painter.drawLine(QPointF(x, 290), QPointF(x + 40, 380));
    }
    painter.restore();
    painter.save();
    painter.setClipPath(parcels[4].shape);
    painter.setPen(QPen(picture_colour(palette::map_wheat_rows, 0.35), 1));
    for (double y = 376; y < 490; y += 6) {
        painter.drawLine(QPointF(110, y), QPointF(240, y - 4));
    }
    painter.restore();

    // Hedges between the fields, a wood, a pond and a farm.
    QPen hedge(picture_colour(palette::map_tree_dark), 2.5);
    hedge.setCapStyle(Qt::RoundCap);
    painter.setPen(hedge);
    painter.drawLine(QPointF(120, 300), QPointF(112, 380));
    painter.drawLine(QPointF(112, 380), QPointF(118, 484));
    painter.drawLine(QPointF(16, 386), QPointF(226, 372));
    painter.drawLine(QPointF(226, 372), QPointF(319, 368));
    painter.drawLine(QPointF(230, 300), QPointF(232, 484));
    for (const QPointF& at : {QPointF(116, 330), QPointF(170, 376), QPointF(228, 340),
                              QPointF(274, 370), QPointF(229, 420)}) {
        tree(painter, at, 6);
    }
    for (const QPointF& at :
         {QPointF(36, 410), QPointF(54, 400), QPointF(48, 424), QPointF(70, 414), QPointF(30, 434),
          QPointF(64, 440), QPointF(86, 428), QPointF(46, 452)}) {
        tree(painter, at, 9);
    }
    fill_path(painter, ellipse_path(QPointF(80, 468), 24, 11), palette::map_water);
    fill_rect(painter, QRectF(256, 420, 44, 36), palette::map_field_ploughed);
    roof(painter, QRectF(258, 422, 26, 14), palette::map_roof);
    roof(painter, QRectF(284, 430, 14, 24), palette::map_roof_grey);
    painter.setPen(QPen(picture_colour(palette::map_furrow), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(278, 456), QPointF(road_x - road_width / 2, 470));
}

// A tracked vehicle from above, its gun to the east.
void vehicle(QPainter& painter, QPointF at) {
    fill_rect(painter, QRectF(at.x() - 16, at.y() - 9, 32, 18), palette::map_military_vehicle);
    fill_rect(painter, QRectF(at.x() - 17, at.y() - 10, 34, 4), palette::map_military_dark);
    fill_rect(painter, QRectF(at.x() - 17, at.y() + 6, 34, 4), palette::map_military_dark);
    painter.setPen(
        QPen(picture_colour(palette::map_military_dark), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(at, at + QPointF(27, 0));
    fill_path(painter, circle_path(at + QPointF(-2, 0), 7), palette::map_military_building,
              QPen(picture_colour(palette::map_military_dark), 1));
}

void paint_military_base(QPainter& painter) {
    const QPainterPath area = path_of(military_base());
    fill_path(painter, area, palette::map_military_ground);

    // The no-fly area's hatched border, just inside the fence.
    QPainterPathStroker stroker;
    stroker.setWidth(20);
    const QPainterPath band = stroker.createStroke(area).intersected(area);
    painter.save();
    painter.setClipPath(band);
    painter.setPen(QPen(picture_colour(palette::map_restricted), 2.2));
    for (double x = 300; x < 700; x += 8) {
        painter.drawLine(QPointF(x, 300), QPointF(x - 190, 490));
    }
    painter.restore();
    painter.setPen(QPen(picture_colour(palette::map_restricted), 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(area);
    QPen fence(picture_colour(palette::map_fence), 1.6);
    fence.setDashPattern({3, 2});
    painter.setPen(fence);
    // The fence runs along the inner edge of the band.
    const QPointF middle = area.boundingRect().center();
    QTransform inset;
    inset.translate(middle.x(), middle.y());
    inset.scale(0.92, 0.9);
    inset.translate(-middle.x(), -middle.y());
    painter.drawPath(inset.map(area));

    for (int i = 0; i < 3; ++i) {
        roof(painter, QRectF(378, 326 + i * 28, 52, 16), palette::map_military_building);
    }
    fill_rect(painter, QRectF(528, 326, 42, 58), palette::map_military_building,
              QPen(picture_colour(palette::map_military_dark), 1));
    painter.setPen(QPen(picture_colour(palette::map_military_vehicle), 1.2));
    for (double y = 332; y < 384; y += 7) {
        painter.drawLine(QPointF(529, y), QPointF(569, y));
    }
    vehicle(painter, QPointF(464, 340));
    vehicle(painter, QPointF(464, 372));
    vehicle(painter, QPointF(464, 404));

    // The radar's dome and the colours on their mast.
    fill_path(painter, circle_path(QPointF(398, 448), 14), palette::map_radar_dome,
              QPen(picture_colour(palette::map_fence), 1.2));
    painter.setPen(QPen(picture_colour(palette::map_fence), 0.8));
    painter.drawLine(QPointF(384, 448), QPointF(412, 448));
    painter.drawLine(QPointF(398, 434), QPointF(398, 462));
    painter.drawEllipse(QPointF(398, 448), 7, 14);
    painter.setPen(QPen(picture_colour(palette::map_fence), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(548, 418), QPointF(548, 452));
    const char* colours[] = {palette::flag_blue, palette::flag_white, palette::flag_red};
    for (int i = 0; i < 3; ++i) {
        fill_rect(painter, QRectF(549 + i * 7, 418, 7, 14), colours[i]);
    }
    painter.setPen(QPen(picture_colour(palette::map_fence), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(549, 418, 21, 14));
}

}  // namespace

void paint_flight_zones_map(QPainter& painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(map_card, 12, 12);
    fill_path(painter, card, palette::map_grass,
              QPen(picture_colour(palette::picture_view_border), 1));
    painter.setClipPath(card);
    roads(painter);
    paint_town(painter);
    paint_airport(painter);
    paint_countryside(painter);
    paint_military_base(painter);
    painter.restore();
}

}  // namespace qcm::games
