#pragma once

// Where the labelling game's pictures draw what a label names, in drawing pixels (600 x 500,
// from the top-left corner). The canvas draws these shapes, and the tests check every zone
// against them, without Qt.

#include <string>
#include <vector>

namespace qcm::games {

struct PicturePoint {
    double x = 0;
    double y = 0;
};

struct PictureBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double right() const { return x + width; }
    constexpr double bottom() const { return y + height; }
    constexpr PicturePoint centre() const { return {x + width / 2, y + height / 2}; }
};

// A closed outline, its corners in order.
using PictureOutline = std::vector<PicturePoint>;

PictureOutline box_outline(const PictureBox& box);
PictureOutline circle_outline(PicturePoint centre, double radius);
bool outline_contains(const PictureOutline& outline, PicturePoint point);

// What a label names in a picture: every place it is drawn (a drone has four propellers).
struct PicturePart {
    std::string label_id;
    std::vector<PictureOutline> outlines;
};

// The parts of an exercise's picture, one per label; none for an unknown exercise.
const std::vector<PicturePart>& picture_parts(const std::string& exercise_id);

// A quadcopter seen from above (front up) on the left, and from the side (front to the right)
// on the right, at one scale: what is drawn at a rotor from above is at the same distance from
// the body from the side.
namespace drone_picture {

inline constexpr PicturePoint top_centre{152, 266};
// From the body's centre to each rotor, along both axes (arms at 45 degrees).
inline constexpr double rotor_offset = 84;
inline constexpr double propeller_radius = 50;
inline constexpr PictureBox top_body{116, 201, 72, 130};
inline constexpr PictureBox flight_controller{125, 217, 54, 54};
inline constexpr PicturePoint top_gps{152, 296};
inline constexpr double gps_radius = 14;
// The gimbal's camera, under the nose: from above only its front shows.
inline constexpr PictureBox top_camera{134, 180, 36, 26};

// From the side the parts stand a little taller than from above, so that each reads at a
// glance; along the drone's length the two views agree.
inline constexpr double side_centre_x = 448;
inline constexpr PictureBox side_body{383, 262, 130, 34};
inline constexpr double arm_top = 268;
inline constexpr double arm_height = 10;
inline constexpr double motor_width = 30;
inline constexpr PictureBox rear_motor{side_centre_x - rotor_offset - motor_width / 2, 238,
                                       motor_width, 30};
inline constexpr PictureBox front_motor{side_centre_x + rotor_offset - motor_width / 2, 238,
                                        motor_width, 30};
// The blades turn in this band, above the motors' shafts.
inline constexpr double blade_top = 222;
inline constexpr double blade_height = 8;
// Behind the body's centre by as much as the receiver is from above.
inline constexpr double gps_side_x = side_centre_x - (top_gps.y - top_centre.y);
inline constexpr PictureBox gps_puck{gps_side_x - 22, 158, 44, 18};
inline constexpr PictureBox gps_mast{gps_side_x - 2, 176, 4, 86};
inline constexpr PictureBox battery{398, 300, 80, 32};
inline constexpr PictureBox camera{490, 308, 36, 28};
inline constexpr PictureBox camera_lens{526, 314, 10, 16};
inline constexpr double skid_y = 376;

// The four rotors from above: front left, front right, rear left, rear right.
std::vector<PicturePoint> top_rotors();
// The two propellers' bands from the side, rear then front.
std::vector<PictureBox> side_propellers();

}  // namespace drone_picture

// A map seen from above: a town, an airport, open country and a military base, parted by two
// roads.
namespace flight_zones_picture {

inline constexpr double road_y = 282;  // the east-west road's centre line
inline constexpr double road_x = 337;  // the north-south road's
inline constexpr double road_width = 16;
inline constexpr PictureBox runway{368, 148, 206, 28};

const PictureOutline& town();
const PictureOutline& airport();
const PictureOutline& countryside();
const PictureOutline& military_base();

}  // namespace flight_zones_picture

}  // namespace qcm::games
