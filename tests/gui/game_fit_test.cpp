// Each game's window at its opening size and at its minimum, through the states a candidate
// meets: every control whole inside the window, no text cut, nothing left to scroll at the
// minimum, no-break spaces before the high punctuation; and the colours the games' texts and
// scroll bars take. On a screen larger than every window (1920 x 1080), so that each minimum is
// the game's own.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "data/question.h"
#include "game_controls.h"
#include "games/catalogue.h"
#include "games/drone_categories/drone_categories_game.h"
#include "games/flashcards/flashcards_game.h"
#include "games/game_window.h"
#include "games/image_labeling/image_labeling_game.h"
#include "games/image_labeling/labeling_canvas.h"
#include "games/qcm_interactive/qcm_interactive_game.h"
#include "games/regulatory_zones/regulatory_zones_game.h"
#include "games/weather_conditions/weather_conditions_game.h"
#include "gui_support.h"
#include "qt_environment.h"
#include "ui/appearance.h"
#include "ui/color.h"
#include "ui/style.h"

namespace {

using namespace qcm::games;
using namespace Qt::StringLiterals;
using qcm::testing::expect_no_break_before_high_punctuation;
using qcm::testing::expect_reachable;
using qcm::testing::game_controls;
using qcm::testing::settle;

qcm::QuestionRecord question(const std::string& stem, const std::vector<std::string>& options) {
    qcm::QuestionRecord record;
    record.question = stem;
    record.answers.push_back({stem, 1, false});
    for (std::size_t i = 0; i < options.size(); ++i) {
        record.answers.push_back({options[i], static_cast<int>(i) + 2, i == 0});
    }
    record.correct_answer_index = 2;
    return record;
}

// The eight modules under their real names, the first holding the longest stem and the longest
// options of the bank.
const qcm::ModuleBank& long_texts_bank() {
    static const qcm::ModuleBank bank = [] {
        qcm::ModuleBank modules;
        auto first = std::make_shared<qcm::QuestionList>();
        first->push_back(question(
            "Au pied du versant au vent, à 500\u00a0m, la température est de 15\u00a0°C. L'air "
            "devient saturé à 1\u00a0500\u00a0m, franchit une crête à 3\u00a0000\u00a0m, puis "
            "redescend sans nuage jusqu'à 500\u00a0m. Avec 1\u00a0°C/100\u00a0m en air non "
            "saturé et 0,5\u00a0°C/100\u00a0m en air saturé, quelle température atteint-il\u00a0?",
            {"22,5\u00a0°C", "10\u00a0°C", "15\u00a0°C", "20\u00a0°C"}));
        first->push_back(question(
            "Pourquoi le vent catabatique souffle-t-il vers la vallée\u00a0?",
            {"L'air refroidi, plus dense que l'air voisin, est accéléré vers le bas par la "
             "pesanteur, surtout sur une pente enneigée",
             "Un vent de nord-ouest, sec et souvent froid, qui s'engouffre entre Pyrénées et "
             "Massif central vers le Roussillon",
             "Il reçoit plus de soleil sur le versant sous le vent, dégagé, que sur le versant au "
             "vent, couvert de nuages",
             "La marée"}));
        modules.add("Module 01 - Réglementation aérienne", first);
        for (const char* name :
             {"Module 02 - Limites des performances humaines",
              "Module 03 - Procédures opérationnelles",
              "Module 04 - Mesures d'atténuation des risques au sol",
              "Module 05 - Connaissances générales en matière d'UAS", "Module 06 - Météorologie",
              "Module 07 - Performances de vol de l'UAS",
              "Module 08 - Mesures d'atténuation des risques en vol"}) {
            auto list = std::make_shared<qcm::QuestionList>();
            list->push_back(question("Question courte\u00a0?", {"Oui", "Non"}));
            modules.add(name, list);
        }
        return modules;
    }();
    return bank;
}

// The whole drawing shows in the canvas: every zone of the exercise can be seen and clicked.
void expect_whole_drawing(QWidget* window) {
    auto* canvas = window->findChild<LabelingCanvas*>(u"image_canvas"_s);
    ASSERT_NE(canvas, nullptr);
    const QRect drawing =
        canvas->mapFromScene(canvas->sceneRect()).boundingRect().adjusted(0, 0, -1, -1);
    EXPECT_TRUE(canvas->viewport()->rect().contains(drawing))
        << "drawing " << drawing.width() << "x" << drawing.height() << " in a canvas of "
        << canvas->viewport()->width() << "x" << canvas->viewport()->height();
}

class GameAtItsMinimum : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GE(QGuiApplication::primaryScreen()->availableGeometry().width(), 1920);
        owner = std::make_unique<QWidget>();
        owner->resize(1400, 900);
        owner->show();
        settle();
    }
    void TearDown() override {
        if (window) {
            window->close();
        }
        owner.reset();
        settle();
    }

    QWidget* open(GameId id) {
        window = launch_game(game_entry(id), owner.get(), &long_texts_bank());
        settle();
        EXPECT_FALSE(window.isNull());
        opening = window->size();
        EXPECT_EQ(opening, game_entry(id).window_size);
        return window;
    }
    template <class Game>
    Game* game() {
        return window->findChild<Game*>();
    }

    // At the window's opening size, then brought to its minimum: the named controls show
    // whole, with nothing to scroll, and the texts keep their punctuation with the word before.
    void expect_fits_at_minimum(const QStringList& names) {
        window->resize(opening);
        settle();
        expect_reachable(window, names);
        // The minimum follows what the window shows: a longer text may need more.
        for (int pass = 0; pass < 3 && window->size() != window->minimumSize(); ++pass) {
            window->resize(window->minimumSize());
            settle();
        }
        ASSERT_EQ(window->size(), window->minimumSize());
        auto* area = window->findChild<QScrollArea*>(u"game_area"_s);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "scrolls at its minimum";
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "scrolls at its minimum";
        expect_reachable(window, names);
        expect_no_break_before_high_punctuation(window);
    }

    std::unique_ptr<QWidget> owner;
    QPointer<QWidget> window;
    QSize opening;
};

