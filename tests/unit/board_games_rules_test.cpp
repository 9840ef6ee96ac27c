// The board games' rules: fixed tables, placing, answering, scoring and verdicts.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/board_rules.h"
#include "games/drone_categories/drone_categories_rules.h"
#include "games/image_labeling/image_labeling_rules.h"
#include "games/regulatory_zones/regulatory_zones_rules.h"
#include "games/weather_conditions/weather_conditions_rules.h"

namespace {

using namespace qcm::games;

std::unique_ptr<RandomSource> seeded(std::uint64_t seed) {
    return std::make_unique<StdRandomSource>(seed);
}

template <class Item>
std::vector<std::string> ids_of(const std::vector<Item>& items) {
    std::vector<std::string> ids;
    for (const Item& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

TEST(Verdicts, FollowTheThresholdsForEveryTableSize) {
    struct Case {
        int correct;
        int total;
        const char* verdict;
    };
    const Case cases[] = {
        {16, 16, "Parfait\u00a0!"},  {15, 16, "Très bien\u00a0!"}, {12, 16, "Très bien\u00a0!"},
        {11, 16, "Pas mal\u00a0!"},  {8, 16, "Pas mal\u00a0!"},    {7, 16, "Continuez\u00a0!"},
        {0, 16, "Continuez\u00a0!"}, {10, 10, "Parfait\u00a0!"},   {8, 10, "Très bien\u00a0!"},
        {7, 10, "Pas mal\u00a0!"},   {5, 10, "Pas mal\u00a0!"},    {4, 10, "Continuez\u00a0!"},
        {6, 6, "Parfait\u00a0!"},    {5, 6, "Très bien\u00a0!"},   {4, 6, "Pas mal\u00a0!"},
        {3, 6, "Pas mal\u00a0!"},    {2, 6, "Continuez\u00a0!"},   {4, 4, "Parfait\u00a0!"},
        {3, 4, "Très bien\u00a0!"},  {2, 4, "Pas mal\u00a0!"},     {1, 4, "Continuez\u00a0!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board_verdict(c.correct, c.total), c.verdict) << c.correct << "/" << c.total;
    }
    EXPECT_EQ(board_verdict(10, 10, weather_verdicts()), "Expert météo\u00a0!");
    EXPECT_EQ(board_verdict(4, 10, weather_verdicts()), "À améliorer\u00a0!");
    EXPECT_EQ(board_verdict(9, 10, weather_verdicts()), "Très bien\u00a0!");
    EXPECT_EQ(score_text(4, 16), "4/16");
}

TEST(DroneCategoriesTables, HoldFourCharacteristicsPerCategoryWithTheCorrectedTexts) {
    ASSERT_EQ(ids_of(drone_categories()), (std::vector<std::string>{"A1", "A2", "A3", "STS"}));
    const auto& items = drone_characteristics();
    ASSERT_EQ(items.size(), 16u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].id, std::to_string(i + 1));
        EXPECT_EQ(items[i].category, drone_categories()[i / 4].id);
    }
    EXPECT_EQ(drone_categories()[0].description, "Drones C0/C1 (<\u00a0900\u00a0g)");
    EXPECT_EQ(items[0].text, "Masse <\u00a0900\u00a0g (C0/C1)");
    EXPECT_EQ(items[1].text, "Survol de personnes isolées toléré (C0)");
    EXPECT_EQ(items[13].text, "Déclaration à la DGAC requise");
    // The A1/A3 training is scored in A1 with a C1 and in A3, each text true of its own only;
    // 19 m/s is the C0 and C1 classes' limit, not a rule of flight.
    EXPECT_EQ(items[2].text, "C0\u00a0: notice seule\u00a0; C1\u00a0: formation A1/A3");
    EXPECT_EQ(items[3].text, "Drones limités à 19\u00a0m/s (classes C0/C1)");
    EXPECT_EQ(items[5].text, "Examen théorique complémentaire");
    EXPECT_EQ(items[10].text, "Drone C2 avec la seule formation A1/A3");
    for (const DroneCharacteristic& item : items) {
        EXPECT_EQ(item.text.find("gratuite"), std::string::npos) << item.text;
    }
}

TEST(DroneCategories, ResetShufflesEveryCharacteristicIntoTheAvailableList) {
    DroneCategoriesRules game(seeded(7));
    std::set<std::vector<std::string>> orders;
    for (int round = 0; round < 5; ++round) {
        game.reset_game();
        auto ids = ids_of(game.available_items());
        orders.insert(ids);
        std::sort(ids.begin(), ids.end());
        auto all = ids_of(drone_characteristics());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(ids, all);
        for (const auto& [category, placed] : game.category_items()) {
            EXPECT_TRUE(placed.empty()) << category;
        }
        EXPECT_FALSE(game.can_validate());
    }
    EXPECT_GT(orders.size(), 1u);
}

TEST(DroneCategories, PlacingNeedsASelectionAndMovesItOnce) {
    DroneCategoriesRules game(seeded(1));
    EXPECT_FALSE(game.place_in_category("A1"));  // no selection
    EXPECT_FALSE(game.select_item("99"));
    ASSERT_TRUE(game.select_item("5"));
    ASSERT_TRUE(game.select_item("9"));  // the selection moves to the second
    EXPECT_EQ(game.selected_item()->id, "9");
    EXPECT_FALSE(game.place_in_category("B4"));
    ASSERT_TRUE(game.place_in_category("A2"));
    EXPECT_FALSE(game.selected_item().has_value());
    EXPECT_EQ(game.available_items().size(), 15u);
    EXPECT_EQ(ids_of(game.items_in("A2")), std::vector<std::string>{"9"});
    EXPECT_FALSE(game.select_item("9"));  // placed: it stays where it is
    EXPECT_FALSE(game.place_in_category("A3"));
    EXPECT_FALSE(game.validate_answers());  // fifteen still available
}

// Places every characteristic, in display order, into the category `target` names for it.
template <class Target>
void place_all(DroneCategoriesRules& game, Target target) {
    while (!game.available_items().empty()) {
        const DroneCharacteristic item = game.available_items().front();
        ASSERT_TRUE(game.select_item(item.id));
        ASSERT_TRUE(game.place_in_category(target(item)));
    }
}

TEST(DroneCategories, AllSixteenInOneCategoryScoreFourAndEachInItsOwnScoresAll) {
    for (const DroneCategory& category : drone_categories()) {
        DroneCategoriesRules game(seeded(3));
        place_all(game, [&](const DroneCharacteristic&) { return category.id; });
        EXPECT_EQ(game.items_in(category.id).size(), 16u);
        ASSERT_TRUE(game.validate_answers());
        EXPECT_EQ(game.score_line(), "4/16") << category.id;
        EXPECT_EQ(game.verdict(), "Continuez\u00a0!");
    }
    DroneCategoriesRules game(seeded(3));
    place_all(game, [](const DroneCharacteristic& item) { return item.category; });
    ASSERT_TRUE(game.can_validate());
    ASSERT_TRUE(game.validate_answers());
    EXPECT_EQ(game.score_line(), "16/16");
    EXPECT_EQ(game.verdict(), "Parfait\u00a0!");
    EXPECT_FALSE(game.validate_answers());  // once only

    game.reset_game();
    EXPECT_FALSE(game.show_results());
    EXPECT_EQ(game.score(), 0);
    EXPECT_EQ(game.available_items().size(), 16u);
    EXPECT_TRUE(game.items_in("A1").empty());
}

TEST(DroneCategories, TwelveRightIsTresBienAndEightIsPasMal) {
    struct Case {
        int wrong;
        const char* line;
        const char* verdict;
    };
    for (const Case& c : {Case{4, "12/16", "Très bien\u00a0!"}, Case{8, "8/16", "Pas mal\u00a0!"},
                          Case{9, "7/16", "Continuez\u00a0!"}}) {
        DroneCategoriesRules game(seeded(11));
        int wrong = 0;
        place_all(game, [&](const DroneCharacteristic& item) {
            if (wrong < c.wrong) {
                ++wrong;
                return std::string(item.category == "STS" ? "A1" : "STS");
            }
            return item.category;
        });
        ASSERT_TRUE(game.validate_answers());
        EXPECT_EQ(game.score_line(), c.line);
        EXPECT_EQ(game.verdict(), c.verdict);
    }
}

TEST(ImageLabelingTables, HoldTheCorrectedPartsAndTheTwoLayouts) {
    const auto& exercises = labeling_exercises();
    ASSERT_EQ(exercises.size(), 2u);
    EXPECT_EQ(exercises[0].description, "Identifiez les différentes parties du drone");
    std::vector<std::string> texts;
    for (const ExerciseLabel& label : exercises[0].labels) {
        texts.push_back(label.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Hélices", "Caméra", "Batterie", "Moteurs",
                                               "Contrôleur de vol", "Module GPS"}));
    for (const LabelingExercise& exercise : exercises) {
        ASSERT_EQ(exercise.labels.size(), exercise.zones.size());
        for (std::size_t i = 0; i < exercise.labels.size(); ++i) {
            EXPECT_EQ(exercise.labels[i].zone, exercise.zones[i].id);
            EXPECT_EQ(exercise.zones[i].name, "Zone " + std::to_string(exercise.zones[i].id));
        }
    }
    // The map's zones stay where they were; the drone's frame its parts (see the pictures' test).
    EXPECT_EQ(exercises[1].zones[3].x, 400);
    EXPECT_EQ(exercises[1].zones[3].y, 300);
    EXPECT_EQ(exercises[1].zones[3].size, 120);
    EXPECT_EQ(exercises[0].title, "Pièces du drone");
    EXPECT_EQ(selector_text(exercises[0].title), "Pièces du drone...");
    EXPECT_EQ(selector_text(exercises[1].title), "Zones Réglement...");
    EXPECT_EQ(selector_text("Court"), "Court...");
}

TEST(ImageLabeling, AnOccupiedZoneTakesTheNewLabelAndSendsTheFormerBack) {
    ImageLabelingRules game(seeded(5));
    EXPECT_FALSE(game.place_label(1));  // no selection
    ASSERT_TRUE(game.select_label("2"));
    EXPECT_FALSE(game.place_label(7));  // no such zone
    ASSERT_TRUE(game.place_label(1));
    ASSERT_TRUE(game.select_label("1"));
    ASSERT_TRUE(game.place_label(1));
    EXPECT_EQ(game.label_on(1)->id, "1");
    EXPECT_EQ(game.available_labels().size(), 5u);
    EXPECT_EQ(game.available_labels().back().id, "2");
    EXPECT_FALSE(game.select_label("1"));  // on a zone, not in the list
    EXPECT_FALSE(game.validate_answers());
}

// Puts the labels, in list order, on the zones the given function names.
template <class Zone>
void label_all(ImageLabelingRules& game, Zone zone_for) {
    while (!game.available_labels().empty()) {
        const ExerciseLabel label = game.available_labels().front();
        ASSERT_TRUE(game.select_label(label.id));
        ASSERT_TRUE(game.place_label(zone_for(label)));
    }
}

TEST(ImageLabeling, ScoresBothExercisesAndRepeatsTheValidation) {
    ImageLabelingRules game(seeded(9));
    label_all(game, [](const ExerciseLabel& label) { return label.zone; });
    ASSERT_TRUE(game.validate_answers());
    EXPECT_EQ(game.score_line(), "6/6");
    EXPECT_EQ(game.verdict(), "Parfait\u00a0!");
    ASSERT_TRUE(game.validate_answers());
    EXPECT_EQ(game.score_line(), "6/6");
    EXPECT_FALSE(game.select_label("1"));
    EXPECT_TRUE(game.zone_correct(3));

    ASSERT_TRUE(game.change_game(1));
    EXPECT_EQ(game.current_game().id, "regulations");
    EXPECT_EQ(game.available_labels().size(), 4u);
    EXPECT_FALSE(game.show_results());
    // Labels 1 and 2 swapped, 3 and 4 right.
    label_all(game, [](const ExerciseLabel& label) {
        return label.zone <= 2 ? 3 - label.zone : label.zone;
    });
    ASSERT_TRUE(game.validate_answers());
    EXPECT_EQ(game.score_line(), "2/4");
    EXPECT_EQ(game.verdict(), "Pas mal\u00a0!");
    EXPECT_FALSE(game.zone_correct(1));
    EXPECT_TRUE(game.zone_correct(4));
    EXPECT_FALSE(game.change_game(2));
    EXPECT_EQ(game.current_game_index(), 1u);
}

TEST(ImageLabeling, ResultsRefusePlacingUntilTheNextReset) {
    ImageLabelingRules game(seeded(2));
    label_all(game, [](const ExerciseLabel& label) { return label.zone; });
    ASSERT_TRUE(game.validate_answers());
    EXPECT_FALSE(game.place_label(1));
    EXPECT_TRUE(game.toggle_hint());
    game.reset_game();
    EXPECT_FALSE(game.show_hint());
    EXPECT_FALSE(game.show_results());
    EXPECT_EQ(game.score(), 0);
    EXPECT_TRUE(game.placed_labels().empty());
    EXPECT_EQ(game.available_labels().size(), 6u);
}

TEST(ImageLabeling, AnswerLinesFollowTheTableWhateverTheListOrder) {
    for (unsigned seed : {1u, 2u, 3u}) {
        ImageLabelingRules game(seeded(seed));
        const auto lines = game.answer_lines();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines.front(), "• Hélices → Zone 1");
        EXPECT_EQ(lines.back(), "• Module GPS → Zone 6");
    }
}

