// The quiz tab: start buttons, question and answer cards, validation, joker, question map
// and the end of a quiz, driven by clicks and keys over a real qcm-backend.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QFrame>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTest>

#include "data/log.h"
#include "gui_fixture.h"
#include "qt_environment.h"
#include "training/quiz_engine.h"
#include "training/training_window.h"
#include "ui/cell_grid.h"
#include "ui/color.h"
#include "ui/figure_library.h"
#include "ui/figure_view.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

using namespace qcm::testing;
using qcm::ui::ColorPair;
using BoxKind = qcm::ui::ScriptedDialogs::Kind;
namespace fs = std::filesystem;

class QuizTabTest : public TrainingWindowTest {};

TEST_F(QuizTabTest, StartsEmptyWithTheBankInTheSelector) {
    open();
    ASSERT_EQ(module_combo()->count(), 8);
    EXPECT_EQ(module_combo()->itemText(0), u8("Module 01 - Réglementation aérienne (3 questions)"));
    EXPECT_EQ(module_combo()->itemText(5), u8("Module 06 - Météorologie (12 questions)"));
    EXPECT_EQ(module_combo()->currentText(), QString());

    EXPECT_EQ(label("progress_label")->text(), u8("Question 0/0"));
    EXPECT_EQ(label("timer_label")->text(), u8("⏱️ 00:00"));
    EXPECT_EQ(label("score_label")->text(), u8("Score: 0/0"));
    EXPECT_EQ(label("stats_label")->text(), u8("Total: 0/0 (0.0%)"));
    EXPECT_EQ(label("session_info")->text(), u8("Aucune session"));
    EXPECT_FALSE(button("validate_btn")->isEnabled());
    EXPECT_FALSE(button("next_btn")->isEnabled());
    EXPECT_FALSE(button("prev_btn")->isEnabled());
    EXPECT_TRUE(map_cells()->cells().empty());
    EXPECT_TRUE(text_box("explanation_textbox")->isReadOnly());
}

TEST_F(QuizTabTest, EachStartButtonStartsItsQuiz) {
    open();
    click("normal_btn");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, BoxKind::warning);
    EXPECT_EQ(boxes()[0].title, u8("Attention"));
    EXPECT_EQ(boxes()[0].text, u8("Sélectionnez un module"));
    EXPECT_FALSE(engine().has_quiz());

    choose("Module 06");
    const qcm::QuestionList& bank = *window->modules().find("Module 06 - Météorologie");
    const auto order_of = [](const qcm::QuestionList& list) {
        std::vector<std::string> texts;
        for (const auto& question : list) texts.push_back(question.question);
        return texts;
    };

    click("normal_btn");
    EXPECT_EQ(engine().current_module(), "Module 06 - Météorologie");
    EXPECT_EQ(order_of(engine().current_questions()), order_of(bank));
    EXPECT_EQ(label("progress_label")->text(), u8("Question 1/12"));
    EXPECT_NEAR(qcm::ui::progress_of(child<QProgressBar>(u8("progress_bar"))), 1.0 / 12, 0.001);
    EXPECT_EQ(text_box("question_textbox")->toPlainText(),
              QString::fromStdString(qcm::clean_question_text(bank[0].question)));
    EXPECT_EQ(card_label(0)->text(),
              QStringLiteral("A. ") +
                  QString::fromStdString(qcm::clean_option_text(bank[0].answers.at(1).answer)));
    EXPECT_TRUE(button("validate_btn")->isEnabled());
    EXPECT_FALSE(button("next_btn")->isEnabled());
    EXPECT_FALSE(button("prev_btn")->isEnabled());
    EXPECT_EQ(button("fiftyfifty_btn")->text(), u8("50/50"));
    EXPECT_TRUE(button("fiftyfifty_btn")->isEnabled());
    ASSERT_EQ(map_cells()->cells().size(), 12u);
    EXPECT_EQ(cell_color(0), ColorPair("#3b8ed0"));
    EXPECT_EQ(cell_color(11), ColorPair("#95a5a6"));
    EXPECT_EQ(map_cells()->cells()[11].text, u8("12"));
    // The timer ticks on the event loop; a loaded machine may run the tick late.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return label("timer_label")->text() == u8("⏱️ 00:01"); }, 5000))
        << label("timer_label")->text().toStdString();

    for (const char* shuffled : {"random_btn", "exam_btn"}) {
        click(shuffled);
        auto texts = order_of(engine().current_questions());
        EXPECT_NE(texts, order_of(bank)) << shuffled;
        std::sort(texts.begin(), texts.end());
        auto expected = order_of(bank);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(texts, expected) << shuffled;
        EXPECT_EQ(engine().current_index(), 0u);
        EXPECT_EQ(engine().score(), 0);
    }
}

