#include "games/image_labeling/image_labeling_rules.h"

#include <algorithm>

namespace qcm::games {

namespace {

ExerciseZone zone(int id, int x, int y, int size) {
    return {id, "Zone " + std::to_string(id), x, y, size};
}

}  // namespace

const std::vector<LabelingExercise>& labeling_exercises() {
    static const std::vector<LabelingExercise> exercises{
        {"categories",
         "Pièces du drone",
         "Identifiez les différentes parties du drone",
         {{"1", "Hélices", 1},
          {"2", "Caméra", 2},
          {"3", "Batterie", 3},
          {"4", "Moteurs", 4},
          {"5", "Contrôleur de vol", 5},
          {"6", "Module GPS", 6}},
         // Propellers and flight controller from above, the rest from the side.
         {zone(1, 16, 130, 104), zone(2, 485, 294, 56), zone(3, 403, 281, 70),
          zone(4, 340, 232, 48), zone(5, 121, 213, 62), zone(6, 388, 137, 60)}},
        {"regulations",
         "Zones Réglementaires",
         "Identifiez les différentes zones de vol et leurs restrictions",
         {{"1", "Zone Urbaine", 1},
          {"2", "Zone Aéroport", 2},
          {"3", "Zone Libre", 3},
          {"4", "Zone Militaire", 4}},
         {zone(1, 150, 100, 120), zone(2, 400, 100, 120), zone(3, 150, 300, 120),
          zone(4, 400, 300, 120)}},
    };
    return exercises;
}

std::string selector_text(const std::string& title) {
    // Counts characters, not bytes: a UTF-8 continuation byte starts no character.
    std::size_t end = 0;
    int characters = 0;
    while (end < title.size()) {
        if ((static_cast<unsigned char>(title[end]) & 0xC0) != 0x80) {
            if (characters == 15) {
                break;
            }
            ++characters;
        }
        ++end;
    }
    return title.substr(0, end) + "...";
}

ImageLabelingRules::ImageLabelingRules(std::unique_ptr<RandomSource> random)
    : random_(std::move(random)) {
    reset_game();
}

const LabelingExercise& ImageLabelingRules::current_game() const {
    return labeling_exercises()[current_game_index_];
}

bool ImageLabelingRules::change_game(std::size_t index) {
    if (index >= labeling_exercises().size()) {
        return false;
    }
    current_game_index_ = index;
    reset_game();
    return true;
}

void ImageLabelingRules::reset_game() {
    available_labels_ = current_game().labels;
    shuffle(available_labels_, *random_);
    placed_labels_.clear();
    selected_label_.reset();
    show_results_ = false;
    show_hint_ = false;
    score_ = 0;
}

bool ImageLabelingRules::select_label(const std::string& id) {
    const auto found = std::find_if(available_labels_.begin(), available_labels_.end(),
                                    [&](const ExerciseLabel& label) { return label.id == id; });
    if (found == available_labels_.end()) {
        return false;
    }
    selected_label_ = *found;
    return true;
}

bool ImageLabelingRules::place_label(int zone_id) {
    const auto& zones = current_game().zones;
    const bool known = std::any_of(zones.begin(), zones.end(),
                                   [&](const ExerciseZone& z) { return z.id == zone_id; });
    if (!selected_label_ || show_results_ || !known) {
        return false;
    }
    if (const ExerciseLabel* former = label_on(zone_id)) {
        available_labels_.push_back(*former);
    }
    const std::string id = selected_label_->id;
    placed_labels_[zone_id] = id;
    available_labels_.erase(
        std::remove_if(available_labels_.begin(), available_labels_.end(),
                       [&](const ExerciseLabel& label) { return label.id == id; }),
        available_labels_.end());
    selected_label_.reset();
    return true;
}

bool ImageLabelingRules::validate_answers() {
    if (!can_validate()) {
        return false;
    }
    score_ = 0;
    for (const auto& entry : placed_labels_) {
        score_ += zone_correct(entry.first) ? 1 : 0;
    }
    show_results_ = true;
    return true;
}

const ExerciseLabel* ImageLabelingRules::find_label(const std::string& id) const {
    for (const ExerciseLabel& label : current_game().labels) {
        if (label.id == id) {
            return &label;
        }
    }
    return nullptr;
}

const ExerciseLabel* ImageLabelingRules::label_on(int zone_id) const {
    const auto found = placed_labels_.find(zone_id);
    return found == placed_labels_.end() ? nullptr : find_label(found->second);
}

bool ImageLabelingRules::zone_correct(int zone_id) const {
    const ExerciseLabel* label = label_on(zone_id);
    return label != nullptr && label->zone == zone_id;
}

std::vector<std::string> ImageLabelingRules::answer_lines() const {
    std::vector<std::string> lines;
    for (const ExerciseLabel& label : current_game().labels) {
        lines.push_back("• " + label.text + " → Zone " + std::to_string(label.zone));
    }
    return lines;
}

}  // namespace qcm::games