TEST(RegulatoryZonesTable, HoldsFiveAllowedZonesAndTheCorrectedTexts) {
    const auto& zones = regulatory_zones();
    ASSERT_EQ(zones.size(), 10u);
    EXPECT_EQ(std::count_if(zones.begin(), zones.end(), [](const auto& z) { return z.allowed; }),
              5);
    for (const RegulatoryZone& zone : zones) {
        EXPECT_EQ(zone.category == "Interdite", !zone.allowed) << zone.name;
    }
    EXPECT_EQ(zones[1].name, "Aérodrome (abords)");
    EXPECT_EQ(zones[4].name, "Parc hors agglomération");
    EXPECT_TRUE(zones[4].allowed);
    // Allowed, and a place where flight is allowed: a private garden, not the street, and
    // never in A3.
    EXPECT_EQ(zones[5].name, "Zone résidentielle");
    EXPECT_TRUE(zones[5].allowed);
    EXPECT_EQ(zones[5].category, "Limitée");
    EXPECT_EQ(zones[5].description, "Jardin privé d'un quartier pavillonnaire");
    EXPECT_EQ(zones[5].reason,
              "En A1 au-dessus d'un jardin privé, jamais de la rue en loisir (arrêté "
              "«\u00a0espace\u00a0», art. 5)\u00a0; l'A3 exige 150\u00a0m de distance");
    // The beach, public space and a recreational area, gave way to the prefect's site.
    EXPECT_EQ(zones[9].name, "Site de vol autorisé en ville");
    EXPECT_TRUE(zones[9].allowed);
}

