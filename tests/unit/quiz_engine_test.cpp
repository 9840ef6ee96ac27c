#include "training/quiz_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/manual_time.h"

namespace qcm {
namespace {

using namespace std::chrono_literals;

const std::string kModule = "Module 06 - Météorologie";

// A question with `options` options, the one at `correct_position` being right.
QuestionRecord make_question(int order, int options, int correct_position = 0,
                             std::optional<std::string> explanation = std::string()) {
    QuestionRecord q;
    q.order = order;
    q.question = "Question " + std::to_string(order) + " ?";
    q.answers.push_back({q.question, 1, false});
    for (int i = 0; i < options; ++i) {
        q.answers.push_back({" Option " + std::to_string(i) + " ", i + 2, i == correct_position});
    }
    q.explanation = std::move(explanation);
    q.correct_answer_index = correct_position + 2;
    return q;
}

std::shared_ptr<const QuestionList> make_list(int count, int options = 4) {
    auto list = std::make_shared<QuestionList>();
    for (int i = 1; i <= count; ++i) list->push_back(make_question(i, options));
    return list;
}

struct FakeView : QuizView {
    std::string selector;
    int displays = 0;
    int minimaps = 0;
    int selections = 0;
    std::vector<std::pair<std::string, QuizColor>> feedbacks;
    std::vector<ValidationFeedback> validations;
    std::vector<std::vector<std::size_t>> eliminations;
    std::vector<ButtonLook> joker_looks;
    std::vector<ButtonLook> bookmark_looks;
    std::vector<std::string> timers;

    std::string module_selector_text() const override { return selector; }
    void display_question() override { ++displays; }
    void update_minimap() override { ++minimaps; }
    void update_answer_selection() override { ++selections; }
    void show_feedback(const std::string& text, const QuizColor& color) override {
        feedbacks.emplace_back(text, color);
    }
    void show_validation(const ValidationFeedback& feedback) override {
        validations.push_back(feedback);
    }
    void show_fiftyfifty(const std::vector<std::size_t>& eliminated,
                         const ButtonLook& joker_button) override {
        eliminations.push_back(eliminated);
        joker_looks.push_back(joker_button);
    }
    void show_bookmark_button(const ButtonLook& look) override { bookmark_looks.push_back(look); }
    void show_timer(const std::string& text) override { timers.push_back(text); }
};

struct Box {
    std::string kind, title, text;
};

struct FakeMessages : QuizMessages {
    std::vector<Box> boxes;
    bool answer = true;
    void warning(const std::string& title, const std::string& text) override {
        boxes.push_back({"warning", title, text});
    }
    void information(const std::string& title, const std::string& text) override {
        boxes.push_back({"information", title, text});
    }
    void error(const std::string& title, const std::string& text) override {
        boxes.push_back({"error", title, text});
    }
    bool question(const std::string& title, const std::string& text) override {
        boxes.push_back({"question", title, text});
        return answer;
    }
};

struct Session {
    std::string module;
    int score, total;
    double time_spent;
    std::vector<MistakeEntry> mistakes;
};

struct FakeStore : ProgressStore {
    std::vector<Session> sessions;
    bool fail = false;
    bool unsent = false;
    bool reviews_fail = false;
    int reviews_sent = 0;
    void keep_reviews(const std::vector<ReviewEntry>&) override {
        if (reviews_fail)
            throw ProgressSaveError("Écriture impossible de qcm_reviews.jsonl (disque plein)");
    }
    void send_reviews() override { ++reviews_sent; }
    ProgressRecord load() override { return default_data(); }
    void save() override {}
    void add_session(const std::string& module, int score, int total, double time_spent,
                     const std::vector<MistakeEntry>& mistakes) override {
        sessions.push_back({module, score, total, time_spent, mistakes});
        if (fail)
            throw ProgressSaveError("Écriture impossible de qcm_progress.json (disque plein)");
        if (unsent)
            throw SessionWaitingError("Failed to connect to 127.0.0.1 port 9: Connection refused");
    }
};

class QuizEngineTest : public ::testing::Test {
  protected:
    QuizEngineTest()
        : engine(view, messages, store, time, time,
                 {[this] { ++stats_rebuilds; }, [this] { ++bookmark_refreshes; }}, 42) {
        bank.add("Module 01 - Réglementation aérienne", make_list(3));
        bank.add(kModule, make_list(10));
        engine.set_bank(&bank);
        view.selector = kModule + " (10 questions)";
    }

