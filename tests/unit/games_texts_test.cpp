// What the games teach, from their tables: the bank's typography everywhere, and the facts
// that were wrong or unconfirmed gone for good.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bank/typography.h"
#include "games/board_rules.h"
#include "games/drone_categories/drone_categories_rules.h"
#include "games/flashcards/flashcards_rules.h"
#include "games/image_labeling/image_labeling_rules.h"
#include "games/qcm_interactive/qcm_interactive_rules.h"
#include "games/regulatory_zones/regulatory_zones_rules.h"
#include "games/verdict.h"
#include "games/weather_conditions/weather_conditions_rules.h"

namespace {

using namespace qcm::games;
using Texts = std::vector<std::pair<std::string, std::string>>;  // where, text

Texts every_table_text() {
    Texts texts;
    const auto add = [&texts](const std::string& where, const std::string& text) {
        texts.emplace_back(where, text);
    };
    for (const DroneCategory& category : drone_categories()) {
        add("catégorie " + category.id, category.name);
        add("catégorie " + category.id, category.description);
    }
    for (const DroneCharacteristic& item : drone_characteristics()) {
        add("caractéristique " + item.id, item.text);
    }
    for (const LabelingExercise& exercise : labeling_exercises()) {
        add("exercice " + exercise.id, exercise.title);
        add("exercice " + exercise.id, exercise.description);
        for (const ExerciseLabel& label : exercise.labels) {
            add("étiquette " + exercise.id + "/" + label.id, label.text);
        }
    }
    for (const RegulatoryZone& zone : regulatory_zones()) {
        for (const std::string* text :
             {&zone.name, &zone.description, &zone.category, &zone.reason}) {
            add("zone " + zone.id, *text);
        }
    }
    for (const WeatherScenario& scenario : weather_scenarios()) {
        add("scénario " + scenario.id, scenario.title);
        add("scénario " + scenario.id, scenario.reason);
        for (const auto& [name, value] : scenario.conditions) {
            add("scénario " + scenario.id, name);
            add("scénario " + scenario.id, value);
        }
    }
    const auto& cards = get_default_flashcards();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        add("carte " + std::to_string(i + 1), cards[i].question);
        add("carte " + std::to_string(i + 1), cards[i].answer);
    }
    for (const GameQuestion& question : get_default_questions()) {
        add("question par défaut", *question.question);
        for (const GameOption& option : question.options) {
            add("question par défaut", option.text);
        }
    }
    for (const VerdictTexts* verdicts : {&default_verdicts(), &weather_verdicts()}) {
        for (const std::string* text : {&verdicts->perfect, &verdicts->very_good,
                                        &verdicts->not_bad, &verdicts->keep_going}) {
            add("verdict", *text);
        }
    }
    for (const double percentage : {100.0, 75.0, 50.0, 0.0}) {
        add("verdict", verdict_for(percentage).text);
    }
    return texts;
}

TEST(GameTexts, FollowTheBanksTypography) {
    std::vector<std::string> problems;
    for (const auto& [where, text] : every_table_text()) {
        qcm::bank_check::check_typography(text, where, problems);
    }
    std::string all;
    for (const std::string& problem : problems) {
        all += problem + "\n";
    }
    EXPECT_TRUE(problems.empty()) << all;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The flashcards that stated a fact without a rule, or a rule wrongly.
TEST(GameTexts, TheFlashcardsStateWhatTheirRulesSay) {
    const auto cards = get_default_flashcards();
    for (const Flashcard& card : cards) {
        // The French 800 g regime is not confirmed beyond 2025, nor any insurance obligation.
        EXPECT_FALSE(contains(card.answer, "800")) << card.answer;
        EXPECT_FALSE(contains(card.question, "assurance")) << card.question;
    }
    const auto answer_to = [&cards](const char* question_part) {
        for (const Flashcard& card : cards) {
            if (contains(card.question, question_part)) {
                return card.answer;
            }
        }
        ADD_FAILURE() << "no card on " << question_part;
        return std::string();
    };
    // UAS.OPEN.010(3): within 50 m, at the request of the obstacle's owner.
    const std::string height = answer_to("Hauteur maximale");
    EXPECT_TRUE(contains(height, "50\u00a0m") && contains(height, "responsable")) << height;
    // Art. 14(5): the toy exception and the 80 J criterion.
    const std::string registration = answer_to("enregistrer");
    EXPECT_TRUE(contains(registration, "80\u00a0J") && contains(registration, "jouet"))
        << registration;
    EXPECT_TRUE(contains(answer_to("véhicule en mouvement"), "2020/639"));
    EXPECT_TRUE(contains(answer_to("Vitesse maximale"), "exigence de classe"));
}

}  // namespace