TEST_F(QuizTabTest, WrongThenRightValidationsPaintCardsFeedbackAndMap) {
    open();
    choose("Module 01");
    click("normal_btn");

    click("validate_btn");
    EXPECT_EQ(label("feedback_label")->text(), u8("⚠️ Sélectionnez une réponse"));
    EXPECT_EQ(look(label("feedback_label")).text, ColorPair("#e67e22", "#f39c12"));

    const std::size_t wrong = wrong_card();
    const std::size_t right = right_card();
    click_card(wrong);
    EXPECT_EQ(engine().selected_answer(), engine().cards()[wrong].index);
    EXPECT_EQ(look(card(wrong)).border, ColorPair("#3b8ed0", "#1f538d"));
    EXPECT_EQ(look(card(wrong)).border_width, 3);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card(wrong), &leave);
    EXPECT_EQ(look(card(wrong)).border, ColorPair("#27ae60", "#2ecc71"));
    EXPECT_EQ(look(card(wrong)).border_width, 3);

    const QPointF inside(5, 5);
    QEnterEvent enter(inside, inside, inside);
    QCoreApplication::sendEvent(card(right), &enter);
    EXPECT_EQ(look(card(right)).border, ColorPair("#3b8ed0", "#1f538d"));
    QCoreApplication::sendEvent(card(right), &leave);
    EXPECT_EQ(look(card(right)).border, ColorPair("#d1d5db", "#4b5563"));
    EXPECT_EQ(look(card(right)).border_width, 2);

    click("validate_btn");
    const QString letter = QString::fromStdString(engine().cards()[right].letter);
    EXPECT_EQ(label("feedback_label")->text(), u8("❌ Incorrect. Bonne réponse: ") + letter);
    EXPECT_EQ(look(label("feedback_label")).text, ColorPair("#e74c3c", "#ec7063"));
    EXPECT_EQ(look(card(right)).border, ColorPair("#27ae60"));
    EXPECT_EQ(look(card(right)).border_width, 4);
    EXPECT_EQ(look(card(right)).fill, ColorPair("#d4edda", "#1e4620"));
    EXPECT_EQ(look(card_label(right)).text, ColorPair("#27ae60", "#2ecc71"));
    EXPECT_EQ(look(card(wrong)).border, ColorPair("#e74c3c"));
    EXPECT_EQ(look(card(wrong)).fill, ColorPair("#f8d7da", "#4a1a1a"));
    EXPECT_EQ(look(card_label(wrong)).text, ColorPair("#e74c3c", "#ec7063"));
    EXPECT_TRUE(card(wrong)->styleSheet().contains(QStringLiteral("#4a1a1a")));
    for (std::size_t other = 0; other < engine().cards().size(); ++other) {
        if (other != right && other != wrong) {
            EXPECT_EQ(look(card(other)).fill, ColorPair("white", "#2d3748")) << other;
        }
    }
    EXPECT_EQ(label("score_label")->text(), u8("Score: 0/1"));
    EXPECT_FALSE(button("validate_btn")->isEnabled());
    EXPECT_TRUE(button("next_btn")->isEnabled());
    EXPECT_EQ(text_box("explanation_textbox")->toPlainText(),
              QString::fromStdString(*engine().displayed_question()->explanation));
    EXPECT_EQ(cell_color(0), ColorPair("#e74c3c"));

    const int chosen = engine().selected_answer();
    click_card(right);  // validated cards take no click
    EXPECT_EQ(engine().selected_answer(), chosen);

    click("next_btn");
    // Every card in its first look, the two validated ones too (the cards are reused).
    for (std::size_t i = 0; i < engine().cards().size(); ++i) {
        EXPECT_EQ(look(card(i)).fill, ColorPair("white", "#2d3748")) << i;
        EXPECT_EQ(look(card(i)).border, ColorPair("#d1d5db", "#4b5563")) << i;
        EXPECT_EQ(look(card(i)).border_width, 2) << i;
        EXPECT_EQ(look(card_label(i)).text, qcm::ui::theme::text) << i;
        EXPECT_EQ(card_label(i)->text(), QString::fromStdString(engine().cards()[i].letter + ". " +
                                                                engine().cards()[i].text))
            << i;
    }
    EXPECT_TRUE(button("validate_btn")->isEnabled());
    EXPECT_FALSE(button("next_btn")->isEnabled());
    EXPECT_TRUE(button("prev_btn")->isEnabled());
    EXPECT_TRUE(text_box("explanation_textbox")->toPlainText().isEmpty());
    EXPECT_EQ(cell_color(1), ColorPair("#3b8ed0"));
    click_card(right_card());
    click("validate_btn");
    EXPECT_EQ(label("feedback_label")->text(), u8("✅ Correct ! Bonne réponse !"));
    EXPECT_EQ(look(label("feedback_label")).text, ColorPair("#27ae60", "#2ecc71"));
    EXPECT_EQ(label("score_label")->text(), u8("Score: 1/2"));
    EXPECT_EQ(cell_color(1), ColorPair("#27ae60"));
    EXPECT_EQ(cell_color(0), ColorPair("#e74c3c"));

    // Back on the first question: drawn afresh; a second, right validation changes no result.
    click("prev_btn");
    EXPECT_EQ(look(card(right)).fill, ColorPair("white", "#2d3748"));
    EXPECT_TRUE(button("validate_btn")->isEnabled());
    EXPECT_FALSE(button("next_btn")->isEnabled());
    EXPECT_FALSE(button("fiftyfifty_btn")->isEnabled());
    EXPECT_EQ(look(button("fiftyfifty_btn")).fill, ColorPair("#7f8c8d"));
    click_card(right);
    click("validate_btn");
    EXPECT_EQ(label("feedback_label")->text(), u8("✅ Correct ! Bonne réponse !"));
    EXPECT_EQ(label("score_label")->text(), u8("Score: 1/2"));
    EXPECT_EQ(engine().mistakes().size(), 1u);
    EXPECT_EQ(cell_color(0), ColorPair("#e74c3c"));
}