TEST(WeatherTable, HoldsFourSafeScenariosWithTheirConditionsInOrder) {
    const auto& scenarios = weather_scenarios();
    ASSERT_EQ(scenarios.size(), 10u);
    EXPECT_EQ(
        std::count_if(scenarios.begin(), scenarios.end(), [](const auto& s) { return s.safe; }), 4);
    const std::vector<std::string> five{"Vent", "Visibilité", "Plafond nuageux", "Précipitations",
                                        "Température"};
    for (const WeatherScenario& scenario : scenarios) {
        std::vector<std::string> names;
        for (const auto& condition : scenario.conditions) {
            names.push_back(condition.first);
        }
        const std::size_t expected = scenario.id == "4" || scenario.id == "10" ? 6 : 5;
        ASSERT_EQ(names.size(), expected) << scenario.title;
        EXPECT_TRUE(std::equal(five.begin(), five.end(), names.begin())) << scenario.title;
    }
    EXPECT_EQ(scenarios[3].conditions[5].first, "Foudre");
    EXPECT_EQ(scenarios[9].conditions[5].first, "Heure");
    EXPECT_EQ(scenarios[6].conditions[4].second, "−15\u00a0°C");
    // The cold and the heat are the manufacturers' limits, not a legal ban.
    for (const std::size_t extreme : {6u, 8u}) {
        EXPECT_FALSE(scenarios[extreme].safe);
        EXPECT_NE(scenarios[extreme].reason.find("constructeurs"), std::string::npos);
        EXPECT_NE(scenarios[extreme].reason.find("non de la loi"), std::string::npos);
    }
}

