#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "games/board_rules.h"

namespace qcm::games {

struct ExerciseLabel {
    std::string id;
    std::string text;
    int zone = 0;  // the id of the zone it belongs on
};

struct ExerciseZone {
    int id = 0;
    std::string name;
    int x = 0;  // top-left corner of the zone's square, in drawing pixels
    int y = 0;
    int size = 120;  // the square's side: it frames the part it lies on
};

struct LabelingExercise {
    std::string id;
    std::string title;
    std::string description;
    std::vector<ExerciseLabel> labels;
    std::vector<ExerciseZone> zones;
};

// The two exercises in selector order. Each zone lies on the part of the exercise's picture
// that its label names (labeling_picture_geometry.h).
const std::vector<LabelingExercise>& labeling_exercises();
// The selector button's text: the first 15 characters of the title, then "...".
std::string selector_text(const std::string& title);

// Every label of the current exercise is either available or on exactly one zone; a zone
// holds at most one label.
class ImageLabelingRules {
  public:
    explicit ImageLabelingRules(std::unique_ptr<RandomSource> random = default_random());

    // Makes an exercise current and restarts it; an unknown index changes nothing.
    bool change_game(std::size_t index);
    // The current exercise's labels in a new random order, no zone filled, no result.
    void reset_game();
    bool select_label(const std::string& id);
    // Puts the selection on a zone of the exercise; a label already there goes back to the end
    // of the list. Refused without a selection, for an unknown zone, or once validated.
    bool place_label(int zone_id);
    // Scores the zones; refused while labels are left. Repeating it gives the same result.
    bool validate_answers();
    // Flips the answers state and returns it.
    bool toggle_hint() { return show_hint_ = !show_hint_; }

    std::size_t current_game_index() const { return current_game_index_; }
    const LabelingExercise& current_game() const;
    const std::vector<ExerciseLabel>& available_labels() const { return available_labels_; }
    const std::map<int, std::string>& placed_labels() const { return placed_labels_; }
    // The label on a zone, or none.
    const ExerciseLabel* label_on(int zone_id) const;
    bool zone_correct(int zone_id) const;
    const std::optional<ExerciseLabel>& selected_label() const { return selected_label_; }
    bool show_results() const { return show_results_; }
    bool show_hint() const { return show_hint_; }
    bool can_validate() const { return available_labels_.empty(); }
    int score() const { return score_; }
    int total() const { return static_cast<int>(current_game().labels.size()); }
    std::string score_line() const { return score_text(score_, total()); }
    std::string verdict() const { return board_verdict(score_, total()); }
    // "• {text} → Zone {zone}", one per label in table order.
    std::vector<std::string> answer_lines() const;

  private:
    const ExerciseLabel* find_label(const std::string& id) const;

    std::unique_ptr<RandomSource> random_;
    std::size_t current_game_index_ = 0;
    std::vector<ExerciseLabel> available_labels_;
    std::map<int, std::string> placed_labels_;
    std::optional<ExerciseLabel> selected_label_;
    bool show_results_ = false;
    bool show_hint_ = false;
    int score_ = 0;
};

}  // namespace qcm::games