    void start_with(std::shared_ptr<const QuestionList> list, bool shuffle = false) {
        bank.add("Test", std::move(list));
        view.selector = "Test (1 questions)";
        engine.start_quiz(shuffle, false);
    }

    // Selects the card at `position` and validates.
    void answer(std::size_t position) {
        engine.quick_answer(position);
        engine.validate_answer();
    }

    FakeView view;
    FakeMessages messages;
    FakeStore store;
    testing::ManualTime time;
    int stats_rebuilds = 0;
    int bookmark_refreshes = 0;
    ModuleBank bank;
    QuizEngine engine;
};

TEST(SelectorName, ReadsTheModuleNameOfAnEntry) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Module 06 - Météorologie (35 questions)", "Module 06 - Météorologie"},
        {"Module 06 - Météorologie(35 questions)", "Module 06 - Météorologie"},
        {"Nom \t (7 \t questions)", "Nom"},
        {"A (1 questions) (2 questions)", "A (1 questions)"},
        {"Nom (35questions)", "Nom (35questions)"},
        {"Nom ( questions)", "Nom ( questions)"},
        {"Nom (35 questions) ", "Nom (35 questions) "},
        {"Nom (35 question)", "Nom (35 question)"},
        {"(35 questions)", "(35 questions)"},
        {"Module 01 - Réglementation aérienne", "Module 01 - Réglementation aérienne"},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(module_name_from_selector(text), name) << text;
}

TEST(CleanQuestionText, KeepsTheQuestionPartOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Quelle est la hauteur maximale ?\nA\n120 m\nB\n150 m",
         "Quelle est la hauteur maximale ?"},
        {"3/20 (15%)\n17 questions restantes\n50:50\nQuestion ?\nA\nx", "Question ?"},
        // The header is removed only at the very beginning.
        {"Intro\n3/20 (15%)\n17 questions restantes\n50:50\nQ",
         "Intro\n3/20 (15%)\n17 questions restantes\n50:50\nQ"},
        {"  Sans options  \n", "Sans options"},
        {"Question ?\n  Commentaire disponible (voir)\nSuite", "Question ?\nSuite"},
        {"Question ? Commentaire disponible", "Question ?"},
        {"Question ?\nLIRE", "Question ?"},
        {"Question ?\n LIRE \nA\nx", "Question ?"},
        {"LIRE la suite ?", "LIRE la suite ?"},
        {"Question ?\nCommentaire disponible x\nLIRE\nA\nopt", "Question ?"},
        {"Ligne A\nAvion ?", "Ligne A\nAvion ?"},
        {"", ""},
    };
    for (const auto& [text, cleaned] : cases) EXPECT_EQ(clean_question_text(text), cleaned) << text;
    EXPECT_EQ(clean_option_text("  120 m  Commentaire disponible ici\n"), "120 m");
    EXPECT_EQ(clean_option_text("Altitude LIRE "), "Altitude");
}

TEST(QuizTexts, VerdictAndEndOfQuizText) {
    EXPECT_EQ(quiz_verdict(75.0), "🏆 Excellent ! Vous êtes prêt!");
    EXPECT_EQ(quiz_verdict(74.99), "👍 Bien ! Continuez l'entraînement.");
    EXPECT_EQ(quiz_verdict(50.0), "👍 Bien ! Continuez l'entraînement.");
    EXPECT_EQ(quiz_verdict(49.99), "📚 Continuez à réviser!");
    EXPECT_EQ(end_of_quiz_text(3, 10, 30.0, 125.7),
              "🎯 Quiz terminé!\n\nScore: 3/10 (30.0%)\nTemps: 2:05\n\n📚 Continuez à réviser!");
    EXPECT_EQ(end_of_quiz_text(2, 3, 200.0 / 3, 3605.2),
              "🎯 Quiz terminé!\n\nScore: 2/3 (66.7%)\nTemps: 60:05\n\n👍 Bien ! Continuez "
              "l'entraînement.");
    EXPECT_EQ(format_timer(0), "⏱️ 00:00");
    EXPECT_EQ(format_timer(65), "⏱️ 01:05");
    EXPECT_EQ(format_timer(6000), "⏱️ 100:00");
    EXPECT_EQ(option_letter(0), "A");
    EXPECT_EQ(option_letter(5), "F");
}

