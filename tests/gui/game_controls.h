#pragma once

// The controls of each game's opening screen, by object name: what a candidate must be able to
// see and reach in the game's window, whatever its size.
#include <QStringList>

#include "games/catalogue.h"

namespace qcm::testing {

inline QStringList game_controls(games::GameId id, bool with_back) {
    using namespace Qt::StringLiterals;
    QStringList names;
    switch (id) {
        case games::GameId::drone_categories:
            names = {u"header"_s,    u"items_count"_s,     u"items_container"_s, u"validate_btn"_s,
                     u"reset_btn"_s, u"categories_area"_s, u"category_A1"_s,     u"category_STS"_s};
            break;
        case games::GameId::image_labeling:
            names = {
                u"header"_s,    u"game_btn_0"_s,       u"game_btn_1"_s,   u"labels_count_label"_s,
                u"label_1"_s,   u"labels_container"_s, u"validate_btn"_s, u"hint_btn"_s,
                u"reset_btn"_s, u"image_canvas"_s};
            break;
        case games::GameId::qcm_interactive:
            names = {u"header"_s,       u"score_label"_s, u"timer_label"_s,
                     u"module_combo"_s, u"count_combo"_s, u"start_btn"_s};
            break;
        case games::GameId::regulatory_zones:
            names = {u"header"_s,      u"progress_label"_s, u"question_container"_s,
                     u"zone_card_0"_s, u"zone_card_9"_s,    u"validate_btn"_s,
                     u"reset_btn"_s};
            break;
        case games::GameId::flashcards:
            names = {u"header"_s,       u"known_label"_s, u"unknown_label"_s, u"progress_label"_s,
                     u"progress_bar"_s, u"card_frame"_s,  u"side_label"_s,    u"card_text"_s,
                     u"hint_label"_s,   u"unknown_btn"_s, u"flip_btn"_s,      u"known_btn"_s,
                     u"reset_btn"_s};
            break;
        case games::GameId::weather_conditions:
            names = {u"header"_s,          u"progress_label"_s,  u"scenarios_container"_s,
                     u"scenario_card_0"_s, u"scenario_card_9"_s, u"validate_btn"_s,
                     u"reset_btn"_s};
            break;
    }
    if (with_back) {
        names << u"back_btn"_s;
    }
    return names;
}

}  // namespace qcm::testing