TEST_F(GameAtItsMinimum, DroneCategoriesSortedAndValidated) {
    open(GameId::drone_categories);
    const QSize minimum = window->minimumSize();
    expect_fits_at_minimum(game_controls(GameId::drone_categories, true));
    auto* game = this->game<DroneCategoriesGame>();
    while (!game->rules().available_items().empty()) {
        const DroneCharacteristic item = game->rules().available_items().front();
        game->select_item(item.id);
        game->place_in_category(item.category);
    }
    game->validate_answers();
    settle();
    // The score box had its room kept: the window needs no more than before.
    EXPECT_EQ(window->minimumSize(), minimum);
    expect_fits_at_minimum({u"header"_s, u"score_frame"_s, u"back_btn"_s, u"validate_btn"_s,
                            u"reset_btn"_s, u"all_placed_label"_s, u"category_STS"_s});
}

TEST_F(GameAtItsMinimum, ImageLabelingBothExercisesWithTheirWholeDrawing) {
    open(GameId::image_labeling);
    const QSize minimum = window->minimumSize();
    expect_fits_at_minimum(game_controls(GameId::image_labeling, true));
    expect_whole_drawing(window);
    auto* game = this->game<ImageLabelingGame>();
    for (std::size_t exercise : {0u, 1u}) {
        SCOPED_TRACE(exercise);
        game->change_game(exercise);
        while (!game->rules().available_labels().empty()) {
            const ExerciseLabel label = game->rules().available_labels().front();
            game->select_label(label.id);
            game->place_label(label.zone);
        }
        game->validate_answers();
        settle();
        EXPECT_EQ(window->minimumSize(), minimum);
        expect_fits_at_minimum({u"header"_s, u"title_label"_s, u"desc_label"_s, u"score_frame"_s,
                                u"game_btn_1"_s, u"back_btn"_s, u"all_placed_label"_s,
                                u"hint_btn"_s, u"reset_btn"_s, u"image_canvas"_s});
        expect_whole_drawing(window);
    }
}