TEST_F(QuizEngineTest, StartWithoutModuleWarnsAndChangesNothing) {
    view.selector = "";
    engine.start_quiz(true, false);
    view.selector = "Module 99 - Inconnu (3 questions)";
    engine.start_quiz(true, false);
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[0].kind, "warning");
    EXPECT_EQ(messages.boxes[0].title, "Attention");
    EXPECT_EQ(messages.boxes[0].text, "Sélectionnez un module");
    EXPECT_EQ(messages.boxes[1].text, "Module introuvable: Module 99 - Inconnu");
    EXPECT_FALSE(engine.has_quiz());
    EXPECT_EQ(view.displays, 0);
    EXPECT_FALSE(engine.validate_enabled() || engine.next_enabled() || engine.prev_enabled());
}

TEST_F(QuizEngineTest, StartInBankOrderSetsUpTheQuiz) {
    time.advance(5s);
    engine.start_quiz(false, false);
    EXPECT_EQ(engine.current_module(), kModule);
    ASSERT_EQ(engine.current_questions().size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(engine.current_questions()[i].order, i + 1);
    EXPECT_EQ(engine.answered_questions(), std::vector<bool>(10, false));
    EXPECT_EQ(engine.wrong_answers(), std::vector<bool>(10, false));
    EXPECT_EQ(engine.fiftyfifty_used(), std::vector<bool>(10, false));
    EXPECT_EQ(engine.session_start_time(), time.steady_now());
    EXPECT_EQ(engine.selected_answer(), -1);
    EXPECT_EQ(view.displays, 1);
    EXPECT_EQ(view.minimaps, 1);
    EXPECT_EQ(view.timers.back(), "⏱️ 00:00");
    EXPECT_EQ(engine.progress_text(), "Question 1/10");
    EXPECT_EQ(engine.score_text(), "Score: 0/0");
    ASSERT_EQ(engine.cards().size(), 4u);
    EXPECT_EQ(engine.cards()[1].letter, "B");
    EXPECT_EQ(engine.cards()[1].index, 3);
    EXPECT_EQ(engine.cards()[1].text, "Option 1");
    EXPECT_TRUE(engine.validate_enabled());
    EXPECT_FALSE(engine.next_enabled());
    EXPECT_FALSE(engine.prev_enabled());
}

TEST_F(QuizEngineTest, ShuffleIsAPermutationAndExamModeIsTheSameQuiz) {
    engine.start_quiz(true, false);
    std::vector<int> shuffled;
    for (const auto& q : engine.current_questions()) shuffled.push_back(q.order);
    std::vector<int> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_NE(shuffled, sorted);

    engine.seed(42);
    engine.start_quiz(true, true);
    std::vector<int> exam;
    for (const auto& q : engine.current_questions()) exam.push_back(q.order);
    EXPECT_EQ(exam, shuffled);
    // The bank's own list is left in its order.
    EXPECT_EQ(bank.find(kModule)->front().order, 1);
}

TEST_F(QuizEngineTest, ValidationWithoutSelectionOnlyWarns) {
    engine.start_quiz(false, false);
    engine.validate_answer();
    ASSERT_EQ(view.feedbacks.size(), 1u);
    EXPECT_EQ(view.feedbacks[0].first, "⚠️ Sélectionnez une réponse");
    EXPECT_EQ(view.feedbacks[0].second, QuizColor("#e67e22", "#f39c12"));
    EXPECT_TRUE(view.validations.empty());
    EXPECT_EQ(engine.answered_count(), 0);
    EXPECT_TRUE(engine.validate_enabled());
}

TEST_F(QuizEngineTest, OnlyTheFirstValidationCounts) {
    engine.start_quiz(false, false);
    answer(2);  // wrong: the first option is right
    ASSERT_EQ(view.validations.size(), 1u);
    const ValidationFeedback& wrong = view.validations[0];
    EXPECT_FALSE(wrong.correct);
    EXPECT_EQ(wrong.text, "❌ Incorrect. Bonne réponse: A");
    EXPECT_EQ(wrong.color, QuizColor("#e74c3c", "#ec7063"));
    EXPECT_EQ(wrong.correct_card, 0u);
    EXPECT_EQ(wrong.wrong_card, 2u);
    EXPECT_EQ(wrong.score_text, "Score: 0/1");
    EXPECT_FALSE(wrong.explanation.has_value());
    for (const auto& card : engine.cards()) EXPECT_TRUE(card.disabled);
    EXPECT_FALSE(engine.validate_enabled());
    EXPECT_TRUE(engine.next_enabled());
    EXPECT_EQ(engine.minimap_cell_color(0), "#e74c3c");
    ASSERT_EQ(engine.mistakes().size(), 1u);
    EXPECT_EQ(engine.mistakes()[0].module, kModule);
    EXPECT_EQ(engine.mistakes()[0].question_index, 0);
    EXPECT_EQ(engine.mistakes()[0].question.order, 1);

    engine.next_question();
    engine.prev_question();
    EXPECT_TRUE(engine.validate_enabled());
    EXPECT_FALSE(engine.cards()[0].disabled);
    EXPECT_EQ(engine.fiftyfifty_look(), (ButtonLook{"50/50", QuizColor("#7f8c8d"), false}));
    answer(0);
    EXPECT_EQ(view.validations.back().text, "✅ Correct ! Bonne réponse !");
    EXPECT_EQ(view.validations.back().color, QuizColor("#27ae60", "#2ecc71"));
    EXPECT_FALSE(view.validations.back().wrong_card.has_value());
    EXPECT_EQ(engine.score(), 0);
    EXPECT_EQ(engine.mistakes().size(), 1u);
    EXPECT_EQ(engine.minimap_cell_color(0), "#e74c3c");
}

TEST_F(QuizEngineTest, FeedbackEdgeCases) {
    auto list = std::make_shared<QuestionList>();
    list->push_back(make_question(1, 3, 1, std::string("Parce que.")));
    list->push_back(make_question(2, 3, 0, std::nullopt));
    QuestionRecord no_correct_card = make_question(3, 2);
    no_correct_card.correct_answer_index = 9;
    list->push_back(no_correct_card);
    start_with(list);

    answer(1);
    EXPECT_EQ(view.validations.back().explanation, std::string("Parce que."));
    engine.next_question();
    answer(1);
    EXPECT_FALSE(view.validations.back().explanation.has_value());
    EXPECT_EQ(view.validations.back().text, "❌ Incorrect. Bonne réponse: A");
    engine.next_question();
    answer(0);
    EXPECT_EQ(view.validations.back().text, "❌ Incorrect. Bonne réponse: ?");
    EXPECT_FALSE(view.validations.back().correct_card.has_value());
}

TEST_F(QuizEngineTest, OneQuestionQuizEndsOnNext) {
    start_with(make_list(1));
    EXPECT_FALSE(engine.prev_enabled());
    EXPECT_FALSE(engine.next_enabled());
    answer(0);
    time.advance(42s);
    engine.next_question();
    ASSERT_EQ(store.sessions.size(), 1u);
    EXPECT_EQ(store.sessions[0].module, "Test");
    EXPECT_EQ(store.sessions[0].score, 1);
    EXPECT_EQ(store.sessions[0].total, 1);
    EXPECT_DOUBLE_EQ(store.sessions[0].time_spent, 42.0);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].title, "Quiz terminé");
    EXPECT_EQ(messages.boxes[0].text,
              "🎯 Quiz terminé!\n\nScore: 1/1 (100.0%)\nTemps: 0:42\n\n🏆 Excellent ! Vous êtes "
              "prêt!");
    EXPECT_EQ(stats_rebuilds, 1);
    EXPECT_TRUE(engine.ended());
    EXPECT_EQ(engine.session_text(), "Test — terminé en 0:42\nScore: 1/1 (100.0%)");

    // Ended: whatever is pressed, nothing ends or records it again.
    EXPECT_FALSE(engine.next_enabled());
    EXPECT_FALSE(engine.validate_enabled());
    engine.next_question();
    engine.end_quiz();
    engine.quick_answer(0);
    engine.validate_answer();
    engine.use_fiftyfifty();
    EXPECT_EQ(store.sessions.size(), 1u);
    EXPECT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(stats_rebuilds, 1);
    EXPECT_EQ(engine.fiftyfifty_look(), (ButtonLook{"50/50", QuizColor("#7f8c8d"), false}));

    // A new quiz starts from the start buttons.
    engine.start_quiz(false, false);
    EXPECT_FALSE(engine.ended());
    EXPECT_EQ(engine.session_text(), "Test — en cours\nQuestion 1/1 · Score: 0/0");
    answer(0);
    engine.next_question();
    EXPECT_EQ(store.sessions.size(), 2u);
}

