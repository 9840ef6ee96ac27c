#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/clock.h"
#include "data/progress_store.h"
#include "data/question.h"
#include "ui/palette.h"

// The quiz engine: the state of one quiz and its operations, without any widget. The quiz tab
// implements QuizView (drawing from the engine's public state); the training window implements
// QuizMessages (modal boxes) and hands the engine its Clock, Scheduler (event-loop timers),
// ProgressStore and ModuleBank.
namespace qcm {

// A colour given as (light appearance, dark appearance); a single colour has equal members.
struct QuizColor {
    std::string light;
    std::string dark;
    QuizColor() = default;
    explicit QuizColor(std::string single) : light(single), dark(std::move(single)) {}
    QuizColor(std::string light_colour, std::string dark_colour)
        : light(std::move(light_colour)), dark(std::move(dark_colour)) {}
    QuizColor(const palette::Pair& pair) : light(pair.light), dark(pair.dark) {}
    bool operator==(const QuizColor& other) const {
        return light == other.light && dark == other.dark;
    }
};

// Text, fill colour and enabled flag of a button whose look the engine decides.
struct ButtonLook {
    std::string text;
    QuizColor color;
    bool enabled = true;
    bool operator==(const ButtonLook& other) const {
        return text == other.text && color == other.color && enabled == other.enabled;
    }
};

// One answer card of the displayed question, in display order. Rebuilt at every display.
struct AnswerCard {
    int index = 2;            // the option's AnswerEntry index
    std::string letter;       // "A", "B", ... by position among the options
    std::string text;         // the option's text, cleaned for display
    bool disabled = false;    // set by validation and by the joker; a disabled card ignores input
    bool eliminated = false;  // removed by the joker (painted as eliminated)
};

// What the view draws after a validation.
struct ValidationFeedback {
    bool correct = false;  // the current selection is the right answer
    std::string text;      // "✅ Correct ! Bonne réponse !" or "❌ Incorrect. Bonne réponse: X"
    QuizColor color;
    std::optional<std::size_t> correct_card;  // position of the card to paint as correct
    std::optional<std::size_t> wrong_card;    // position of the wrongly chosen card
    std::optional<std::string> explanation;   // set only when the question has one (not empty)
    std::string score_text;                   // "Score: {score}/{answered}"
};

// The quiz tab as the engine sees it. Every call is a redraw from the engine's public state.
class QuizView {
  public:
    virtual ~QuizView() = default;

    // The module selector's current text ("{name} ({count} questions)" or empty).
    virtual std::string module_selector_text() const = 0;

    // Draw the question at current_index(): progress_text(), score_text(), the cleaned question
    // text, empty explanation and feedback, one card per engine.cards() entry, the buttons from
    // validate_enabled()/next_enabled()/prev_enabled(), bookmark_look(), fiftyfifty_look().
    // The engine starts the timer itself afterwards.
    virtual void display_question() = 0;
    // Redraw the map: one cell per question, colour minimap_cell_color(i), marker when
    // is_bookmarked(i); a click calls jump_to_question(i). Nothing when there is no quiz.
    virtual void update_minimap() = 0;
    // Repaint the cards' borders after the selection (engine.selected_answer()) changed.
    virtual void update_answer_selection() = 0;

