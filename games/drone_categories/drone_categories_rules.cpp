#include "games/drone_categories/drone_categories_rules.h"

#include <algorithm>

#include "ui/palette.h"

namespace qcm::games {

const std::vector<DroneCategory>& drone_categories() {
    static const std::vector<DroneCategory> categories{
        {"A1", "Catégorie A1", palette::category_a1, "Drones C0/C1 (<\u00a0900\u00a0g)"},
        {"A2", "Catégorie A2", palette::category_a2, "Avec certification"},
        {"A3", "Catégorie A3", palette::category_a3, "Éloigné des personnes"},
        {"STS", "Catégorie STS", palette::category_sts, "Scénarios standards"},
    };
    return categories;
}

// Each text is true of the one category it is scored in, and of no other: a rule shared by two
// (the A1/A3 training, a mass under 25 kg) would teach that it belongs to one of them only.
const std::vector<DroneCharacteristic>& drone_characteristics() {
    static const std::vector<DroneCharacteristic> characteristics{
        // UAS.OPEN.020(5): C0, C1, or built privately under 250 g.
        {"1", "Masse <\u00a0900\u00a0g (C0/C1)", "A1"},
        // UAS.OPEN.020(1): a C0 may overfly uninvolved persons, never an assembly.
        {"2", "Survol de personnes isolées toléré (C0)", "A1"},
        // UAS.OPEN.020(4): the manufacturer's manual for a C0, the online training for a C1.
        {"3", "C0\u00a0: notice seule\u00a0; C1\u00a0: formation A1/A3", "A1"},
        // A requirement on the C0 and C1 classes (2019/945 parts 1-2), the drones of A1.
        {"4", "Drones limités à 19\u00a0m/s (classes C0/C1)", "A1"},
        // UAS.OPEN.030(1).
        {"5", "30\u00a0m des personnes non impliquées", "A2"},
        // UAS.OPEN.030(2)(c): the exam on top of the A1/A3 one.
        {"6", "Examen théorique complémentaire", "A2"},
        // UAS.OPEN.030(2)(b).
        {"7", "Auto-formation pratique", "A2"},
        // UAS.OPEN.030(1), with a C2's low-speed mode (2019/945 part 3).
        {"8", "Mode basse vitesse\u00a0: 5\u00a0m des personnes", "A2"},
        // UAS.OPEN.040(2).
        {"9", "150\u00a0m des zones résidentielles", "A3"},
        // UAS.OPEN.040(1).
        {"10", "Loin de toute personne non impliquée", "A3"},
        // UAS.OPEN.040(3)-(4): a C2 flies here, its pilot with the A1/A3 training alone.
        {"11", "Drone C2 avec la seule formation A1/A3", "A3"},
        // UAS.OPEN.040(4): C3 and C4 fly in A3 alone (a private build flies in A1 too, under
        // 250 g).
        {"12", "Drones de classe C3 ou C4", "A3"},
        // 2019/947 appendix 1: STS-01 and STS-02.
        {"13", "Scénarios standards européens", "STS"},
        // 2019/947 art. 5(5), UAS.SPEC.020: a declaration, not an authorisation.
        {"14", "Déclaration à la DGAC requise", "STS"},
        // The theoretical certificate of the standard scenarios and its practical training.
        {"15", "Examen CATS et formation pratique", "STS"},
        // The specific category, between the open one's low risk and the certified one's.
        {"16", "Opérations à risque modéré", "STS"},
    };
    return characteristics;
}

DroneCategoriesRules::DroneCategoriesRules(std::unique_ptr<RandomSource> random)
    : random_(std::move(random)) {
    reset_game();
}

void DroneCategoriesRules::reset_game() {
    available_items_ = drone_characteristics();
    shuffle(available_items_, *random_);
    category_items_.clear();
    for (const DroneCategory& category : drone_categories()) {
        category_items_.emplace_back(category.id, std::vector<DroneCharacteristic>{});
    }
    selected_item_.reset();
    show_results_ = false;
    score_ = 0;
}

bool DroneCategoriesRules::select_item(const std::string& id) {
    const auto found = std::find_if(available_items_.begin(), available_items_.end(),
                                    [&](const DroneCharacteristic& item) { return item.id == id; });
    if (found == available_items_.end()) {
        return false;
    }
    selected_item_ = *found;
    return true;
}

bool DroneCategoriesRules::place_in_category(const std::string& category_id) {
    if (!selected_item_ || show_results_) {
        return false;
    }
    const auto target = std::find_if(category_items_.begin(), category_items_.end(),
                                     [&](const auto& entry) { return entry.first == category_id; });
    if (target == category_items_.end()) {
        return false;
    }
    const std::string id = selected_item_->id;
    available_items_.erase(
        std::remove_if(available_items_.begin(), available_items_.end(),
                       [&](const DroneCharacteristic& item) { return item.id == id; }),
        available_items_.end());
    target->second.push_back(*selected_item_);
    selected_item_.reset();
    return true;
}

bool DroneCategoriesRules::validate_answers() {
    if (!can_validate()) {
        return false;
    }
    score_ = 0;
    for (const auto& entry : category_items_) {
        const std::string& category_id = entry.first;
        score_ += static_cast<int>(std::count_if(
            entry.second.begin(), entry.second.end(),
            [&](const DroneCharacteristic& item) { return item.category == category_id; }));
    }
    show_results_ = true;
    return true;
}

const std::vector<DroneCharacteristic>& DroneCategoriesRules::items_in(
    const std::string& category_id) const {
    static const std::vector<DroneCharacteristic> none;
    for (const auto& [id, items] : category_items_) {
        if (id == category_id) {
            return items;
        }
    }
    return none;
}

}  // namespace qcm::games