// The two boards answered alike: every card true, then every card false.
template <class Rules>
void expect_uniform_answers(const char* name, const char* all_true, const char* all_false,
                            const char* verdict_true, const char* verdict_false) {
    for (const bool answer : {true, false}) {
        Rules game(seeded(4));
        for (std::size_t i = 0; i < 10; ++i) {
            ASSERT_TRUE(game.set_answer(i, answer));
        }
        ASSERT_TRUE(game.validate_answers());
        EXPECT_EQ(game.score_line(), answer ? all_true : all_false) << name;
        EXPECT_EQ(game.verdict(), answer ? verdict_true : verdict_false) << name;
    }
}

TEST(AnswerBoards, UniformAnswersScoreAsTheTablesSay) {
    expect_uniform_answers<RegulatoryZonesRules>("zones", "5/10", "5/10", "Pas mal\u00a0!",
                                                 "Pas mal\u00a0!");
    expect_uniform_answers<WeatherConditionsRules>("météo", "4/10", "6/10", "À améliorer\u00a0!",
                                                   "Pas mal\u00a0!");
}

TEST(AnswerBoards, AnswersSwitchAndValidationWaitsForTheTenthCard) {
    WeatherConditionsRules game(seeded(8));
    EXPECT_EQ(game.progress_text(), "Scénario 0/10");
    for (std::size_t i = 0; i < 9; ++i) {
        ASSERT_TRUE(game.set_answer(i, !game.expected(i)));
    }
    EXPECT_EQ(game.progress_text(), "Scénario 9/10");
    EXPECT_FALSE(game.can_validate());
    EXPECT_FALSE(game.validate_answers());
    EXPECT_FALSE(game.set_answer(10, true));
    for (std::size_t i = 0; i < 10; ++i) {
        ASSERT_TRUE(game.set_answer(i, game.expected(i)));  // switched, or first answer
        ASSERT_TRUE(game.set_answer(i, game.expected(i)));  // the same again keeps it
    }
    EXPECT_EQ(game.progress_text(), "Scénario 10/10");
    ASSERT_TRUE(game.validate_answers());
    EXPECT_EQ(game.score_line(), "10/10");
    EXPECT_EQ(game.verdict(), "Expert météo\u00a0!");
    EXPECT_FALSE(game.set_answer(0, !game.expected(0)));  // results are final
    EXPECT_FALSE(game.validate_answers());
}