    // "⚠️ Sélectionnez une réponse" and similar feedback lines without any other change.
    virtual void show_feedback(const std::string& text, const QuizColor& color) = 0;
    // The look of a validated question: every card disabled (see cards), the correct card and
    // the wrongly chosen one painted, feedback, explanation, score label, validate disabled,
    // next enabled. The engine redraws the map afterwards.
    virtual void show_validation(const ValidationFeedback& feedback) = 0;
    // The joker's look: the cards at these positions painted as eliminated, and the joker
    // button as `joker_button` ("✓ Utilisé", muted grey, disabled).
    virtual void show_fiftyfifty(const std::vector<std::size_t>& eliminated,
                                 const ButtonLook& joker_button) = 0;
    virtual void show_bookmark_button(const ButtonLook& look) = 0;
    virtual void show_timer(const std::string& text) = 0;  // "⏱️ 00:00"
};

// Modal boxes (the window's dialogs service).
class QuizMessages {
  public:
    virtual ~QuizMessages() = default;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void information(const std::string& title, const std::string& text) = 0;
    virtual void error(const std::string& title, const std::string& text) = 0;
    virtual bool question(const std::string& title, const std::string& text) = 0;  // yes: true
};

// The question part of a composed question text: header, options, "Commentaire disponible"
// lines and a final "LIRE" removed, trimmed.
std::string clean_question_text(std::string_view text);
// An option's text as its card shows it: trimmed, "Commentaire disponible" lines and a final
// "LIRE" removed.
std::string clean_option_text(std::string_view text);
// The module name of a selector entry "{name} ({count} questions)"; the whole text otherwise.
std::string module_name_from_selector(std::string_view text);
// "A", "B", ... for positions 0, 1, ...; "AA" follows "Z".
std::string option_letter(std::size_t position);
// "⏱️ mm:ss" for whole elapsed seconds.
std::string format_timer(long long elapsed_seconds);
// The verdict line for a quiz percentage.
std::string quiz_verdict(double percentage);
// The text of the end-of-quiz box.
std::string end_of_quiz_text(int score, int total, double percentage, double time_spent);
// The box shown when the backend did not get the session, which waits on this computer.
std::string session_waiting_text();

class QuizEngine {
  public:
    struct Hooks {
        std::function<void()> rebuild_stats;      // create_stats_tab of the statistics tab
        std::function<void()> refresh_bookmarks;  // update_bookmarks_list of the review tab
    };

    QuizEngine(QuizView& view, QuizMessages& messages, ProgressStore& store, Clock& clock,
               Scheduler& scheduler, Hooks hooks = {}, std::uint32_t seed = std::random_device{}());
    ~QuizEngine();
    QuizEngine(const QuizEngine&) = delete;
    QuizEngine& operator=(const QuizEngine&) = delete;

    // The bank is loaded by the window after the engine exists; it must outlive the engine.
    void set_bank(const ModuleBank* bank) { bank_ = bank; }
    void seed(std::uint32_t value) { random_.seed(value); }
    // Called after each review the quiz records (the review tab's memory panel follows).
    void on_reviews_recorded(std::function<void()> action) {
        reviews_recorded_ = std::move(action);
    }

    void start_quiz(bool shuffle, bool exam_mode);
    // A quiz of questions from any modules (the review tab's): feedback, explanation, map and
    // joker as in any quiz, and its answers go into the memory, but it is no module's session:
    // its end records none. `heading` says what it is ("Révision : 20 questions dues sur 57").
    struct ReviewQuestion {
        std::string module;
        QuestionRecord question;
    };
    void start_review_quiz(std::string heading, std::vector<ReviewQuestion> questions);
    // The current quiz's bookmarked questions, in position order, as a review quiz in which they
    // stay bookmarked. False, nothing started, when the quiz has none of them.
    bool start_bookmarks_review();
    void validate_answer();
    void next_question();
    void prev_question();
    void jump_to_question(std::size_t index);
    void end_quiz();
    void reset_quiz();
    void toggle_bookmark();
    void use_fiftyfifty();
    // Also what a click on a card calls, with the card's display position.
    void quick_answer(std::size_t position);
    void start_timer();
    void update_timer();

    // Rebuilds cards, clears the selection, has the view draw, then starts the timer.
    // Nothing when there is no quiz.
    void display_question();

    bool has_quiz() const { return !current_questions_.empty(); }
    const QuestionRecord* displayed_question() const;
    int answered_count() const;