TEST_F(QuizTabTest, MapJumpsAndShowsBookmarksAtItsNextRedraw) {
    open();
    choose("Module 06");
    click("normal_btn");
    QCoreApplication::processEvents();
    EXPECT_EQ(map_cells()->height(),
              2 * 44);  // 12 cells: two rows of 8 columns

    click_cell(5);
    EXPECT_EQ(engine().current_index(), 5u);
    EXPECT_EQ(cell_color(5), ColorPair("#3b8ed0"));
    EXPECT_EQ(cell_color(0), ColorPair("#95a5a6"));

    click("bookmark_btn");
    EXPECT_EQ(button("bookmark_btn")->text(), u8("🔖 Marqué"));
    EXPECT_EQ(look(button("bookmark_btn")).fill, ColorPair("#8e44ad"));
    EXPECT_FALSE(map_cells()->cells()[5].marked);  // a toggle does not redraw the map
    click_cell(2);
    EXPECT_TRUE(map_cells()->cells()[5].marked);
    EXPECT_FALSE(map_cells()->cells()[2].marked);
    EXPECT_EQ(button("bookmark_btn")->text(), u8("🔖 Marquer"));
    EXPECT_EQ(look(button("bookmark_btn")).fill, ColorPair("#9b59b6"));

    click("random_btn");  // bookmarks belong to the window, not to a quiz
    EXPECT_TRUE(map_cells()->cells()[5].marked);
    click_cell(5);
    EXPECT_EQ(button("bookmark_btn")->text(), u8("🔖 Marqué"));
}

// A bank of one module with `count` short questions.
void write_many_questions_bank(const std::string& folder, int count) {
    qcm::Json rows = qcm::Json::array();
    for (int i = 0; i < count; ++i) {
        rows.push_back({{"question", "Question " + std::to_string(i + 1) + " ?"},
                        {"answers",
                         {{{"text", "Oui"}, {"isCorrect", true}},
                          {{"text", "Non"}, {"isCorrect", false}},
                          {{"text", "Peut-être"}, {"isCorrect", false}}}},
                        {"explanation", nullptr}});
    }
    std::ofstream(fs::path(folder) / "reglementation-aerienne.json") << rows.dump();
}

// The displayed question's cell stays in view of the map, however long the quiz, and its
// bookmark reads on a wrong answer's red as on any other colour.
TEST_F(QuizTabTest, InALongQuizTheMapShowsTheDisplayedQuestionAndItsBookmark) {
    TempDir bank;
    write_many_questions_bank(bank.path(), 300);
    open(bank.path());
    choose("Module 01");
    click("normal_btn");
    settle();
    auto* map = child<QScrollArea>(u8("minimap_scroll"));
    ASSERT_GT(map_cells()->height(), map->viewport()->height() * 2);
    const auto cell_in_view = [&](int index) {
        settle();
        const QRect cell = map_cells()->cell_rect(index);
        const QRect in_view(map_cells()->mapTo(map->viewport(), cell.topLeft()), cell.size());
        return map->viewport()->rect().contains(in_view);
    };
    EXPECT_TRUE(cell_in_view(0));
    EXPECT_FALSE(cell_in_view(149));

    click_cell(149);  // the review tab's "Aller" jumps just as far
    EXPECT_TRUE(cell_in_view(149));
    answer(false);
    type('b');
    key(Qt::Key_Left);
    EXPECT_TRUE(cell_in_view(148));
    key(Qt::Key_Right);
    EXPECT_TRUE(cell_in_view(149));
    EXPECT_EQ(cell_color(149), ColorPair("#e74c3c"));
    ASSERT_TRUE(map_cells()->cells()[149].marked);
    engine().jump_to_question(3);
    EXPECT_TRUE(cell_in_view(3));
    EXPECT_FALSE(cell_in_view(149));

    // The marker sits on its light plate: most of its corner is far from the cell's red.
    engine().jump_to_question(149);
    settle();
    const QImage image = map_cells()->grab().toImage();
    const QRect corner = map_cells()->marker_rect(map_cells()->cell_rect(149));
    int light = 0;
    for (int y = corner.top(); y <= corner.bottom(); ++y) {
        for (int x = corner.left(); x <= corner.right(); ++x) {
            const QColor pixel =
                image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio());
            if (qcm::ui::contrast_ratio(pixel, QColor("#e74c3c")) >= 3.0)
                ++light;
        }
    }
    EXPECT_GT(light, corner.width() * corner.height() / 4) << light;
}

// Text on the grey restart button and on the selected tab, hovered or not, in both appearances.
TEST_F(QuizTabTest, RestartButtonAndSelectedTabReadAtFourAndAHalfToOne) {
    open();
    const qcm::ui::Look& restart = look(button("restart_btn"));
    const qcm::ui::Look& tabs = look(tabview());
    for (const bool dark : {false, true}) {
        const auto ratio = [dark](const ColorPair& text, const ColorPair& fill) {
            return qcm::ui::contrast_ratio(qcm::ui::to_qcolor(text.pick(dark)),
                                           qcm::ui::to_qcolor(fill.pick(dark)));
        };
        ASSERT_TRUE(restart.fill.has_value());
        EXPECT_EQ(*restart.fill, ColorPair("#95a5a6"));
        EXPECT_GE(ratio(restart.text, *restart.fill), 4.5) << dark;
        EXPECT_GE(ratio(restart.text, restart.hover), 4.5) << dark;
        EXPECT_GE(ratio(tabs.accent_text, tabs.accent), 4.5) << dark;
        EXPECT_GE(ratio(tabs.accent_text, tabs.accent_hover), 4.5) << dark;
        EXPECT_GE(ratio(tabs.text, tabs.track), 4.5) << dark;
    }
    EXPECT_EQ(tabs.accent, ColorPair("#3b8ed0", "#1f6aa5"));
}