// After the end the map looks back at each question as it was counted: the first answer given
// and the right one, never a selection or a validation of its own.
TEST_F(QuizEngineTest, EndedQuizShowsTheFirstAnswerOfEachQuestion) {
    EXPECT_EQ(engine.session_text(), "Aucune session");
    engine.start_quiz(false, false);
    answer(2);  // wrong
    engine.next_question();
    engine.prev_question();
    answer(0);  // right the second time: the first answer stays the counted one
    engine.jump_to_question(9);
    answer(0);
    engine.next_question();
    ASSERT_TRUE(engine.ended());
    const std::size_t shown = view.validations.size();
    EXPECT_EQ(view.validations.back().text, "✅ Correct ! Bonne réponse !");

    engine.jump_to_question(0);
    ASSERT_EQ(view.validations.size(), shown + 1);
    EXPECT_EQ(view.validations.back().text, "❌ Incorrect. Bonne réponse: A");
    EXPECT_EQ(view.validations.back().wrong_card, 2u);
    EXPECT_EQ(view.validations.back().correct_card, 0u);
    for (const auto& card : engine.cards()) EXPECT_TRUE(card.disabled);
    EXPECT_FALSE(engine.validate_enabled());
    EXPECT_TRUE(engine.next_enabled());  // looking on through the quiz

    engine.next_question();
    EXPECT_EQ(view.validations.back().text, "Question non répondue. Bonne réponse: A");
    EXPECT_FALSE(view.validations.back().wrong_card.has_value());
    EXPECT_EQ(engine.score(), 1);
    EXPECT_EQ(engine.answered_count(), 2);
    engine.jump_to_question(9);
    EXPECT_FALSE(engine.next_enabled());
    EXPECT_EQ(store.sessions.size(), 1u);
}