    // What the view shows, decided here.
    std::string progress_text() const;  // "Question {current}/{total}"
    double progress_fraction() const;   // current / total
    std::string score_text() const;     // "Score: {score}/{answered}"
    // Once the quiz has ended it is only looked back at: nothing validates or ends it again.
    bool validate_enabled() const { return has_quiz() && !ended() && !validated_in_display_; }
    bool next_enabled() const {
        return has_quiz() &&
               (ended() ? current_index_ + 1 < current_questions_.size() : validated_in_display_);
    }
    bool prev_enabled() const { return has_quiz() && current_index_ > 0; }
    ButtonLook bookmark_look() const;
    ButtonLook fiftyfifty_look() const;
    std::string minimap_cell_color(std::size_t index) const;
    bool is_bookmarked(std::size_t index) const {
        return bookmarked_indices_.count(static_cast<int>(index)) > 0;
    }
    bool timer_pending() const { return timer_handle_.has_value(); }
    // The quiz has ended and its session was recorded (or tried); a start leaves this state.
    bool ended() const { return finished_.has_value(); }
    // The sidebar's current-quiz card: "Aucune session", the quiz under way or its result.
    std::string session_text() const;

    // Quiz state, read by the tabs and the tests; only the operations above change it.
    const std::optional<std::string>& current_module() const { return current_module_; }
    // The heading of a review quiz; none for a module's quiz.
    const std::optional<std::string>& review_heading() const { return review_heading_; }
    const QuestionList& current_questions() const { return current_questions_; }
    std::size_t current_index() const { return current_index_; }
    int score() const { return score_; }
    const std::vector<bool>& answered_questions() const { return answered_questions_; }
    const std::vector<bool>& wrong_answers() const { return wrong_answers_; }
    const std::vector<bool>& fiftyfifty_used() const { return fiftyfifty_used_; }
    const std::vector<MistakeEntry>& mistakes() const { return mistakes_; }
    const std::set<int>& bookmarked_indices() const { return bookmarked_indices_; }
    int selected_answer() const { return selected_answer_; }
    const std::optional<Clock::time_point>& session_start_time() const {
        return session_start_time_;
    }
    // The displayed question's cards, in display order.
    const std::vector<AnswerCard>& cards() const { return cards_; }

  private:
    struct Finished {
        int score;
        int total;
        double percentage;
        double time_spent;
    };

    // Disables every card and describes the result for the option `selected` (-1: none).
    ValidationFeedback feedback_for(const QuestionRecord& question, int selected);
    // The state of a new quiz over current_questions_, then its first question.
    void begin_quiz();
    // The memory's grade of a first validation, kept by the store.
    void record_review(const QuestionRecord& question, bool right);
    void on_timer_tick();
    void cancel_timer();

    QuizView& view_;
    QuizMessages& messages_;
    ProgressStore& store_;
    Clock& clock_;
    Scheduler& scheduler_;
    Hooks hooks_;
    std::function<void()> reviews_recorded_;
    const ModuleBank* bank_ = nullptr;
    std::mt19937 random_;
    std::optional<Scheduler::Handle> timer_handle_;
    bool validated_in_display_ = false;

    std::optional<std::string> current_module_;
    QuestionList current_questions_;
    std::optional<std::string> review_heading_;
    std::vector<std::string> question_modules_;  // a review quiz's, one per question
    bool review_error_shown_ = false;            // once per quiz
    std::size_t current_index_ = 0;
    int score_ = 0;
    std::vector<bool> answered_questions_;
    std::vector<bool> wrong_answers_;
    std::vector<bool> fiftyfifty_used_;
    std::vector<MistakeEntry> mistakes_;
    std::vector<int> first_choices_;  // the option of each first validation, -1 before
    std::optional<Finished> finished_;
    std::set<int> bookmarked_indices_;
    int selected_answer_ = -1;
    std::optional<Clock::time_point> start_time_;
    std::optional<Clock::time_point> session_start_time_;
    std::vector<AnswerCard> cards_;
};

}  // namespace qcm
