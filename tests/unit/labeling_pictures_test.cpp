// The labelling game's pictures as geometry: every zone frames the part its label names, so
// that the picture alone answers it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/image_labeling/image_labeling_rules.h"
#include "games/image_labeling/labeling_picture_geometry.h"

namespace {

using namespace qcm::games;

constexpr double drawing_width = 600;
constexpr double drawing_height = 500;

PicturePoint centre_of(const ExerciseZone& zone) {
    return {zone.x + zone.size / 2.0, zone.y + zone.size / 2.0};
}

bool on_part(const PicturePart& part, PicturePoint point) {
    return std::any_of(
        part.outlines.begin(), part.outlines.end(),
        [&](const PictureOutline& outline) { return outline_contains(outline, point); });
}

TEST(LabelingPictureGeometry, OutlinesHoldTheirInsideOnly) {
    struct Case {
        const char* what;
        PictureOutline outline;
        PicturePoint point;
        bool inside;
    };
    // An L, to hold a concave corner: its notch is outside.
    const PictureOutline ell{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
    const Case cases[] = {
        {"box, middle", box_outline({10, 20, 30, 40}), {25, 40}, true},
        {"box, left of it", box_outline({10, 20, 30, 40}), {9, 40}, false},
        {"box, below it", box_outline({10, 20, 30, 40}), {25, 61}, false},
        {"circle, near the rim", circle_outline({50, 50}, 20), {50, 31}, true},
        {"circle, the square's corner", circle_outline({50, 50}, 20), {65, 65}, false},
        {"L, its stem", ell, {2, 8}, true},
        {"L, its arm", ell, {8, 2}, true},
        {"L, the notch", ell, {8, 8}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outline_contains(c.outline, c.point), c.inside) << c.what;
    }
}

TEST(LabelingPictures, EveryZoneLiesOnThePartItsLabelNamesAndOnNoOther) {
    for (const LabelingExercise& exercise : labeling_exercises()) {
        SCOPED_TRACE(exercise.id);
        const std::vector<PicturePart>& parts = picture_parts(exercise.id);
        ASSERT_EQ(parts.size(), exercise.labels.size());
        for (const ExerciseLabel& label : exercise.labels) {
            SCOPED_TRACE(label.text);
            const auto zone =
                std::find_if(exercise.zones.begin(), exercise.zones.end(),
                             [&](const ExerciseZone& z) { return z.id == label.zone; });
            ASSERT_NE(zone, exercise.zones.end());
            const PicturePoint centre = centre_of(*zone);
            for (const PicturePart& part : parts) {
                EXPECT_EQ(on_part(part, centre), part.label_id == label.id)
                    << "zone " << zone->id << " and the part of label " << part.label_id;
            }
        }
    }
    EXPECT_TRUE(picture_parts("unknown").empty());
}

TEST(LabelingPictures, ZonesAndPartsStayInTheDrawingAndZonesApart) {
    for (const LabelingExercise& exercise : labeling_exercises()) {
        SCOPED_TRACE(exercise.id);
        const auto& zones = exercise.zones;
        for (std::size_t i = 0; i < zones.size(); ++i) {
            const ExerciseZone& a = zones[i];
            EXPECT_GE(a.x, 0) << a.id;
            EXPECT_GE(a.y, 0) << a.id;
            EXPECT_LE(a.x + a.size, drawing_width) << a.id;
            EXPECT_LE(a.y + a.size, drawing_height) << a.id;
            // Big enough to aim at, small enough to frame one part.
            EXPECT_GE(a.size, 40) << a.id;
            for (std::size_t j = i + 1; j < zones.size(); ++j) {
                const ExerciseZone& b = zones[j];
                const bool apart = a.x + a.size <= b.x || b.x + b.size <= a.x ||
                                   a.y + a.size <= b.y || b.y + b.size <= a.y;
                EXPECT_TRUE(apart) << "zones " << a.id << " and " << b.id;
            }
        }
        for (const PicturePart& part : picture_parts(exercise.id)) {
            for (const PictureOutline& outline : part.outlines) {
                for (const PicturePoint& corner : outline) {
                    EXPECT_TRUE(corner.x >= 0 && corner.x <= drawing_width && corner.y >= 0 &&
                                corner.y <= drawing_height)
                        << "part of label " << part.label_id;
                }
            }
        }
    }
}

}  // namespace