TEST_F(GameAtItsMinimum, AnswerBoardsAnsweredAndValidated) {
    for (const GameId id : {GameId::regulatory_zones, GameId::weather_conditions}) {
        const bool zones = id == GameId::regulatory_zones;
        SCOPED_TRACE(zones ? "zones" : "weather");
        open(id);
        const QSize minimum = window->minimumSize();
        expect_fits_at_minimum(game_controls(id, true));
        for (int i = 0; i < 10; ++i) {
            QTest::mouseClick(window->findChild<QPushButton*>(u"allow_btn_%1"_s.arg(i)),
                              Qt::LeftButton);
            settle();
        }
        QTest::mouseClick(window->findChild<QPushButton*>(u"validate_btn"_s), Qt::LeftButton);
        settle();
        EXPECT_EQ(window->minimumSize(), minimum);
        const QString card = zones ? u"zone_card_"_s : u"scenario_card_"_s;
        // A card with its explanation shows whole in the list, the first one and the last one.
        expect_fits_at_minimum({u"header"_s, u"score_frame"_s, u"back_btn"_s, card + u"0"_s,
                                u"explanation_0"_s, card + u"9"_s, u"explanation_9"_s,
                                u"reset_btn"_s});
        window->close();
        settle();
    }
}

TEST_F(GameAtItsMinimum, TimedQuizWithTheLongestTextsOfTheBank) {
    open(GameId::qcm_interactive);
    expect_fits_at_minimum(game_controls(GameId::qcm_interactive, true));

    // Every module's name shows whole, in the box and in its list.
    auto* combo = window->findChild<QComboBox*>(u"module_combo"_s);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 9);
    EXPECT_EQ(combo->view()->textElideMode(), Qt::ElideNone);
    for (int i = 0; i < combo->count(); ++i) {
        combo->setCurrentIndex(i);
        // 8 px before the text and the 34 px of the arrow after it.
        EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)), combo->width() - 42)
            << combo->itemText(i).toStdString();
    }
    combo->showPopup();
    settle();
    EXPECT_GE(combo->view()->viewport()->width(), combo->view()->sizeHintForColumn(0));
    combo->hidePopup();

    combo->setCurrentIndex(1);
    window->findChild<QComboBox*>(u"count_combo"_s)->setCurrentText(u"5"_s);
    QTest::mouseClick(window->findChild<QPushButton*>(u"start_btn"_s), Qt::LeftButton);
    settle();
    auto* game = this->game<QCMInteractiveGame>();
    ASSERT_EQ(game->state().questions.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::size_t options = game->state().current()->options.size();
        QStringList names{u"progress_label"_s, u"progress_bar"_s, u"question_label"_s,
                          u"timer_label"_s, u"back_btn"_s};
        for (std::size_t k = 0; k < options; ++k) {
            names << u"option_btn_%1"_s.arg(k);
        }
        expect_fits_at_minimum(names);
        QTest::mouseClick(window->findChild<QPushButton*>(u"option_btn_0"_s), Qt::LeftButton);
        QTest::qWait(260);
        settle();
    }
    ASSERT_TRUE(window->findChild<QWidget*>(u"end_screen"_s)->isVisible());
    expect_fits_at_minimum({u"verdict_label"_s, u"final_score_label"_s, u"correct_label"_s,
                            u"time_label"_s, u"replay_btn"_s, u"end_back_btn"_s});
}

