// The timed quiz's rules: the draw, the countdown, the scoring and the verdicts.
#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/qcm_interactive/qcm_interactive_rules.h"

namespace {

using qcm::games::clock_text;
using qcm::games::InteractiveQuiz;
using qcm::games::Verdict;
using namespace std::chrono_literals;

// Draws follow a fixed list, repeated.
class ListRandom : public qcm::games::RandomSource {
  public:
    explicit ListRandom(std::vector<std::size_t> values = {0}) : values_(std::move(values)) {}
    std::size_t below(std::size_t n) override { return values_[next_++ % values_.size()] % n; }

  private:
    std::vector<std::size_t> values_;
    std::size_t next_ = 0;
};

const InteractiveQuiz::time_point t0{};

qcm::QuestionRecord record(const std::string& text, int options, int correct) {
    qcm::QuestionRecord question;
    question.question = text;
    question.answers.push_back({text, 1, false});
    for (int i = 0; i < options; ++i) {
        question.answers.push_back(
            {text + " option " + std::to_string(i), i + 2, i + 2 == correct});
    }
    question.correct_answer_index = correct;
    return question;
}

// Two modules: "M1" with 12 questions, "M2" with 5.
qcm::ModuleBank bank() {
    qcm::ModuleBank modules;
    for (const auto& [name, count] : {std::pair<std::string, int>{"M1", 12}, {"M2", 5}}) {
        auto list = std::make_shared<qcm::QuestionList>();
        for (int i = 0; i < count; ++i) {
            list->push_back(record(name + "-" + std::to_string(i), 4, 2 + i % 4));
        }
        modules.add(name, list);
    }
    return modules;
}

std::set<std::string> texts(const InteractiveQuiz& quiz) {
    std::set<std::string> found;
    for (const auto& question : quiz.questions) {
        found.insert(*question.question);
    }
    return found;
}

TEST(InteractiveQuizDraw, DrawsDistinctQuestionsOfTheChoiceAndTimesByTheChosenCount) {
    const qcm::ModuleBank modules = bank();
    struct Case {
        std::string choice;
        int n;
        std::size_t drawn;
        std::string prefix;  // every drawn question comes from there ("" for all)
        int seconds;
    };
    for (const Case& c : {Case{"Tous les modules", 20, 17, "", 600},
                          Case{"Tous les modules", 10, 10, "", 300}, Case{"M1", 20, 12, "M1-", 600},
                          Case{"M2", 5, 5, "M2-", 150}, Case{"M2", 15, 5, "M2-", 450}}) {
        SCOPED_TRACE(c.choice + " " + std::to_string(c.n));
        ListRandom random({7, 3, 11, 0, 5});
        InteractiveQuiz quiz;
        quiz.start(&modules, c.choice, c.n, random, t0);
        EXPECT_EQ(quiz.questions.size(), c.drawn);
        EXPECT_EQ(texts(quiz).size(), c.drawn) << "a question was drawn twice";
        for (const auto& question : quiz.questions) {
            EXPECT_EQ(question.question->rfind(c.prefix, 0), 0u);
        }
        EXPECT_EQ(quiz.time_left, c.seconds);
        EXPECT_EQ(quiz.answered_correctly.size(), c.drawn);
        EXPECT_EQ(quiz.score, 0);
    }
}

TEST(InteractiveQuizDraw, EveryQuestionCanComeFirst) {
    const qcm::ModuleBank modules = bank();
    std::set<std::string> first;
    for (std::size_t pick = 0; pick < 17; ++pick) {
        ListRandom random({pick});
        InteractiveQuiz quiz;
        quiz.start(&modules, "Tous les modules", 5, random, t0);
        first.insert(*quiz.questions.front().question);
    }
    EXPECT_EQ(first.size(), 17u);
}

TEST(InteractiveQuizDraw, NoSourceAsksTheThreeDefaultQuestions) {
    const qcm::ModuleBank empty;
    const qcm::ModuleBank modules = bank();
    struct Case {
        const qcm::ModuleBank* bank;
        std::string choice;
        int n;
    };
    for (const Case& c :
         {Case{nullptr, "Tous les modules", 20}, Case{&empty, "Tous les modules", 5},
          Case{&modules, "Module absent", 10}}) {
        ListRandom random;
        InteractiveQuiz quiz;
        quiz.start(c.bank, c.choice, c.n, random, t0);
        ASSERT_EQ(quiz.questions.size(), 3u);
        EXPECT_EQ(quiz.time_left, c.n * 30);
    }
    const auto defaults = qcm::games::get_default_questions();
    ASSERT_EQ(defaults.size(), 3u);
    EXPECT_EQ(*defaults[0].question,
              "Quelle masse maximale un drone peut-il avoir en sous-catégorie A1\u00a0?");
    EXPECT_EQ(qcm::games::option_text(0, defaults[0].options[0]),
              "A) Moins de 900\u00a0g (classe C1)");
    EXPECT_EQ(defaults[0].correct_answer_index, 1);
    EXPECT_EQ(qcm::games::option_text(1, defaults[1].options[1]), "B) 30\u00a0m");
    EXPECT_EQ(defaults[1].correct_answer_index, 2);
    EXPECT_EQ(qcm::games::option_text(1, defaults[2].options[1]), "B) Non");
    EXPECT_EQ(defaults[2].correct_answer_index, 2);
    EXPECT_EQ(InteractiveQuiz::module_choices(nullptr),
              std::vector<std::string>{"Tous les modules"});
    EXPECT_EQ(InteractiveQuiz::module_choices(&modules),
              (std::vector<std::string>{"Tous les modules", "M1", "M2"}));
}

// The game has no room for a figure: questions naming one are never drawn, and a module of
// figure questions only is not offered.
TEST(InteractiveQuizDraw, LeavesFigureQuestionsOut) {
    qcm::ModuleBank modules;
    auto mixed = std::make_shared<qcm::QuestionList>();
    for (int i = 0; i < 6; ++i) {
        mixed->push_back(record("M1-" + std::to_string(i), 4, 2));
        if (i % 2 == 1)
            mixed->back().figure = "carte-oaci-0" + std::to_string(i);
    }
    auto figures_only = std::make_shared<qcm::QuestionList>();
    figures_only->push_back(record("M2-0", 4, 2));
    figures_only->back().figure = "nuages-01";
    modules.add("M1", mixed);
    modules.add("M2", figures_only);

    EXPECT_EQ(InteractiveQuiz::module_choices(&modules),
              (std::vector<std::string>{"Tous les modules", "M1"}));
    ListRandom random({4, 1, 2});
    InteractiveQuiz quiz;
    quiz.start(&modules, "Tous les modules", 20, random, t0);
    EXPECT_EQ(texts(quiz), (std::set<std::string>{"M1-0", "M1-2", "M1-4"}));
    quiz.start(&modules, "M2", 5, random, t0);
    ASSERT_EQ(quiz.questions.size(), 3u);  // the default questions
    EXPECT_FALSE(texts(quiz).count("M2-0"));
}

TEST(InteractiveQuizDraw, BankQuestionsShowTheirStemAndOfferTheEntriesFromIndexTwo) {
    for (const auto& [composed, stem] : std::vector<std::pair<std::string, std::string>>{
             {"Quelle hauteur ?\nA\n120 m\nB\n150 m", "Quelle hauteur ?"},
             {"  Sans options  ", "Sans options"},
             {"Ligne 1\nLigne 2\nA\nx", "Ligne 1\nLigne 2"},
             {"\nA\nx", ""}}) {
        EXPECT_EQ(qcm::games::question_stem(composed), stem);
    }
    auto composed = record("Q", 3, 4);
    composed.question = "Q ?\nA\nun\nB\ndeux\nC\ntrois";
    EXPECT_EQ(*qcm::games::from_record(composed).question, "Q ?");
    composed.question = "\nA\nun";
    EXPECT_FALSE(qcm::games::from_record(composed).question.has_value());
    const auto question = qcm::games::from_record(record("Q", 3, 4));
    ASSERT_EQ(question.options.size(), 3u);
    EXPECT_EQ(question.options[0].id, 2);
    EXPECT_EQ(question.options[2].id, 4);
    EXPECT_EQ(qcm::games::option_text(2, question.options[2]), "C) Q option 2");
    EXPECT_EQ(question.correct_answer_index, 4);
}

TEST(InteractiveQuizAnswers, HundredPointsARightAnswerAndOneAnswerAQuestion) {
    ListRandom random;
    InteractiveQuiz quiz;
    quiz.start(nullptr, "Tous les modules", 10, random, t0);
    const int right = *quiz.current()->correct_answer_index;
    EXPECT_TRUE(quiz.check_answer(right));
    EXPECT_EQ(quiz.score, 100);
    // A second click while the pause runs records nothing, on either question.
    EXPECT_FALSE(quiz.check_answer(right));
    EXPECT_FALSE(quiz.check_answer(*quiz.current()->correct_answer_index));
    EXPECT_EQ(quiz.score, 100);
    EXPECT_EQ(quiz.current_question_index, 1u);
    quiz.pause_over();
    EXPECT_TRUE(quiz.check_answer(*quiz.current()->correct_answer_index % 4 + 1));  // wrong
    EXPECT_EQ(quiz.score, 100);
    quiz.pause_over();
    EXPECT_TRUE(quiz.check_answer(*quiz.current()->correct_answer_index));
    quiz.pause_over();
    EXPECT_TRUE(quiz.finished());
    EXPECT_FALSE(quiz.check_answer(1)) << "an answer beyond the last question";
    EXPECT_EQ(quiz.score, 200);
    EXPECT_EQ(quiz.correct_count(), 2);
    EXPECT_EQ(quiz.answered_correctly, (std::vector<std::optional<bool>>{true, false, true}));
}

TEST(InteractiveQuizAnswers, AQuestionWithoutRightIndexCountsItsFirstOption) {
    qcm::ModuleBank modules;
    auto list = std::make_shared<qcm::QuestionList>();
    list->push_back(record("Q", 4, 3));
    modules.add("M", list);
    ListRandom random;
    InteractiveQuiz quiz;
    quiz.start(&modules, "M", 5, random, t0);
    quiz.questions[0].correct_answer_index.reset();
    EXPECT_TRUE(quiz.check_answer(2));
    EXPECT_EQ(quiz.score, 100);
}

TEST(InteractiveQuizCountdown, FollowsTheClockTurnsRedBelowThirtyAndEndsAtZero) {
    ListRandom random;
    InteractiveQuiz quiz;
    quiz.start(nullptr, "Tous les modules", 5, random, t0);
    struct Case {
        std::chrono::milliseconds at;
        std::string shown;
        bool red;
        bool over;
    };
    for (const Case& c : {Case{0ms, "2:30", false, false}, Case{999ms, "2:30", false, false},
                          Case{1000ms, "2:29", false, false}, Case{120s, "0:30", false, false},
                          Case{121500ms, "0:29", true, false}, Case{141s, "0:09", true, false},
                          Case{150s, "0:00", true, true}, Case{400s, "0:00", true, true}}) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(quiz.update_timer(t0 + c.at), c.over);
        EXPECT_EQ(clock_text(quiz.time_left), c.shown);
        EXPECT_EQ(quiz.timer_is_red(), c.red);
    }
    quiz.end_game();
    EXPECT_FALSE(quiz.update_timer(t0 + 500s)) << "a stopped countdown does not move";
    EXPECT_FALSE(quiz.check_answer(1)) << "no answer once the game is over";
}