// The module selector's list shows every entry whole, even where the box itself is narrow.
TEST_F(QuizTabTest, ModuleListShowsEveryNameWhole) {
    open();
    for (const int width : {1200, 1280}) {
        root->resize(width, 800);
        settle();
        QComboBox* combo = module_combo();
        combo->showPopup();
        settle();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(list->isVisible());
        if (width == 1200) {
            EXPECT_LT(combo->width(), list->sizeHintForColumn(0));  // narrower than a name
        }
        for (int row = 0; row < combo->count(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            EXPECT_LE(list->sizeHintForIndex(index).width(), list->viewport()->width())
                << width << " " << combo->itemText(row).toStdString();
        }
        const QRect popup = list->window()->geometry();
        EXPECT_TRUE(list->screen()->availableGeometry().contains(popup)) << width;
        combo->hidePopup();
    }
}

TEST_F(QuizTabTest, JokerOnFourThreeAndTwoOptions) {
    open(gui_bank());
    choose("Module 01");
    click("normal_btn");
    ASSERT_EQ(engine().cards().size(), 4u);

    click("fiftyfifty_btn");
    std::vector<std::size_t> eliminated;
    for (std::size_t i = 0; i < 4; ++i) {
        if (engine().cards()[i].eliminated)
            eliminated.push_back(i);
    }
    ASSERT_EQ(eliminated.size(), 2u);
    for (std::size_t position : eliminated) {
        EXPECT_NE(position, right_card());
        EXPECT_EQ(look(card(position)).fill, ColorPair("#7f8c8d"));
        EXPECT_EQ(look(card(position)).border, ColorPair("#95a5a6"));
        EXPECT_EQ(look(card_label(position)).text, ColorPair("#95a5a6"));
        EXPECT_EQ(card(position)->cursor().shape(), Qt::CrossCursor);
        EXPECT_EQ(card_label(position)->cursor().shape(), Qt::CrossCursor);
    }
    EXPECT_EQ(button("fiftyfifty_btn")->text(), u8("✓ Utilisé"));
    EXPECT_FALSE(button("fiftyfifty_btn")->isEnabled());
    EXPECT_EQ(look(button("fiftyfifty_btn")).fill, ColorPair("#7f8c8d"));
    type(static_cast<char>('1' + eliminated[0]));  // an eliminated card takes no key
    click_card(eliminated[1]);                     // nor a click
    EXPECT_EQ(engine().selected_answer(), -1);

    click_cell(1);  // three options: both wrong ones go
    ASSERT_EQ(engine().cards().size(), 3u);
    click("fiftyfifty_btn");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(engine().cards()[i].eliminated, i != right_card()) << i;
    }
    EXPECT_EQ(button("fiftyfifty_btn")->text(), u8("✓ Utilisé"));

    click_cell(2);  // two options: nothing to eliminate, the joker is spent all the same
    ASSERT_EQ(engine().cards().size(), 2u);
    click("fiftyfifty_btn");
    EXPECT_EQ(look(card(0)).fill, ColorPair("white", "#2d3748"));
    EXPECT_EQ(look(card(1)).fill, ColorPair("white", "#2d3748"));
    EXPECT_EQ(button("fiftyfifty_btn")->text(), u8("50/50"));
    EXPECT_TRUE(engine().fiftyfifty_used()[2]);
    click_cell(0);
    click_cell(2);
    EXPECT_EQ(button("fiftyfifty_btn")->text(), u8("✓ Utilisé"));
    EXPECT_FALSE(button("fiftyfifty_btn")->isEnabled());
}

TEST_F(QuizTabTest, CardsGoTwoPerRowLetteredInOrder) {
    open(gui_bank());
    choose("Module 01");
    click("normal_btn");
    const auto cell_of = [this](std::size_t position) {
        auto* grid = static_cast<QGridLayout*>(
            child<qcm::ui::ScrollFrame>(u8("answers_frame"))->content()->layout());
        int row = -1, column = -1, row_span = 0, column_span = 0;
        grid->getItemPosition(grid->indexOf(card(position)), &row, &column, &row_span,
                              &column_span);
        return std::make_pair(row, column);
    };
    click_cell(1);  // three options: the third alone on the left of the second row
    EXPECT_EQ(cell_of(2), std::make_pair(1, 0));
    click_cell(3);  // six options: three rows, A to F
    ASSERT_EQ(engine().cards().size(), 6u);
    EXPECT_EQ(cell_of(5), std::make_pair(2, 1));
    EXPECT_TRUE(card_label(5)->text().startsWith(QStringLiteral("F. ")));
    EXPECT_EQ(root->findChild<QFrame*>(QStringLiteral("answer_card_6")), nullptr);
}