TEST_F(GameAtItsMinimum, FlashcardsEveryCardOnBothSidesThenTheSummary) {
    open(GameId::flashcards);
    auto* game = this->game<FlashcardsGame>();
    const QStringList buttons{u"unknown_btn"_s, u"flip_btn"_s,    u"known_btn"_s,    u"reset_btn"_s,
                              u"back_btn"_s,    u"known_label"_s, u"unknown_label"_s};
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(game->state().current()->question);
        expect_fits_at_minimum(QStringList(buttons) << u"card_frame"_s << u"side_label"_s
                                                    << u"card_text"_s << u"hint_label"_s);
        game->flip_card();
        expect_fits_at_minimum(QStringList(buttons) << u"card_frame"_s << u"side_label"_s
                                                    << u"card_text"_s << u"category_band"_s);
        game->mark_card(i % 3 != 0);
    }
    expect_fits_at_minimum(QStringList(buttons)
                           << u"card_frame"_s << u"summary_verdict"_s << u"summary_count"_s
                           << u"summary_percent"_s << u"review_band"_s << u"review_btn"_s);
}

// The texts on light boxes and buttons that once failed their contrast, on their own fill, in
// both appearances.
TEST(GameColours, EveryNamedTextHasItsContrast) {
    struct Text {
        QString what;
        qcm::ui::ColorPair text;
        qcm::ui::ColorPair fill;
    };
    std::vector<Text> texts;
    const auto label_on_box = [&](QWidget* root, const QString& caption) {
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->text() == caption) {
                const auto* box = qobject_cast<QWidget*>(label->parent());
                texts.push_back(
                    {caption, qcm::ui::look_of(label)->text, *qcm::ui::look_of(box)->fill});
                return;
            }
        }
        ADD_FAILURE() << "no caption " << caption.toStdString();
    };
    FlashcardsGame flashcards(nullptr, [] {});
    label_on_box(&flashcards, u"✓ CONNUES"_s);
    label_on_box(&flashcards, u"✗ À REVOIR"_s);
    QCMInteractiveGame quiz(nullptr, [] {});
    label_on_box(&quiz, u"SCORE"_s);
    label_on_box(&quiz, u"TEMPS"_s);
    ImageLabelingGame labelling(nullptr, [] {});
    for (const QString& name : {u"game_btn_0"_s, u"game_btn_1"_s, u"back_btn"_s}) {
        const qcm::ui::Look& look = *qcm::ui::look_of(labelling.findChild<QWidget*>(name));
        if (look.fill && !qcm::ui::is_transparent(look.fill->light)) {
            texts.push_back({name, look.text, *look.fill});
        }
        ASSERT_TRUE(look.hover_text.has_value()) << name.toStdString();
        texts.push_back({name + u" (survol)"_s, *look.hover_text, look.hover});
    }
    for (const bool dark : {false, true}) {
        for (const Text& t : texts) {
            EXPECT_GE(qcm::ui::contrast_ratio(qcm::ui::to_qcolor(t.text.pick(dark)),
                                              qcm::ui::to_qcolor(t.fill.pick(dark))),
                      4.5)
                << t.what.toStdString() << (dark ? " (sombre)" : " (clair)");
        }
    }
}

TEST(GameColours, TheBoardListsTakeTheirScrollBarColours) {
    ImageLabelingGame labelling(nullptr);
    RegulatoryZonesGame zones(nullptr);
    WeatherConditionsGame weather(nullptr);
    const std::pair<QWidget*, QString> lists[] = {{&labelling, u"labels_container"_s},
                                                  {&zones, u"question_container"_s},
                                                  {&weather, u"scenarios_container"_s}};
    for (const auto& [game, name] : lists) {
        SCOPED_TRACE(name.toStdString());
        auto* list = game->findChild<QScrollArea*>(name);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(qcm::ui::look_of(list)->bar, qcm::ui::ColorPair("#bdc3c7"));
        EXPECT_EQ(qcm::ui::look_of(list)->bar_hover, qcm::ui::ColorPair("#95a5a6"));
        EXPECT_TRUE(list->styleSheet().contains(u"::handle { background: #bdc3c7;"_s))
            << list->styleSheet().toStdString();
        EXPECT_TRUE(list->styleSheet().contains(u"::handle:hover { background: #95a5a6;"_s));
    }
}

}  // namespace