TEST(AnswerBoards, ResetDrawsANewOrderOfEveryCardWithNoAnswer) {
    RegulatoryZonesRules game(seeded(21));
    std::set<std::vector<std::string>> orders;
    for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < 10; ++i) {
            game.set_answer(i, true);
        }
        game.validate_answers();
        game.reset_game();
        EXPECT_FALSE(game.show_results());
        EXPECT_EQ(game.score(), 0);
        EXPECT_EQ(game.progress_text(), "Question 0/10");
        auto ids = ids_of(game.shuffled());
        orders.insert(ids);
        std::sort(ids.begin(), ids.end());
        auto all = ids_of(regulatory_zones());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(ids, all);
    }
    EXPECT_GT(orders.size(), 1u);
}

TEST(AnswerBoards, TheLimitedZoneIsRightWhenAnsweredAllowed) {
    RegulatoryZonesRules game(seeded(13));
    for (std::size_t i = 0; i < 10; ++i) {
        game.set_answer(i, game.shuffled()[i].category == "Limitée");
    }
    ASSERT_TRUE(game.validate_answers());
    for (std::size_t i = 0; i < 10; ++i) {
        if (game.shuffled()[i].category == "Limitée") {
            EXPECT_TRUE(game.is_correct(i));
        }
    }
    EXPECT_EQ(game.score_line(), "6/10");  // the limited zone and the five forbidden
}

}  // namespace