TEST_F(QuizEngineTest, PercentageIsOverTheWholeQuiz) {
    engine.start_quiz(false, false);
    answer(0);
    engine.jump_to_question(4);
    answer(0);
    engine.jump_to_question(9);
    EXPECT_EQ(engine.minimap_cell_color(9), "#3b8ed0");
    EXPECT_EQ(engine.minimap_cell_color(4), "#27ae60");
    EXPECT_EQ(engine.minimap_cell_color(5), "#95a5a6");
    answer(0);
    time.advance(125700ms);
    engine.next_question();
    EXPECT_EQ(store.sessions.at(0).score, 3);
    EXPECT_EQ(store.sessions.at(0).total, 10);
    EXPECT_TRUE(store.sessions.at(0).mistakes.empty());
    EXPECT_EQ(messages.boxes.at(0).text,
              "🎯 Quiz terminé!\n\nScore: 3/10 (30.0%)\nTemps: 2:05\n\n📚 Continuez à réviser!");
}

TEST_F(QuizEngineTest, FailedSaveIsShownAndTheQuizStays) {
    start_with(make_list(1));
    answer(0);
    store.fail = true;
    engine.next_question();
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[0].kind, "error");
    EXPECT_EQ(messages.boxes[0].title, "Erreur");
    EXPECT_EQ(messages.boxes[0].text,
              "Impossible d'enregistrer la progression:\nÉcriture impossible de qcm_progress.json "
              "(disque plein)");
    EXPECT_EQ(messages.boxes[1].title, "Quiz terminé");
    EXPECT_EQ(engine.score(), 1);
    engine.next_question();
    EXPECT_EQ(store.sessions.size(), 1u);
}

