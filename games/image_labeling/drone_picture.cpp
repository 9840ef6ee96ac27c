// The drone of the first exercise: a camera quadcopter from above and from the side, so that
// each part a label names shows the way a pilot sees it on the bench.
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include "games/image_labeling/labeling_pictures.h"
#include "ui/palette.h"

namespace qcm::games {

namespace {

using namespace drone_picture;

constexpr double pi = 3.14159265358979323846;

const QRectF top_card{8, 20, 288, 460};
const QRectF side_card{304, 20, 288, 460};

// An arrow pointing up, its tip at `tip`: the way a flight controller or a GPS faces.
QPainterPath forward_arrow(QPointF tip, double size) {
    QPainterPath path;
    const double half = size / 2;
    path.moveTo(tip);
    path.lineTo(tip + QPointF(half, half));
    path.lineTo(tip + QPointF(half / 2.5, half));
    path.lineTo(tip + QPointF(half / 2.5, size));
    path.lineTo(tip + QPointF(-half / 2.5, size));
    path.lineTo(tip + QPointF(-half / 2.5, half));
    path.lineTo(tip + QPointF(-half, half));
    path.closeSubpath();
    return path;
}

void card_with_caption(QPainter& painter, const QRectF& card, const QString& caption,
                       const QString& note) {
    fill_path(painter, rounded_path(card, 12), palette::picture_view_card,
              QPen(picture_colour(palette::picture_view_border), 1));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(picture_colour(palette::picture_caption));
    painter.drawText(QRectF(card.x(), card.y() + 12, card.width(), 20), Qt::AlignHCenter, caption);
    font.setPixelSize(11);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(picture_colour(palette::picture_note));
    painter.drawText(QRectF(card.x(), card.y() + 32, card.width(), 16), Qt::AlignHCenter, note);
}

// One two-bladed propeller from above, turning: a see-through disc, the blades at `angle`
// degrees, and an arrow along the rim in the way it turns.
void top_propeller(QPainter& painter, QPointF hub, double angle, bool clockwise) {
    const double r = propeller_radius;
    fill_path(painter, circle_path(hub, r), palette::propeller_disc,
              QPen(picture_colour(palette::propeller_blade, 0.35), 1));

    painter.save();
    painter.translate(hub);
    QPen arc(picture_colour(palette::propeller_blade, 0.55), 1.6);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    painter.setBrush(Qt::NoBrush);
    const double start = clockwise ? 200 : 340;
    const double span = clockwise ? -55 : 55;
    const QRectF rim(-r + 6, -r + 6, 2 * r - 12, 2 * r - 12);
    painter.drawArc(rim, static_cast<int>(start * 16), static_cast<int>(span * 16));
    // Qt's angles turn anticlockwise on screen, from the right.
    const double end = (start + span) * pi / 180;
    const QPointF tip((r - 6) * std::cos(end), -(r - 6) * std::sin(end));
    const double along = end + (clockwise ? -pi / 2 : pi / 2);
    const QPointF back(-std::cos(along), std::sin(along));
    const QPointF side(back.y(), -back.x());
    QPainterPath head;
    head.moveTo(tip + back * -1.5);
    head.lineTo(tip + back * 6 + side * 3.5);
    head.lineTo(tip + back * 6 - side * 3.5);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(picture_colour(palette::propeller_blade, 0.55));
    painter.drawPath(head);

    painter.rotate(angle);
    QPainterPath blade;
    blade.moveTo(5, -3.5);
    blade.cubicTo(18, -7.5, 36, -6.5, r - 4, -2.5);
    blade.quadTo(r - 1, 0, r - 4, 2.5);
    blade.cubicTo(36, 4.5, 18, 5.5, 5, 3.5);
    blade.closeSubpath();
    fill_path(painter, blade, palette::propeller_blade);
    painter.rotate(180);
    fill_path(painter, blade, palette::propeller_blade);
    painter.restore();

    fill_path(painter, circle_path(hub, 7), palette::drone_frame);
    fill_path(painter, circle_path(hub, 3), palette::motor_bell);
}

void paint_top_view(QPainter& painter) {
    card_with_caption(painter, top_card, QStringLiteral("Vue de dessus"),
                      QStringLiteral("avant vers le haut"));
    const QPointF centre = to_qt(top_centre);
    const std::vector<PicturePoint> rotors = top_rotors();

    QPen arm(picture_colour(palette::drone_frame), 10);
    arm.setCapStyle(Qt::RoundCap);
    painter.setPen(arm);
    for (const PicturePoint& rotor : rotors) {
        painter.drawLine(centre, to_qt(rotor));
    }

    // The gimbal hangs under the nose: its camera's front and lens show ahead of the body.
    const QRectF camera_top = to_qt(top_camera);
    fill_path(painter, rounded_path(camera_top.adjusted(-4, 4, 4, 0), 2), palette::drone_gear);
    fill_path(painter, rounded_path(camera_top, 5), palette::camera_body);
    const QRectF lens(camera_top.center().x() - 7, camera_top.y() - 6, 14, 8);
    fill_path(painter, rounded_path(lens, 2), palette::camera_body);
    fill_path(painter, rounded_path(QRectF(lens.x() + 1, lens.y() - 1, lens.width() - 2, 3), 1.5),
              palette::camera_glass);

    const QRectF body = to_qt(top_body);
    fill_path(painter, rounded_path(body, 16), palette::drone_frame,
              QPen(picture_colour(palette::drone_frame_light), 2));

    // The flight controller's board, screwed at its corners, its arrow to the front.
    const QRectF board = to_qt(flight_controller);
    fill_path(painter, rounded_path(board, 3), palette::circuit_board);
    QPen trace(picture_colour(palette::circuit_trace), 1.2);
    painter.setPen(trace);
    const QPointF chip_centre = board.center() + QPointF(0, 4);
    painter.drawLine(chip_centre + QPointF(-8, -3), board.topLeft() + QPointF(6, 14));
    painter.drawLine(chip_centre + QPointF(8, -3), board.topRight() + QPointF(-6, 14));
    painter.drawLine(chip_centre + QPointF(-8, 4), board.bottomLeft() + QPointF(4, -12));
    painter.drawLine(chip_centre + QPointF(8, 4), board.bottomRight() + QPointF(-4, -12));
    painter.drawLine(chip_centre + QPointF(0, 8), chip_centre + QPointF(0, 14));
    const QRectF chip(chip_centre.x() - 10, chip_centre.y() - 10, 20, 20);
    QPen pin(picture_colour(palette::circuit_pin), 1);
    painter.setPen(pin);
    for (int i = 0; i < 4; ++i) {
        const double at = chip.x() + 4 + i * 4;
        painter.drawLine(QPointF(at, chip.y() - 2), QPointF(at, chip.bottom() + 2));
        const double down = chip.y() + 4 + i * 4;
        painter.drawLine(QPointF(chip.x() - 2, down), QPointF(chip.right() + 2, down));
    }
    fill_path(painter, rounded_path(chip, 1.5), palette::circuit_chip);
    for (const QPointF& corner :
         {board.topLeft() + QPointF(4, 4), board.topRight() + QPointF(-4, 4),
          board.bottomLeft() + QPointF(4, -4), board.bottomRight() + QPointF(-4, -4)}) {
        fill_path(painter, circle_path(corner, 2.5), palette::circuit_pin);
    }
    fill_path(painter, forward_arrow(QPointF(board.center().x(), board.y() + 2), 8),
              palette::camera_glint);

    // The GPS receiver on its mast, at the back, facing forward too.
    const QPointF gps = to_qt(top_gps);
    fill_path(painter, circle_path(gps, gps_radius), palette::gps_cap,
              QPen(picture_colour(palette::drone_frame), 2));
    painter.setPen(QPen(picture_colour(palette::drone_frame_light), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(gps, gps_radius - 4, gps_radius - 4);
    fill_path(painter, forward_arrow(gps + QPointF(0, -6), 11), palette::drone_frame);

    const double angles[] = {-30, 30, 30, -30};
    const bool clockwise[] = {true, false, false, true};
    for (std::size_t i = 0; i < rotors.size(); ++i) {
        top_propeller(painter, to_qt(rotors[i]), angles[i], clockwise[i]);
    }
}

void side_motor(QPainter& painter, const QRectF& motor) {
    const double cx = motor.center().x();
    painter.setPen(Qt::NoPen);
    painter.setBrush(picture_colour(palette::motor_slot));
    painter.drawRect(QRectF(cx - 2, blade_top + 3, 4, motor.y() - blade_top - 3));
    const QRectF bell(motor.x(), motor.y(), motor.width(), motor.height() - 6);
    QPainterPath bell_path;
    bell_path.addRoundedRect(bell, 4, 4);
    fill_path(painter, bell_path, palette::motor_bell,
              QPen(picture_colour(palette::motor_slot), 1));
    QPen slot(picture_colour(palette::motor_slot), 1.6);
    painter.setPen(slot);
    for (const double share : {0.24, 0.41, 0.59, 0.76}) {
        const double x = motor.x() + share * motor.width();
        painter.drawLine(QPointF(x, bell.y() + 5), QPointF(x, bell.bottom() - 4));
    }
    fill_path(painter,
              rounded_path(QRectF(motor.x() - 1, bell.bottom(), motor.width() + 2, 6), 1.5),
              palette::motor_ring);
}

void side_propeller(QPainter& painter, const PictureBox& band) {
    const double cx = band.centre().x;
    const double mid = band.centre().y;
    const double r = band.width / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(picture_colour(palette::propeller_disc));
    painter.drawEllipse(QPointF(cx, mid), r, 4.5);
    for (const double side : {-1.0, 1.0}) {
        QPainterPath blade;
        blade.moveTo(cx + side * 6, mid - 3);
        blade.cubicTo(cx + side * 20, mid - 4, cx + side * (r - 10), mid - 2.5, cx + side * r,
                      mid - 0.8);
        blade.lineTo(cx + side * r, mid + 0.8);
        blade.cubicTo(cx + side * (r - 10), mid + 2.5, cx + side * 20, mid + 3.5, cx + side * 6,
                      mid + 3);
        blade.closeSubpath();
        fill_path(painter, blade, palette::propeller_blade);
    }
    fill_path(painter, rounded_path(QRectF(cx - 6, mid - 4, 12, 8), 3), palette::drone_frame);
}

void paint_side_view(QPainter& painter) {
    card_with_caption(painter, side_card, QStringLiteral("Vue de côté"),
                      QStringLiteral("avant vers la droite"));
    const QRectF body = to_qt(side_body);

    QPen gear(picture_colour(palette::drone_gear), 5);
    gear.setCapStyle(Qt::RoundCap);
    painter.setPen(gear);
    // The legs stand clear of the battery and of the camera.
    const double rear_leg = body.x() + 9;
    const double front_leg = body.right() - 29;
    painter.drawLine(QPointF(rear_leg, body.bottom()), QPointF(rear_leg - 10, skid_y));
    painter.drawLine(QPointF(front_leg, body.bottom()), QPointF(front_leg + 3, skid_y));
    painter.drawLine(QPointF(rear_leg - 26, skid_y), QPointF(rear_leg + 6, skid_y));
    painter.drawLine(QPointF(front_leg - 13, skid_y), QPointF(front_leg + 19, skid_y));

    painter.setPen(Qt::NoPen);
    painter.setBrush(picture_colour(palette::drone_frame));
    painter.drawRect(
        QRectF(rear_motor.centre().x, arm_top, body.x() - rear_motor.centre().x + 2, arm_height));
    painter.drawRect(
        QRectF(body.right() - 2, arm_top, front_motor.centre().x - body.right() + 2, arm_height));
    fill_path(painter, rounded_path(body, 10), palette::drone_frame);
    painter.setPen(
        QPen(picture_colour(palette::drone_frame_light), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(body.x() + 8, body.y() + 3), QPointF(body.right() - 8, body.y() + 3));

    // The battery under the body, held by a strap, its leads to the body and its charge shown.
    const QRectF pack = to_qt(battery);
    for (const auto& [colour, dy] :
         {std::pair{palette::lead_positive, 8.0}, std::pair{palette::lead_negative, 15.0}}) {
        QPainterPath lead;
        lead.moveTo(pack.x() + 1, pack.y() + dy);
        lead.cubicTo(pack.x() - 12, pack.y() + dy, pack.x() - 16, body.bottom() + 4,
                     pack.x() - 10 + dy / 3, body.bottom() - 1);
        painter.setPen(QPen(picture_colour(colour), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(lead);
    }
    fill_path(painter, rounded_path(pack, 4), palette::battery_wrap,
              QPen(picture_colour(palette::battery_edge), 1.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(picture_colour(palette::drone_frame, 0.85));
    painter.drawRect(
        QRectF(pack.x() + 14, body.bottom() - 1, 8, pack.bottom() - body.bottom() + 2));
    const QRectF window(pack.right() - 32, pack.center().y() - 6, 27, 12);
    fill_path(painter, rounded_path(window, 2), palette::drone_frame);
    for (int i = 0; i < 4; ++i) {
        fill_path(painter, rounded_path(QRectF(window.x() + 3 + i * 6, window.y() + 3, 4, 6), 1),
                  i < 3 ? palette::charge_on : palette::charge_off);
    }

    // The camera on its gimbal, under the nose, looking ahead.
    const QRectF cam = to_qt(camera);
    painter.setPen(Qt::NoPen);
    painter.setBrush(picture_colour(palette::drone_gear));
    painter.drawRect(QRectF(cam.x() + 1, body.bottom() - 1, 4, cam.y() - body.bottom() + 3));
    fill_path(painter, rounded_path(cam, 4), palette::camera_body);
    const QRectF barrel = to_qt(camera_lens);
    fill_path(painter, rounded_path(barrel.adjusted(-2, 0, 0, 0), 2), palette::drone_frame);
    painter.setBrush(picture_colour(palette::camera_glass));
    painter.drawEllipse(QRectF(barrel.right() - 3.5, barrel.y() + 1, 5, barrel.height() - 2));
    painter.setBrush(picture_colour(palette::camera_glint));
    painter.drawEllipse(QPointF(barrel.right() - 0.5, barrel.y() + 4), 1.3, 1.3);
    fill_path(painter, circle_path(cam.center() + QPointF(-5, 0), 7.5), palette::drone_gear);
    fill_path(painter, circle_path(cam.center() + QPointF(-5, 0), 2.5), palette::drone_frame);

    // The GPS receiver on its mast, clear of the body's electronics.
    const QRectF mast = to_qt(gps_mast);
    painter.setPen(Qt::NoPen);
    painter.setBrush(picture_colour(palette::drone_gear));
    painter.drawRect(mast);
    painter.drawRect(QRectF(mast.center().x() - 9, mast.bottom() - 4, 18, 4));
    const QRectF puck = to_qt(gps_puck);
    QPainterPath dome;
    dome.moveTo(puck.bottomLeft());
    dome.lineTo(puck.x(), puck.y() + 9);
    dome.quadTo(puck.x() + 1, puck.y(), puck.center().x(), puck.y());
    dome.quadTo(puck.right() - 1, puck.y(), puck.right(), puck.y() + 9);
    dome.lineTo(puck.bottomRight());
    dome.closeSubpath();
    fill_path(painter, dome, palette::gps_cap, QPen(picture_colour(palette::drone_frame), 2));
    painter.setPen(QPen(picture_colour(palette::drone_frame_light), 1));
    painter.drawLine(QPointF(puck.x() + 2, puck.bottom() - 4),
                     QPointF(puck.right() - 2, puck.bottom() - 4));

    side_motor(painter, to_qt(rear_motor));
    side_motor(painter, to_qt(front_motor));
    for (const PictureBox& band : side_propellers()) {
        side_propeller(painter, band);
    }
}

}  // namespace

void paint_drone_parts(QPainter& painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint_top_view(painter);
    paint_side_view(painter);
    painter.restore();
}

}  // namespace qcm::games