TEST_F(QuizTabTest, FinishedQuizShowsTheVerdictAndRecordsTheSessionLocally) {
    open();
    choose("Module 01");
    click("normal_btn");
    answer_every_question_right();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, BoxKind::information);
    EXPECT_EQ(boxes()[0].title, u8("Quiz terminé"));
    EXPECT_TRUE(std::regex_match(boxes()[0].text.toStdString(),
                                 std::regex("🎯 Quiz terminé!\n\nScore: 3/3 \\(100\\.0%\\)\n"
                                            "Temps: 0:0[0-9]\n\n🏆 Excellent ! Vous êtes prêt!")))
        << boxes()[0].text.toStdString();

    const qcm::Json saved = read_json(fs::path(work_.path()) / "qcm_progress.json");
    ASSERT_EQ(saved["sessions"].size(), 1u);
    EXPECT_EQ(saved["sessions"][0]["module"], "Module 01 - Réglementation aérienne");
    EXPECT_EQ(saved["sessions"][0]["score"], 3);
    EXPECT_EQ(saved["sessions"][0]["total"], 3);
    EXPECT_EQ(saved["total_questions"], 3);
    // The sidebar follows the record and the quiz.
    EXPECT_EQ(label("stats_label")->text(), u8("Total: 3/3 (100.0%)"));
    const QString session = label("session_info")->text();
    EXPECT_TRUE(session.startsWith(u8("Module 01 — terminé en 0:0")) &&
                session.endsWith(u8("\nScore: 3/3 (100.0%)")))
        << session.toStdString();

    // The quiz stays on its last question, to be looked back at: it is never ended again.
    EXPECT_FALSE(button("next_btn")->isEnabled());
    EXPECT_FALSE(button("validate_btn")->isEnabled());
    EXPECT_TRUE(button("prev_btn")->isEnabled());
    EXPECT_EQ(label("feedback_label")->text(), u8("✅ Correct ! Bonne réponse !"));
    click("next_btn");
    EXPECT_EQ(read_json(fs::path(work_.path()) / "qcm_progress.json")["sessions"].size(), 1u);
    EXPECT_EQ(boxes().size(), 1u);

    // Two of three never validated: 33.3 % over the whole quiz.
    click("normal_btn");
    EXPECT_EQ(label("session_info")->text(), u8("Module 01 — en cours\nQuestion 1/3 · Score: 0/0"));
    answer(true);
    click_cell(2);
    answer(false);
    key(Qt::Key_Right);
    EXPECT_THAT(boxes().back().text.toStdString(),
                ::testing::HasSubstr("Score: 1/3 (33.3%)\nTemps: 0:0"));
    EXPECT_THAT(boxes().back().text.toStdString(),
                ::testing::EndsWith("\n\n📚 Continuez à réviser!"));
    EXPECT_EQ(label("stats_label")->text(), u8("Total: 4/6 (66.7%)"));
    // Looking back at a question never validated shows its right answer.
    click_cell(1);
    EXPECT_EQ(label("feedback_label")->text(), u8("Question non répondue. Bonne réponse: ") +
                                                   QChar(u'A' + static_cast<int>(right_card())));
    EXPECT_FALSE(card(right_card())->isEnabled() && button("validate_btn")->isEnabled());
}

TEST_F(QuizTabTest, UnwritableProgressFileIsReportedAndTheQuizStaysAsItIs) {
    open();
    fs::create_directory(fs::path(work_.path()) / "qcm_progress.json");
    choose("Module 01");
    click("normal_btn");
    answer_every_question_right();
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].kind, BoxKind::error);
    EXPECT_EQ(boxes()[0].title, u8("Erreur"));
    EXPECT_TRUE(boxes()[0].text.startsWith(u8("Impossible d'enregistrer la progression:\n")));
    EXPECT_GT(boxes()[0].text.size(), u8("Impossible d'enregistrer la progression:\n").size());
    EXPECT_EQ(boxes()[1].title, u8("Quiz terminé"));
    EXPECT_EQ(engine().current_index(), 2u);
    EXPECT_EQ(engine().score(), 3);
    EXPECT_EQ(engine().answered_count(), 3);
    EXPECT_FALSE(button("next_btn")->isEnabled());
    EXPECT_EQ(label("score_label")->text(), u8("Score: 3/3"));
}

// The quiz tab's buttons, labels with a text, the combo box and the cards of both columns.
std::vector<QWidget*> quiz_tab_items(QWidget* root) {
    std::vector<QWidget*> items;
    QWidget* tab = root->findChild<QWidget*>(QStringLiteral("tab_quiz"));
    for (QWidget* widget : tab->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root))
            continue;
        const auto* label = qobject_cast<QLabel*>(widget);
        const QWidget* parent = widget->parentWidget();
        const bool card =
            qobject_cast<QFrame*>(widget) != nullptr && parent != nullptr &&
            (parent->objectName() == QLatin1String("sidebar") ||
             parent->parentWidget() == root->findChild<QWidget*>(QStringLiteral("main_area")) ||
             widget->objectName().startsWith(QLatin1String("answer_card_")));
        if (qobject_cast<QPushButton*>(widget) != nullptr ||
            qobject_cast<QComboBox*>(widget) != nullptr ||
            (label != nullptr && !label->text().isEmpty()) || card)
            items.push_back(widget);
    }
    return items;
}

std::string name_of(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text().toStdString();
    return widget->objectName().toStdString() + " " + widget->metaObject()->className();
}