// The backend did not get the session: the box says what becomes of it, not curl's words.
TEST_F(QuizEngineTest, UnsentSessionIsSaidToWaitOnThisComputer) {
    start_with(make_list(1));
    answer(0);
    store.unsent = true;
    engine.next_question();
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[0].kind, "warning");
    EXPECT_EQ(messages.boxes[0].title, "Session en attente d'envoi");
    EXPECT_EQ(messages.boxes[0].text,
              "La session n'a pas pu être envoyée au serveur.\nElle est gardée sur cet "
              "ordinateur et sera envoyée automatiquement à la prochaine connexion ou à la "
              "prochaine session.");
    EXPECT_EQ(messages.boxes[1].title, "Quiz terminé");
}

TEST_F(QuizEngineTest, ResetAsksThenRestartsInBankOrder) {
    engine.start_quiz(true, true);
    messages.answer = false;
    engine.reset_quiz();
    EXPECT_EQ(view.displays, 1);
    messages.answer = true;
    engine.reset_quiz();
    EXPECT_EQ(messages.boxes.back().title, "Recommencer");
    EXPECT_EQ(messages.boxes.back().text, "Recommencer ce quiz?");
    EXPECT_EQ(engine.current_questions().front().order, 1);
    EXPECT_EQ(engine.current_questions().back().order, 10);
}

TEST_F(QuizEngineTest, BookmarksBelongToTheWindow) {
    engine.toggle_bookmark();  // before any quiz: position 0
    EXPECT_EQ(engine.bookmarked_indices(), std::set<int>{0});
    EXPECT_EQ(view.bookmark_looks.back(), (ButtonLook{"🔖 Marqué", QuizColor("#8e44ad"), true}));
    engine.start_quiz(false, false);
    engine.jump_to_question(3);
    const int minimaps = view.minimaps;
    engine.toggle_bookmark();
    EXPECT_EQ(view.minimaps, minimaps);  // the map follows at its next redraw
    EXPECT_EQ(bookmark_refreshes, 2);

    view.selector = "Module 01 - Réglementation aérienne (3 questions)";
    engine.start_quiz(true, false);
    EXPECT_EQ(engine.bookmarked_indices(), (std::set<int>{0, 3}));
    EXPECT_TRUE(engine.is_bookmarked(0));
    EXPECT_EQ(engine.bookmark_look().text, "🔖 Marqué");
    engine.toggle_bookmark();
    EXPECT_EQ(view.bookmark_looks.back(), (ButtonLook{"🔖 Marquer", QuizColor("#9b59b6"), true}));
    EXPECT_EQ(engine.bookmarked_indices(), std::set<int>{3});
}

