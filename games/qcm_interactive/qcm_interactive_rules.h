#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "data/clock.h"
#include "data/question.h"
#include "games/random_source.h"
#include "games/verdict.h"

// The timed interactive quiz without its window: the draw, the countdown, the scoring and the
// verdict. The view only draws what this holds.
namespace qcm::games {

inline constexpr const char* all_modules_choice = "Tous les modules";
inline constexpr int points_per_answer = 100;
inline constexpr int seconds_per_question = 30;
inline constexpr int red_below_seconds = 30;
inline constexpr int tick_ms = 1000;
inline constexpr int pause_ms = 200;
inline const std::vector<int> question_counts{5, 10, 15, 20};

struct GameOption {
    int id = 0;  // the bank entry's index, or the position 1 to 4 of a default question
    std::string text;
};

// One asked question, from the bank or from the game's own table.
struct GameQuestion {
    std::optional<std::string> question;
    std::vector<GameOption> options;  // in option order; the letter follows the position
    std::optional<int> correct_answer_index;
};

// The question part of a bank question's composed text: what comes before its first option
// ("\nA\n"), trimmed. The options are shown as buttons; repeating them above would also push
// five-option questions out of the panel.
std::string question_stem(const std::string& composed);
GameQuestion from_record(const QuestionRecord& record);
std::vector<GameQuestion> get_default_questions();

// "A", "B"... for the option at that position (from 0).
std::string option_letter(std::size_t position);
// "{letter}) {option}".
std::string option_text(std::size_t position, const GameOption& option);
// "5:00", "0:29": minutes not padded, seconds on two digits.
std::string clock_text(int seconds);

class InteractiveQuiz {
  public:
    using time_point = Clock::time_point;

    // The module names a bank offers, "Tous les modules" first. Questions that name a figure are
    // never asked (the game cannot show one): a module of figure questions only is not offered.
    static std::vector<std::string> module_choices(const ModuleBank* bank);
    // The questions a choice covers: every module in bank order, or one module, figure questions
    // left out; the default questions when that is none.
    static std::vector<GameQuestion> candidates(const ModuleBank* bank, const std::string& choice);

    // Draws min(n, candidates) distinct questions and starts the countdown at n x 30 s.
    void start(const ModuleBank* bank, const std::string& choice, int n, RandomSource& random,
               time_point now);
    // Records one answer to the question on show. Refused (false) when the game is over or
    // while the pause after an answer runs: each drawn question takes one answer.
    bool check_answer(int selected_id);
    // The pause is over: the next question (or the end) is on show.
    void pause_over() { pausing_ = false; }
    // One countdown tick: the time left follows the clock. True when the countdown reached 0.
    bool update_timer(time_point now);
    void end_game() { timer_running = false; }
    void restart_game();

    bool finished() const { return current_question_index >= questions.size(); }
    bool pausing() const { return pausing_; }
    const GameQuestion* current() const {
        return finished() ? nullptr : &questions[current_question_index];
    }
    int correct_count() const;
    // (score div 100) / drawn x 100; 0 when nothing was drawn.
    double percentage() const;
    Verdict verdict() const { return verdict_for(percentage()); }
    // Whole seconds since the start (fractions dropped).
    int elapsed_seconds(time_point now) const;
    bool timer_is_red() const { return time_left < red_below_seconds; }

    std::vector<GameQuestion> questions;
    std::size_t current_question_index = 0;
    int score = 0;
    int total_questions = 10;
    int time_left = 300;
    bool timer_running = false;
    std::optional<time_point> start_time;
    std::vector<std::optional<bool>> answered_correctly;

  private:
    bool pausing_ = false;
};

}  // namespace qcm::games
