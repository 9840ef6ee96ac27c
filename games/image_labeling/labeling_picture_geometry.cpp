#include "games/image_labeling/labeling_picture_geometry.h"

#include <cmath>
#include <cstddef>

namespace qcm::games {

PictureOutline box_outline(const PictureBox& box) {
    return {
        {box.x, box.y}, {box.right(), box.y}, {box.right(), box.bottom()}, {box.x, box.bottom()}};
}

PictureOutline circle_outline(PicturePoint centre, double radius) {
    constexpr int corners = 48;
    const double turn = 2 * std::acos(-1.0);
    PictureOutline outline;
    for (int i = 0; i < corners; ++i) {
        const double angle = turn * i / corners;
        outline.push_back(
            {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
    return outline;
}

bool outline_contains(const PictureOutline& outline, PicturePoint point) {
    // Even-odd rule: a ray to the right crosses the edge of a closed outline an odd number of
    // times from inside.
    bool inside = false;
    for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const PicturePoint& a = outline[i];
        const PicturePoint& b = outline[j];
        if ((a.y > point.y) != (b.y > point.y) &&
            point.x < a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
            inside = !inside;
        }
    }
    return inside;
}

namespace drone_picture {

std::vector<PicturePoint> top_rotors() {
    const PicturePoint c = top_centre;
    const double d = rotor_offset;
    return {{c.x - d, c.y - d}, {c.x + d, c.y - d}, {c.x - d, c.y + d}, {c.x + d, c.y + d}};
}

std::vector<PictureBox> side_propellers() {
    std::vector<PictureBox> bands;
    for (const PictureBox& motor : {rear_motor, front_motor}) {
        bands.push_back(
            {motor.centre().x - propeller_radius, blade_top, 2 * propeller_radius, blade_height});
    }
    return bands;
}

}  // namespace drone_picture

namespace flight_zones_picture {

const PictureOutline& town() {
    static const PictureOutline outline{{22, 30},   {120, 14},  {300, 18}, {322, 100},
                                        {318, 264}, {180, 268}, {30, 262}, {12, 150}};
    return outline;
}

const PictureOutline& airport() {
    static const PictureOutline outline{{354, 14}, {586, 14}, {586, 266}, {354, 266}};
    return outline;
}

const PictureOutline& countryside() {
    static const PictureOutline outline{{14, 298}, {321, 298}, {321, 486}, {14, 486}};
    return outline;
}

const PictureOutline& military_base() {
    static const PictureOutline outline{{372, 300}, {570, 300}, {586, 316}, {586, 470},
                                        {570, 486}, {372, 486}, {356, 470}, {356, 316}};
    return outline;
}

}  // namespace flight_zones_picture

namespace {

std::vector<PicturePart> drone_parts() {
    using namespace drone_picture;
    PicturePart propellers{"1", {}};
    for (const PicturePoint& rotor : top_rotors()) {
        propellers.outlines.push_back(circle_outline(rotor, propeller_radius));
    }
    for (const PictureBox& band : side_propellers()) {
        propellers.outlines.push_back(box_outline(band));
    }
    const PictureBox side_camera{camera.x, camera.y, camera_lens.right() - camera.x, camera.height};
    return {
        propellers,
        {"2", {box_outline(top_camera), box_outline(side_camera)}},
        {"3", {box_outline(battery)}},
        {"4", {box_outline(rear_motor), box_outline(front_motor)}},
        {"5", {box_outline(flight_controller)}},
        {"6", {circle_outline(top_gps, gps_radius), box_outline(gps_puck)}},
    };
}

std::vector<PicturePart> map_parts() {
    using namespace flight_zones_picture;
    return {{"1", {town()}}, {"2", {airport()}}, {"3", {countryside()}}, {"4", {military_base()}}};
}

}  // namespace

const std::vector<PicturePart>& picture_parts(const std::string& exercise_id) {
    static const std::vector<PicturePart> drone = drone_parts();
    static const std::vector<PicturePart> map = map_parts();
    static const std::vector<PicturePart> none;
    if (exercise_id == "categories") {
        return drone;
    }
    if (exercise_id == "regulations") {
        return map;
    }
    return none;
}

}  // namespace qcm::games