TEST_F(QuizEngineTest, JokerEliminatesTwoWrongCards) {
    auto list = std::make_shared<QuestionList>();
    list->push_back(make_question(1, 3, 1));
    list->push_back(make_question(2, 2, 0));
    list->push_back(make_question(3, 4, 3));
    start_with(list);

    EXPECT_EQ(engine.fiftyfifty_look(), (ButtonLook{"50/50", QuizColor("#f39c12"), true}));
    engine.quick_answer(0);
    engine.use_fiftyfifty();
    ASSERT_EQ(view.eliminations.size(), 1u);
    EXPECT_EQ(view.eliminations[0], (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(view.joker_looks[0], (ButtonLook{"✓ Utilisé", QuizColor("#7f8c8d"), false}));
    EXPECT_TRUE(engine.cards()[0].eliminated && engine.cards()[2].eliminated);
    EXPECT_FALSE(engine.cards()[1].disabled);
    EXPECT_EQ(engine.selected_answer(), 2);  // the selection stays on an eliminated card
    const int selections = view.selections;
    engine.quick_answer(2);  // key "3" on an eliminated card
    engine.quick_answer(7);  // no such card
    EXPECT_EQ(view.selections, selections);
    EXPECT_EQ(engine.selected_answer(), 2);
    engine.use_fiftyfifty();  // once per question
    EXPECT_EQ(view.eliminations.size(), 1u);

    // Two options: nothing to eliminate, the joker is spent all the same.
    engine.jump_to_question(1);
    engine.use_fiftyfifty();
    EXPECT_EQ(view.eliminations.size(), 1u);
    EXPECT_TRUE(engine.fiftyfifty_used()[1]);
    engine.jump_to_question(1);
    EXPECT_EQ(engine.fiftyfifty_look(), (ButtonLook{"✓ Utilisé", QuizColor("#7f8c8d"), false}));

    // A validated question takes no joker.
    engine.jump_to_question(2);
    answer(3);
    engine.use_fiftyfifty();
    EXPECT_FALSE(engine.fiftyfifty_used()[2]);
}

TEST_F(QuizEngineTest, JokerPicksAmongAllWrongCards) {
    auto list = std::make_shared<QuestionList>();
    list->push_back(make_question(1, 4, 0));
    std::set<std::vector<std::size_t>> seen;
    for (int round = 0; round < 60; ++round) {
        start_with(list);
        engine.use_fiftyfifty();
        seen.insert(view.eliminations.back());
    }
    EXPECT_EQ(seen, (std::set<std::vector<std::size_t>>{{1, 2}, {1, 3}, {2, 3}}));
}

TEST_F(QuizEngineTest, TimerShowsTimeOnTheDisplayedQuestion) {
    engine.start_quiz(false, false);
    time.advance(999ms);
    EXPECT_EQ(view.timers.back(), "⏱️ 00:00");  // a tick a second
    time.advance(1ms);
    EXPECT_EQ(view.timers.back(), "⏱️ 00:01");
    time.advance(64s);
    EXPECT_EQ(view.timers.back(), "⏱️ 01:05");
    EXPECT_EQ(time.pending(), 1u);

    for (int i = 0; i < 10; ++i) engine.jump_to_question(i % 10);
    EXPECT_EQ(time.pending(), 1u);
    EXPECT_EQ(view.timers.back(), "⏱️ 00:00");
    time.advance(1999ms);
    EXPECT_EQ(view.timers.back(), "⏱️ 00:01");
    EXPECT_EQ(time.pending(), 1u);

    // Nothing stops it after the end of the quiz.
    engine.jump_to_question(9);
    answer(0);
    engine.next_question();
    time.advance(3s);
    EXPECT_EQ(view.timers.back(), "⏱️ 00:03");
}

TEST_F(QuizEngineTest, DestroyedEngineLeavesNoTimer) {
    testing::ManualTime own;
    {
        QuizEngine short_lived(view, messages, store, own, own);
        short_lived.set_bank(&bank);
        short_lived.start_quiz(false, false);
        EXPECT_EQ(own.pending(), 1u);
    }
    EXPECT_EQ(own.pending(), 0u);
}

// A list of questions that carry stable ids "q1", "q2"...
std::shared_ptr<const QuestionList> make_reviewable(int count, const char* prefix = "q") {
    auto list = std::make_shared<QuestionList>();
    for (int i = 1; i <= count; ++i) {
        list->push_back(make_question(i, 4));
        list->back().id = prefix + std::to_string(i);
    }
    return list;
}

// The grade of each question's review, by id.
std::map<std::string, fsrs::Grade> grades_of(const ReviewMemory& memory) {
    std::map<std::string, fsrs::Grade> grades;
    for (const auto& [id, question] : memory.questions()) {
        // One review each: its grade is readable from the first card it made.
        EXPECT_EQ(question.card.reps, 1) << id;
        grades[id] = question.wrong ? fsrs::Grade::again
                                    : (question.card.learning_step == 0 ? fsrs::Grade::hard
                                                                        : fsrs::Grade::good);
    }
    return grades;
}

TEST_F(QuizEngineTest, EachFirstValidationIsAReviewGradedByItsAnswer) {
    auto list = std::make_shared<QuestionList>(*make_reviewable(5));
    (*list)[4].id.reset();  // a question without a stable id is never reviewed
    start_with(list);
    answer(1);  // wrong: again
    engine.next_question();
    answer(0);  // right: good
    engine.next_question();
    engine.use_fiftyfifty();
    answer(0);  // right after the joker: hard
    engine.next_question();
    engine.use_fiftyfifty();
    answer(1);  // wrong after the joker: again all the same
    engine.next_question();
    answer(0);
    engine.jump_to_question(0);
    answer(0);  // a second validation changes nothing
    EXPECT_EQ(store.review_memory().review_count(), 4u);
    const std::map<std::string, fsrs::Grade> expected = {{"q1", fsrs::Grade::again},
                                                         {"q2", fsrs::Grade::good},
                                                         {"q3", fsrs::Grade::hard},
                                                         {"q4", fsrs::Grade::again}};
    EXPECT_EQ(grades_of(store.review_memory()), expected);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(QuizEngineTest, AReviewThatCannotBeKeptIsSaidOncePerQuiz) {
    start_with(make_reviewable(3));
    store.reviews_fail = true;
    for (int i = 0; i < 3; ++i) {
        engine.jump_to_question(static_cast<std::size_t>(i));
        answer(0);
    }
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, "error");
    EXPECT_EQ(messages.boxes[0].text,
              "Impossible de retenir la réponse pour la révision:\nÉcriture impossible de "
              "qcm_reviews.jsonl (disque plein)");
    EXPECT_EQ(engine.score(), 3);  // the quiz goes on
}

TEST_F(QuizEngineTest, AReviewQuizEndsWithTheVerdictAndRecordsNoSession) {
    const auto rules = make_reviewable(2, "reg-");
    const auto meteo = make_reviewable(2, "met-");
    engine.start_review_quiz("Révision : 3 questions dues sur 7",
                             {{"Module 01 - Réglementation aérienne", (*rules)[1]},
                              {kModule, (*meteo)[0]},
                              {kModule, (*meteo)[1]}});
    EXPECT_EQ(engine.review_heading(), "Révision : 3 questions dues sur 7");
    EXPECT_FALSE(engine.current_module());
    ASSERT_EQ(engine.current_questions().size(), 3u);
    EXPECT_EQ(engine.progress_text(), "Question 1/3");
    EXPECT_EQ(engine.session_text(), "Révision — en cours\nQuestion 1/3 · Score: 0/0");
    answer(1);
    engine.next_question();
    answer(0);
    engine.next_question();
    engine.use_fiftyfifty();
    answer(0);
    engine.next_question();  // the end

    EXPECT_TRUE(store.sessions.empty());
    EXPECT_EQ(store.reviews_sent, 1);
    EXPECT_EQ(stats_rebuilds, 1);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].title, "Quiz terminé");
    EXPECT_EQ(messages.boxes[0].text.rfind("🎯 Quiz terminé!\n\nScore: 2/3 (66.7%)", 0), 0u);
    ASSERT_EQ(engine.mistakes().size(), 1u);
    EXPECT_EQ(engine.mistakes()[0].module, "Module 01 - Réglementation aérienne");
    EXPECT_EQ(store.review_memory().review_count(), 3u);
    EXPECT_EQ(engine.session_text().rfind("Révision — terminé en ", 0), 0u);

    // Restarting a review takes the same questions again; a module's quiz ends the review.
    messages.answer = true;
    engine.reset_quiz();
    EXPECT_EQ(engine.review_heading(), "Révision : 3 questions dues sur 7");
    EXPECT_EQ(engine.current_questions()[0].id, "reg-2");
    EXPECT_EQ(engine.answered_count(), 0);
    engine.start_quiz(false, false);
    EXPECT_FALSE(engine.review_heading());
    EXPECT_EQ(engine.current_module(), kModule);
    engine.start_review_quiz("vide", {});  // nothing to review: nothing changes
    EXPECT_FALSE(engine.review_heading());
}

TEST_F(QuizEngineTest, TheBookmarkedQuestionsMakeAReviewInWhichTheyStayBookmarked) {
    EXPECT_FALSE(engine.start_bookmarks_review());
    start_with(make_reviewable(6));
    for (const std::size_t position : {4u, 1u}) {
        engine.jump_to_question(position);
        engine.toggle_bookmark();
    }
    const int refreshes = bookmark_refreshes;
    ASSERT_TRUE(engine.start_bookmarks_review());
    EXPECT_EQ(engine.review_heading(), "Révision : 2 questions marquées");
    ASSERT_EQ(engine.current_questions().size(), 2u);
    EXPECT_EQ(engine.current_questions()[0].id, "q2");
    EXPECT_EQ(engine.current_questions()[1].id, "q5");
    EXPECT_EQ(engine.bookmarked_indices(), (std::set<int>{0, 1}));
    EXPECT_EQ(bookmark_refreshes, refreshes + 1);
    answer(1);
    EXPECT_EQ(engine.mistakes()[0].module, "Test");  // the module of the quiz it came from
}

}  // namespace
}  // namespace qcm
