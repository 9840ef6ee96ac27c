#pragma once

// Every colour of the windows, tabs and games, named by what it means. The toolkit's own
// defaults (window, frames, entries, the standard button) are in ui/theme.h.
//
// A colour is "#rrggbb" or an X11 name (ui/color.h); a Pair is (light appearance, dark
// appearance), and a single colour is the same in both. No Qt here: the quiz engine and the
// games' rules name their colours from this file too.
//
// To add one: give it the name of what it is for, in the group where it belongs. Accents
// hold the hues; a meaning that shares a hue is an alias of its accent, so that one hue
// changes in one place and each use still says why it has that colour.
namespace qcm::palette {

struct Pair {
    const char* light;
    const char* dark;
};

// Accents: the hues that set games, categories, boxes and badges apart; a hover is the darker
// shade a button of that hue takes under the pointer, a tint a pale band behind its text.
inline constexpr const char* blue = "#3498db";
inline constexpr const char* blue_hover = "#2980b9";
inline constexpr const char* purple = "#9b59b6";
inline constexpr const char* purple_hover = "#8e44ad";
inline constexpr const char* purple_deep = "#7d3c98";
inline constexpr const char* red = "#e74c3c";
inline constexpr const char* red_hover = "#c0392b";
inline constexpr const char* orange = "#f39c12";
inline constexpr const char* dark_orange = "#e67e22";
inline constexpr const char* orange_hover = dark_orange;
inline constexpr const char* orange_tint = "#fef5e7";
inline constexpr const char* teal = "#16a085";
inline constexpr const char* teal_hover = "#138d75";
inline constexpr const char* teal_tint = "#e8f8f5";
inline constexpr const char* green = "#27ae60";
inline constexpr const char* green_hover = "#229954";
inline constexpr const char* slate = "#34495e";
// The application's own blue (the toolkit's button colour in the light appearance), and its
// deeper and lighter shades for the dark appearance.
inline constexpr const char* brand_blue = "#3b8ed0";
inline constexpr const char* brand_blue_deep = "#1f538d";
inline constexpr const char* brand_blue_light = "#5dade2";

// Outcomes: right, wrong, caution.
inline constexpr const char* success = green;
inline constexpr const char* success_hover = green_hover;
inline constexpr Pair success_text{green, "#2ecc71"};   // green text on the window
inline constexpr const char* success_fill = "#d4edda";  // a card placed right
inline constexpr Pair success_card{success_fill, "#1e4620"};
inline constexpr const char* success_pale = "#e8f5e9";  // the explanation of a "yes"
inline constexpr const char* danger = red;
inline constexpr const char* danger_hover = red_hover;
inline constexpr Pair danger_text{red, "#ec7063"};
inline constexpr const char* danger_fill = "#f8d7da";  // a card placed wrong
inline constexpr Pair danger_card{danger_fill, "#4a1a1a"};
inline constexpr const char* danger_pale = "#ffebee";  // the explanation of a "no"
inline constexpr const char* warning = orange;
inline constexpr const char* warning_hover = orange_hover;
inline constexpr Pair warning_text{dark_orange, orange};  // orange text on the window
inline constexpr const char* warning_fill = "#fff3cd";
inline constexpr const char* warning_ink = "#856404";  // text on warning_fill

// Actions that have a meaning of their own.
inline constexpr const char* info = blue;  // hints, turning a card over, exporting
inline constexpr const char* info_hover = blue_hover;
inline constexpr const char* bookmark = purple;
inline constexpr const char* bookmark_hover = purple_hover;
inline constexpr const char* bookmarked = purple_hover;  // the button of a marked question

// Text, fills and lines on the light surfaces, the same in both appearances: white cards,
// the games' pale panels and boxes.
inline constexpr const char* on_color = "white";  // text on a coloured fill
inline constexpr const char* card = "white";
inline constexpr const char* ink = "#2c3e50";  // text on a card or a light box
inline constexpr const char* reason_text = "#555";
inline constexpr const char* muted = "#7f8c8d";  // secondary text; neutral buttons
inline constexpr const char* muted_hover = "#6c7a7d";
inline constexpr const char* subtle = "#95a5a6";  // fainter text, inactive marks
inline constexpr const char* subtle_hover = muted;
inline constexpr const char* light_box = "#e8e8e8";  // score boxes, badges on a colour
inline constexpr const char* light_panel = "#f0f0f0";
inline constexpr const char* soft_fill = "#ecf0f1";  // unchosen answers, cells, the drawing
inline constexpr const char* soft_line = "#bdc3c7";  // borders; hover of soft_fill
inline constexpr const char* soft_hover = "#d0d0d0";
inline constexpr const char* placeholder_line = soft_hover;
inline constexpr const char* caption = "#b0b0b0";       // chart axes
inline constexpr const char* box_caption = "#566573";   // captions on a light box, 4.5:1
inline constexpr const char* pale_text = "#e0e0e0";     // secondary text on a coloured fill
inline constexpr const char* drawing_grid = "#d5dbdb";  // on soft_fill
inline constexpr const char* drawing_outline = slate;   // a zone without a label
inline constexpr const char* none = "transparent";      // no fill: the parent shows through

// The keyboard focus outline around a control, 3:1 at least against the surface it is drawn
// on: dark on the light appearance's surfaces, amber on the dark one's; a surface too close to
// the appearance's own colour gets the other (ui/focus_outline.h).
inline constexpr Pair focus_ring{"#0a2540", "#ffd43b"};

// The scroll bars of the labelling, zones and weather boards' lists.
inline constexpr const char* board_bar = soft_line;
inline constexpr const char* board_bar_hover = subtle;

// The labelling game's exercise selector: the other exercise's button, and the current one's
// text under the pointer (on soft_hover).
inline constexpr const char* selector_text = ink;
inline constexpr const char* selector_current_hover_text = purple_deep;

// The drone categories of the sorting game.
inline constexpr const char* category_a1 = green;
inline constexpr const char* category_a2 = blue;
inline constexpr const char* category_a3 = purple;
inline constexpr const char* category_sts = dark_orange;

// The game headers: fill (light, dark) and the subtitle's pale shade of it.
inline constexpr Pair categories_header{brand_blue, brand_blue_deep};
inline constexpr const char* categories_subtitle = "#e3f2fd";
inline constexpr Pair labelling_header{purple, purple_deep};
inline constexpr const char* labelling_subtitle = "#f3e5f5";
inline constexpr Pair qcm_header{red, red_hover};
inline constexpr const char* qcm_subtitle = "#ffcdd2";
inline constexpr Pair zones_header{orange, dark_orange};
inline constexpr const char* zones_subtitle = warning_fill;
inline constexpr Pair flashcards_header{teal, teal_hover};
inline constexpr const char* flashcards_subtitle = "#a2ded0";
inline constexpr Pair weather_header{blue, blue_hover};
inline constexpr const char* weather_subtitle = "#d6eaf8";

// The labelling game's pictures. They lie on its pale drawing in either appearance, so each
// part keeps its colours in both; a zone's frame and plate take the outcome colours above.
inline constexpr const char* picture_view_card = card;  // behind each view of the drone
inline constexpr const char* picture_view_border = soft_line;
inline constexpr const char* picture_caption = ink;
inline constexpr const char* picture_note = muted;
inline constexpr const char* zone_halo = card;         // under a zone's frame, on any part
inline constexpr const char* drone_frame = "#3d4852";  // body, arms
inline constexpr const char* drone_frame_light = "#6c7a89";
inline constexpr const char* drone_gear = "#7b8a8b";  // landing gear, GPS mast, gimbal
inline constexpr const char* motor_bell = "#b3bcc4";
inline constexpr const char* motor_slot = "#4d5656";
inline constexpr const char* motor_ring = dark_orange;
inline constexpr const char* propeller_disc = "#d6eaf8";  // drawn see-through, as it turns
inline constexpr const char* propeller_blade = "#2471a3";
inline constexpr const char* circuit_board = "#1e8449";
inline constexpr const char* circuit_trace = "#82e0aa";
inline constexpr const char* circuit_chip = "#1c2833";
inline constexpr const char* circuit_pin = "#d4ac0d";
inline constexpr const char* battery_wrap = "#f4d03f";
inline constexpr const char* battery_edge = "#9a7d0a";
inline constexpr const char* charge_on = green;
inline constexpr const char* charge_off = "#a6acaf";
inline constexpr const char* lead_positive = red_hover;
inline constexpr const char* lead_negative = "#17202a";
inline constexpr const char* gps_cap = "#f2f3f4";
inline constexpr const char* camera_body = "#1b2631";
inline constexpr const char* camera_glass = brand_blue_light;
inline constexpr const char* camera_glint = card;
inline constexpr const char* map_grass = "#cfe8c4";
inline constexpr const char* map_road = card;
inline constexpr const char* map_road_edge = "#a3aeb0";
inline constexpr const char* map_water = "#85c1e9";
inline constexpr const char* map_tree = "#2e8b57";
inline constexpr const char* map_tree_dark = "#1d6b40";
inline constexpr const char* map_field_wheat = "#f7dc6f";
inline constexpr const char* map_field_green = "#a9dc8c";
inline constexpr const char* map_field_ploughed = "#d7b98e";
inline constexpr const char* map_furrow = "#b9975b";
inline constexpr const char* map_town_ground = "#e5e7e9";
inline constexpr const char* map_roof = "#cb6d51";
inline constexpr const char* map_roof_ridge = "#943c26";
inline constexpr const char* map_roof_grey = "#99a3a4";
inline constexpr const char* map_runway = "#5d6d7e";
inline constexpr const char* map_runway_mark = card;
inline constexpr const char* map_apron = "#d0d3d4";
inline constexpr const char* map_terminal = "#85929e";
inline constexpr const char* map_plane = card;
inline constexpr const char* map_plane_edge = slate;
inline constexpr const char* map_fence = "#616a6b";
inline constexpr const char* map_military_ground = "#cfc89f";
inline constexpr const char* map_military_building = "#6b7b4b";
inline constexpr const char* map_military_vehicle = "#4f5f2f";
inline constexpr const char* map_restricted = red;  // the hatched border of a no-fly area
inline constexpr const char* map_tower_glass = camera_glass;
inline constexpr const char* map_wheat_rows = battery_edge;
inline constexpr const char* map_military_dark = drone_frame;  // tracks, guns, outlines
inline constexpr const char* map_radar_dome = gps_cap;
inline constexpr const char* flag_blue = "#0055a4";
inline constexpr const char* flag_white = card;
inline constexpr const char* flag_red = "#ef4135";

// The flashcards' header boxes, their captions (4.5:1 on them), and the side of a card.
inline constexpr const char* known_box = "#a8d5ba";
inline constexpr const char* unknown_box = "#f5b7b1";
inline constexpr const char* known_caption = "#145a32";
inline constexpr const char* unknown_caption = "#78281f";
inline constexpr const char* question_side = teal;
inline constexpr const char* question_side_fill = teal_tint;
inline constexpr const char* answer_side = dark_orange;
inline constexpr const char* answer_side_fill = orange_tint;

// The quiz tab.
inline constexpr Pair quiz_area{"gray90", "gray13"};
inline constexpr Pair question_border{brand_blue, brand_blue_light};
inline constexpr Pair answers_border{subtle, muted};
inline constexpr Pair explanation_border{orange, dark_orange};
inline constexpr Pair explanation_fill{"#fff9e6", "#3d3d2e"};
inline constexpr Pair title_card{brand_blue, brand_blue_deep};
inline constexpr Pair title_card_button{card, "#2d3748"};
inline constexpr Pair title_card_button_text{brand_blue, on_color};
inline constexpr Pair title_card_button_hover{pale_text, "#3a4556"};
inline constexpr const char* joker = orange;
inline constexpr const char* joker_hover = orange_hover;
inline constexpr const char* spent_joker_text = "gray10";  // 5:1 on muted
inline constexpr const char* restart_text = "gray10";      // 6.8:1 on subtle, 5:1 on its hover
inline constexpr const char* map_marker_plate = card;      // under the bookmark, on any cell
inline constexpr const char* map_current = brand_blue;
inline constexpr const char* timer_text = orange;
inline constexpr Pair answer_card_fill{card, "#2d3748"};
inline constexpr Pair answer_card_border{"#d1d5db", "#4b5563"};
inline constexpr Pair answer_card_hover_border{brand_blue, brand_blue_deep};
inline constexpr Pair answer_card_selected = success_text;  // its left border

// Figures of the questions (quiz, exam, full size): a light card in both appearances, as on
// paper, since each figure is drawn on a light ground of its own.
inline constexpr const char* figure_card = card;
inline constexpr const char* figure_card_border = soft_line;
inline constexpr const char* figure_missing_text = ink;       // "Figure indisponible"
inline constexpr const char* figure_hint_text = reason_text;  // "🔍 Agrandir", 7:1 on the card

// The statistics tab, its charts and the printed report.
inline constexpr Pair stat_card_border{brand_blue, brand_blue_light};
inline constexpr const char* chart_score_line = brand_blue;
inline constexpr const char* chart_module_bar = green;
inline constexpr const char* chart_grid = caption;  // drawn at 30 % opacity
inline constexpr const char* chart_dark_figure = "#2b2b2b";
inline constexpr const char* chart_dark_plot = "#1e1e1e";
inline constexpr const char* chart_dark_text = "white";
inline constexpr const char* chart_light_figure = "white";
inline constexpr const char* chart_light_plot = "white";
inline constexpr const char* chart_light_text = "black";
inline constexpr const char* print_paper = "white";
// The charts' text, and emoji where no colour font draws them.
inline constexpr const char* print_black = "black";
inline constexpr const char* print_ink = "#111111";
inline constexpr const char* print_soft_ink = "#444444";
inline constexpr const char* print_rule = "#bbbbbb";
inline constexpr const char* print_header_fill = "#eeeeee";

// The mock exam tab.
inline constexpr Pair exam_card_border = stat_card_border;
inline constexpr Pair exam_note_text = warning_text;  // what is not confirmed about an exam
inline constexpr Pair exam_secondary_text{"gray35", "gray65"};  // what a figure rests on
inline constexpr Pair exam_clock_urgent = danger_text;          // the last five minutes
inline constexpr Pair exam_option_chosen_fill{"#e3f2fd", "#1e3a5f"};
inline constexpr Pair exam_option_chosen_border{brand_blue, brand_blue_light};
inline constexpr const char* exam_cell_unanswered = subtle;
inline constexpr const char* exam_cell_answered = brand_blue;
inline constexpr const char* exam_cell_current = dark_orange;
inline constexpr const char* exam_flagged = red;  // the flag button of a flagged question
inline constexpr const char* exam_flagged_hover = red_hover;
inline constexpr const char* exam_unflagged = muted;
inline constexpr const char* exam_unflagged_hover = muted_hover;
inline constexpr const char* exam_finish = green;
inline constexpr const char* exam_finish_hover = green_hover;
inline constexpr const char* exam_passed = success;  // the verdict's band
inline constexpr const char* exam_failed = danger;
inline constexpr Pair exam_right_text = success_text;
inline constexpr Pair exam_wrong_text = danger_text;
inline constexpr Pair exam_unanswered_text = warning_text;
// The link to a question's figure in the result: 5:1 on the question's block either way.
inline constexpr Pair exam_figure_link{brand_blue_deep, brand_blue_light};
inline constexpr const char* exam_chart_score = chart_score_line;
inline constexpr const char* exam_chart_pass_line = danger;
inline constexpr const char* exam_chart_grid = caption;
// The review tab's memory of the questions.
inline constexpr Pair memory_mastered = success_text;           // "Questions maîtrisées : ..."
inline constexpr Pair memory_due = danger_text;                 // a count of questions due today
inline constexpr const char* chart_due_bar = purple;            // the reviews of each coming day
inline constexpr Pair review_heading{purple_hover, "#c39bd3"};  // above a review quiz

// The games tab.
inline constexpr Pair game_card_text{"gray40", "gray65"};  // readable on both card colours

// The settings tab: its panels are dark in either appearance.
inline constexpr Pair settings_panel{"#2b2b2b", "#1a1a1a"};
inline constexpr const char* settings_panel_text = "#dce4ee";

// The sign-in windows.
inline constexpr Pair splash_frame{"#1a1a2e", "#0f0f1e"};
inline constexpr const char* splash_track = "#2c2c3e";
inline constexpr const char* splash_footer = "#5a5a6e";
inline constexpr Pair sign_in_form{"#f5f5f5", "#1a1a1a"};
inline constexpr const char* sign_in_feature_card = "#2874a6";
inline constexpr Pair sign_in_panel{brand_blue, sign_in_feature_card};
inline constexpr const char* sign_in_tagline = soft_fill;  // on the panel
inline constexpr const char* sign_in_feature_text = soft_line;
inline constexpr const char* sign_in_hint = "gray";
inline constexpr const char* sign_in_rule = "gray30";
inline constexpr Pair link_hover{pale_text, "#2b2b2b"};

}  // namespace qcm::palette