TEST(InteractiveQuizCountdown, ClockText) {
    for (const auto& [seconds, text] : std::vector<std::pair<int, std::string>>{{300, "5:00"},
                                                                                {150, "2:30"},
                                                                                {600, "10:00"},
                                                                                {65, "1:05"},
                                                                                {9, "0:09"},
                                                                                {0, "0:00"}}) {
        EXPECT_EQ(clock_text(seconds), text);
    }
}

TEST(InteractiveQuizEnd, VerdictFollowsTheShareOfRightAnswers) {
    struct Case {
        int drawn;
        int right;
        std::string verdict;
        std::string color;
    };
    const qcm::ModuleBank modules = bank();
    for (const Case& c :
         {Case{17, 17, "🏆 PARFAIT\u00a0!", "#27ae60"}, Case{12, 9, "🌟 TRÈS BIEN\u00a0!", "#3498db"},
          Case{3, 2, "👍 PAS MAL\u00a0!", "#f39c12"}, Case{12, 6, "👍 PAS MAL\u00a0!", "#f39c12"},
          Case{12, 5, "💪 CONTINUEZ\u00a0!", "#e74c3c"},
          Case{3, 0, "💪 CONTINUEZ\u00a0!", "#e74c3c"}}) {
        SCOPED_TRACE(std::to_string(c.right) + "/" + std::to_string(c.drawn));
        ListRandom random;
        InteractiveQuiz quiz;
        if (c.drawn == 3) {
            quiz.start(nullptr, "Tous les modules", 10, random, t0);
        } else {
            quiz.start(&modules, c.drawn == 17 ? "Tous les modules" : "M1", 20, random, t0);
        }
        ASSERT_EQ(quiz.questions.size(), static_cast<std::size_t>(c.drawn));
        for (int i = 0; i < c.drawn; ++i) {
            const int right = *quiz.current()->correct_answer_index;
            quiz.check_answer(i < c.right ? right : right + 100);
            quiz.pause_over();
        }
        EXPECT_EQ(quiz.score, c.right * 100);
        EXPECT_EQ(quiz.verdict(), (Verdict{c.verdict, c.color}));
    }
}

TEST(InteractiveQuizEnd, CountdownEndLeavesTheRestUnansweredAndRestartShowsFiveMinutes) {
    ListRandom random;
    InteractiveQuiz quiz;
    quiz.start(nullptr, "Tous les modules", 5, random, t0 + 10s);
    quiz.check_answer(*quiz.current()->correct_answer_index);
    EXPECT_TRUE(quiz.update_timer(t0 + 160s));
    quiz.end_game();
    EXPECT_EQ(quiz.answered_correctly,
              (std::vector<std::optional<bool>>{true, std::nullopt, std::nullopt}));
    EXPECT_EQ(quiz.score, 100);
    EXPECT_EQ(quiz.elapsed_seconds(t0 + 160s + 900ms), 150);
    quiz.restart_game();
    EXPECT_EQ(quiz.score, 0);
    EXPECT_EQ(clock_text(quiz.time_left), "5:00");
    EXPECT_FALSE(quiz.timer_running);
}

}  // namespace