// Every item wholly on screen (not cut by a parent, a scrolling frame or the window) and
// apart from the others, except for what it holds.
void expect_quiz_tab_whole_and_apart(QWidget* root) {
    QCoreApplication::processEvents();
    const std::vector<QWidget*> items = quiz_tab_items(root);
    ASSERT_GT(items.size(), 30u);
    for (QWidget* item : items) {
        EXPECT_EQ(item->visibleRegion(), QRegion(item->rect())) << name_of(item);
        const QRect in_window(item->mapTo(root, QPoint(0, 0)), item->size());
        EXPECT_TRUE(root->rect().contains(in_window)) << name_of(item);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            QWidget* a = items[i];
            QWidget* b = items[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect ra(a->mapTo(root, QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(root, QPoint(0, 0)), b->size());
            EXPECT_FALSE(ra.intersects(rb)) << name_of(a) << " / " << name_of(b);
        }
    }
}

// A bank of one question whose four options take several lines each.
void write_long_options_bank(const std::string& folder) {
    qcm::Json answers = qcm::Json::array();
    for (int i = 0; i < 4; ++i) {
        answers.push_back(
            {{"text", "Option " + std::to_string(i + 1) +
                          " : une réponse longue qui décrit en détail une procédure "
                          "opérationnelle, ses conditions d'application, ses limites de hauteur "
                          "et de distance, et ce que le télépilote doit vérifier avant le vol."},
             {"isCorrect", i == 1}});
    }
    const qcm::Json rows = qcm::Json::array({{{"question", "Quelle procédure s'applique ?"},
                                              {"answers", answers},
                                              {"explanation", "Voir le manuel d'exploitation."}}});
    std::ofstream(fs::path(folder) / "reglementation-aerienne.json") << rows.dump();
}

TEST_F(QuizTabTest, AtTheMinimumSizeEveryControlOfTheQuizTabShowsWholeAndApart) {
    TempDir long_bank;
    write_long_options_bank(long_bank.path());
    for (const std::string& bank : {sample_bank(), long_bank.path()}) {
        open(bank);
        QCoreApplication::processEvents();
        EXPECT_EQ(child<QWidget>(u8("sidebar"))->width(), 350);  // at 1400 x 900
        root->resize(qcm::training_window_minimum);
        choose("Module 01");
        click("normal_btn");
        click("bookmark_btn");
        click("fiftyfifty_btn");
        ASSERT_EQ(child<QPushButton>(u8("fiftyfifty_btn"))->text(), u8("✓ Utilisé"));
        SCOPED_TRACE(bank);
        expect_quiz_tab_whole_and_apart(root.get());
        EXPECT_GE(child<QWidget>(u8("sidebar"))->width(), 300);
        // The start buttons 3 px apart, and 3 px from their frame's edges.
        QWidget* normal = child<QWidget>(u8("normal_btn"));
        QWidget* random = child<QWidget>(u8("random_btn"));
        QWidget* exam = child<QWidget>(u8("exam_btn"));
        EXPECT_EQ(random->x() - (normal->x() + normal->width()), 3);
        EXPECT_EQ(exam->x() - (random->x() + random->width()), 3);
        EXPECT_EQ(normal->x(), 3);
        EXPECT_EQ(normal->parentWidget()->width() - (exam->x() + exam->width()), 3);
        // The answers area grows with its cards (140 px at least): four cards show whole.
        EXPECT_GE(child<QWidget>(u8("answers_frame"))->height(), 140);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(card(i)->visibleRegion(), QRegion(card(i)->rect())) << i;
        // The spent joker keeps its width and reads dark on its grey.
        QPushButton* joker = child<QPushButton>(u8("fiftyfifty_btn"));
        const int spent_width = joker->width();
        key(Qt::Key_Left);
        click("next_btn");
        QCoreApplication::processEvents();
        EXPECT_EQ(joker->width(), spent_width);
    }
    const qcm::ui::Look& joker_look = look(child<QPushButton>(u8("fiftyfifty_btn")));
    for (const bool dark : {false, true}) {
        EXPECT_GE(qcm::ui::contrast_ratio(qcm::ui::to_qcolor(joker_look.text_disabled.pick(dark)),
                                          QColor("#7f8c8d")),
                  4.5);
    }

    // A laptop's 1366 x 768: the window is 1229 px wide, as tall as the screen, and the
    // content scrolls the last pixels into view.
    open(sample_bank(), {1366, 768});
    choose("Module 01");
    click("normal_btn");
    EXPECT_EQ(root->width(), 1229);
    EXPECT_EQ(root->frameGeometry().height(), 768);
    auto* area = child<QScrollArea>(u8("window_area"));
    area->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    for (QWidget* item : quiz_tab_items(root.get())) {
        area->ensureWidgetVisible(item, 0, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(item->visibleRegion(), QRegion(item->rect())) << name_of(item);
    }
}

TEST_F(QuizTabTest, OnAScreenSmallerThanTheMinimumTheWindowFitsAndItsContentScrolls) {
    for (const QSize screen : {QSize(1280, 720), QSize(1024, 768)}) {
        open(sample_bank(), screen);
        choose("Module 01");
        click("normal_btn");
        SCOPED_TRACE(screen.width());
        EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(root->frameGeometry()));
        auto* area = child<QScrollArea>(u8("window_area"));
        QCoreApplication::processEvents();
        EXPECT_GE(area->widget()->width(), 1200);
        EXPECT_GE(area->widget()->height(), 800);
        // Laid out as at the minimum size: whole and apart inside the scrolled content...
        for (QWidget* item : quiz_tab_items(root.get())) {
            const QRect in_content(item->mapTo(area->widget(), QPoint(0, 0)), item->size());
            EXPECT_TRUE(area->widget()->rect().contains(in_content)) << name_of(item);
        }
        // ...and each scrolled into view when needed, the theme button and the map included.
        for (const char* name : {"theme_btn", "restart_btn", "exam_btn", "minimap_cells"}) {
            QWidget* widget = child<QWidget>(u8(name));
            area->ensureWidgetVisible(widget, 0, 0);
            QCoreApplication::processEvents();
            EXPECT_EQ(widget->visibleRegion(), QRegion(widget->rect())) << name;
        }
    }
}

// The figure's height follows each layout pass of the column: a few turns of the event loop.
void settle_layout() {
    for (int pass = 0; pass < 4; ++pass) settle();
}

// The figure of a question sits between the question and the answers, scaled to the room the
// other rows leave; a question without one shows none.
TEST_F(QuizTabTest, ShowsTheFigureBetweenTheQuestionAndTheAnswers) {
    open(figure_bank());
    choose("Module 03");
    click("normal_btn");
    settle_layout();
    auto* figure = child<qcm::ui::FigureView>(u8("figure_view"));
    ASSERT_TRUE(figure->isVisible());
    EXPECT_EQ(figure->figure(), "schema-test-01");
    EXPECT_TRUE(figure->figure_available());
    const auto top_of = [this](QWidget* widget) { return widget->mapTo(root.get(), QPoint()).y(); };
    QWidget* question = child<QWidget>(u8("question_textbox"))->parentWidget();
    QWidget* answers = child<QWidget>(u8("answers_frame"));
    EXPECT_GT(top_of(figure), top_of(question) + question->height());
    EXPECT_LT(top_of(figure) + figure->height(), top_of(answers));
    // Smaller at the minimum size than at 1400 x 900, its proportions kept, and every control
    // still in view.
    const QRect large = figure->figure_rect();
    EXPECT_LE(large.height(), 300);
    root->resize(qcm::training_window_minimum);
    settle_layout();
    const QRect drawn = figure->figure_rect();
    EXPECT_LT(drawn.height(), large.height());
    EXPECT_GE(drawn.height(), 60);
    EXPECT_NEAR(drawn.width() * 300.0 / 480.0, drawn.height(), 1.5);
    EXPECT_TRUE(figure->rect().contains(drawn));
    expect_quiz_tab_whole_and_apart(root.get());
    EXPECT_EQ(figure->visibleRegion(), QRegion(figure->rect()));

    engine().jump_to_question(4);
    settle_layout();
    EXPECT_FALSE(figure->isVisible());
    EXPECT_TRUE(figure->figure_rect().isEmpty());
}

// The tall figure with four long options at 1200 x 800: the figure gives way, the cards show
// whole, and nothing scrolls out of view.
TEST_F(QuizTabTest, AtTheMinimumSizeATallFigureWithLongOptionsHidesNoControl) {
    open(figure_bank(), {1366, 768});
    root->resize(qcm::training_window_minimum);
    choose("Module 03");
    click("normal_btn");
    engine().jump_to_question(1);
    settle_layout();
    auto* figure = child<qcm::ui::FigureView>(u8("figure_view"));
    ASSERT_EQ(figure->figure(), "schema-haut-02");
    expect_quiz_tab_whole_and_apart(root.get());
    EXPECT_EQ(figure->visibleRegion(), QRegion(figure->rect()));
    const QRect drawn = figure->figure_rect();
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_NEAR(drawn.height() * 240.0 / 720.0, drawn.width(), 1.5);
    EXPECT_TRUE(figure->rect().contains(drawn));
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(card(i)->visibleRegion(), QRegion(card(i)->rect())) << i;
    auto* answers = child<QScrollArea>(u8("answers_frame"));
    EXPECT_FALSE(answers->verticalScrollBar()->isVisible());
    auto* area = child<QScrollArea>(u8("main_area"));
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
}

// A figure that cannot be shown (no file, a file Qt SVG would not get) leaves the question
// playable: "Figure indisponible" in its place, one French log line per figure however often
// it is displayed.
TEST_F(QuizTabTest, AFigureThatCannotBeShownReadsFigureIndisponibleAndIsLoggedOnce) {
    qcm::LogCapture log;
    open(figure_bank());
    choose("Module 03");
    click("normal_btn");
    auto* figure = child<qcm::ui::FigureView>(u8("figure_view"));
    for (const std::size_t index : {2u, 3u, 2u, 3u}) {
        engine().jump_to_question(index);
        settle_layout();
        SCOPED_TRACE(index);
        EXPECT_TRUE(figure->isVisible());
        EXPECT_FALSE(figure->figure_available());
        EXPECT_TRUE(child<QLabel>(u8("figure_missing_label"))->isVisible());
        EXPECT_EQ(child<QLabel>(u8("figure_missing_label"))->text(), u8("Figure indisponible"));
        EXPECT_TRUE(figure->figure_rect().isEmpty());
        EXPECT_EQ(engine().cards().size(), 2u);
        EXPECT_TRUE(button("validate_btn")->isEnabled());
    }
    std::vector<std::string> warnings;
    for (const std::string& line : log.lines()) {
        if (line.rfind("[Warning] Figure indisponible", 0) == 0)
            warnings.push_back(line);
    }
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_THAT(warnings[0], ::testing::HasSubstr("« schema-absent-04 » : fichier introuvable : " +
                                                  figure_fixtures() + "/schema-absent-04.svg"));
    EXPECT_THAT(warnings[1], ::testing::HasSubstr("« schema-casse-03 » : " + figure_fixtures() +
                                                  "/schema-casse-03.svg : </svg> ne ferme pas"));
    answer(true);
    EXPECT_EQ(engine().score(), 1);
}

// A click on the figure opens it at 100 % in a real modal dialog, which Escape closes; keys
// typed there do not answer the quiz behind it.
TEST_F(QuizTabTest, AClickOnTheFigureOpensItFullSizeAndEscapeClosesIt) {
    open(figure_bank());
    choose("Module 03");
    click("normal_btn");
    settle_layout();
    auto* figure = child<qcm::ui::FigureView>(u8("figure_view"));
    QSize shown;
    QString title;
    qcm::testing::ModalBoxCloser closer([&](QDialog* box) {
        title = box->windowTitle();
        shown = box->findChild<QLabel*>(QStringLiteral("figure_full"))->size();
        QTest::keyClick(box, Qt::Key_1);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::mouseClick(figure, Qt::LeftButton, {}, figure->figure_rect().center());
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(title, u8("Figure"));
    EXPECT_EQ(closer.seen()[0].buttons, QStringList{u8("Fermer")});
    EXPECT_EQ(shown, QSize(480, 300));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(engine().selected_answer(), -1);
}

// The ids of the figures that bank/figures holds, sorted.
std::vector<std::string> bank_figure_ids() {
    std::vector<std::string> ids;
    for (const auto& entry : fs::directory_iterator(repo_figures()))
        ids.push_back(entry.path().stem().string());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Every figure the application ships is valid for Qt SVG, which warns of nothing in it, and is
// drawn by the view: a picture, not its background alone.
TEST(BankFigures, EachIsDrawnByTheFigureView) {
    const std::vector<std::string> ids = bank_figure_ids();
    ASSERT_GE(ids.size(), 20u);
    static QStringList qt_said;
    qt_said.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QLatin1String(context.category).startsWith(QLatin1String("qt.svg")))
                qt_said << text;
        });
    qcm::LogCapture log;
    const qcm::ui::FigureLibrary library(QString::fromStdString(repo_figures()));
    qcm::ui::FigureView view(nullptr, library);
    view.resize(1000, 700);
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        QSvgRenderer renderer(QString::fromStdString(repo_figures() + "/" + id + ".svg"));
        EXPECT_TRUE(renderer.isValid());
        view.show_figure(id);
        EXPECT_TRUE(view.figure_available());
        const QSize real = library.real_size(id);
        EXPECT_GE(real.width(), 600);
        EXPECT_GE(real.height(), 300);
        const QImage image = library.pixmap(id, real, 1.0).toImage();
        ASSERT_EQ(image.size(), real);
        const QRgb background = image.pixel(real.width() / 2, 2);
        int drawn = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) drawn += image.pixel(x, y) != background;
        }
        EXPECT_GT(drawn * 4, image.width() * image.height() / 50) << "presque vide";
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(qt_said.join(u'\n').toStdString(), "");
    for (const std::string& line : log.lines()) ADD_FAILURE() << line;
}

// The bank's tallest figure, with the longest options of the questions that name it, at
// 1200 x 800 over the bank the application ships: drawn whole between the question and the
// answers, every control in view; a click opens it at 100 %.
TEST_F(QuizTabTest, TheBanksTallestFigureAtTheMinimumSizeHidesNoControl) {
    figures = repo_figures();
    open(repo_bank(), {1366, 768});
    root->resize(qcm::training_window_minimum);
    std::string tallest;
    double ratio = 0;
    for (const std::string& id : bank_figure_ids()) {
        const QSize real = window->figures().real_size(id);
        if (static_cast<double>(real.height()) / real.width() > ratio) {
            ratio = static_cast<double>(real.height()) / real.width();
            tallest = id;
        }
    }
    std::string module;
    std::string question_id;
    std::size_t longest = 0;
    for (const auto& [name, questions] : window->modules().modules()) {
        for (const qcm::QuestionRecord& question : *questions) {
            if (question.figure != tallest)
                continue;
            std::size_t length = 0;
            for (const auto& entry : question.answers) length += entry.answer.size();
            if (length > longest) {
                longest = length;
                module = name;
                question_id = question.id.value_or("");
            }
        }
    }
    ASSERT_FALSE(module.empty()) << tallest;
    choose(module.c_str());
    click("normal_btn");
    const auto& questions = engine().current_questions();
    const auto at = std::find_if(questions.begin(), questions.end(),
                                 [&](const auto& q) { return q.id == question_id; });
    ASSERT_NE(at, questions.end());
    engine().jump_to_question(static_cast<std::size_t>(at - questions.begin()));
    settle_layout();

    SCOPED_TRACE(question_id + " / " + tallest);
    auto* figure = child<qcm::ui::FigureView>(u8("figure_view"));
    ASSERT_EQ(figure->figure(), tallest);
    ASSERT_TRUE(figure->figure_available());
    expect_quiz_tab_whole_and_apart(root.get());
    EXPECT_EQ(figure->visibleRegion(), QRegion(figure->rect()));
    const QRect drawn = figure->figure_rect();
    const QSize real = window->figures().real_size(tallest);
    EXPECT_TRUE(figure->rect().contains(drawn));
    EXPECT_NEAR(drawn.width() * ratio, drawn.height(), 1.5);
    EXPECT_GE(drawn.height(), 100);
    for (std::size_t i = 0; i < engine().cards().size(); ++i)
        EXPECT_EQ(card(i)->visibleRegion(), QRegion(card(i)->rect())) << i;
    EXPECT_FALSE(child<QScrollArea>(u8("answers_frame"))->verticalScrollBar()->isVisible());
    EXPECT_FALSE(child<QScrollArea>(u8("main_area"))->verticalScrollBar()->isVisible());
    std::cout << tallest << " (" << real.width() << " x " << real.height() << ") drawn "
              << drawn.width() << " x " << drawn.height() << "\n";

    QSize shown;
    qcm::testing::ModalBoxCloser closer([&](QDialog* box) {
        shown = box->findChild<QLabel*>(QStringLiteral("figure_full"))->size();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::mouseClick(figure, Qt::LeftButton, {}, drawn.center());
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(shown, real);
}

}  // namespace
