#include "training/quiz_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

#include "data/progress_summary.h"
#include "data/review_summary.h"
#include "ui/palette.h"

namespace qcm {

namespace {

constexpr int kTimerPeriodMs = 1000;

const QuizColor kWarningColor{palette::warning_text};
const QuizColor kCorrectColor{palette::success_text};
const QuizColor kWrongColor{palette::danger_text};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Consumes one or more digits at `pos`; false when there is none.
bool eat_digits(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    return pos > start;
}

bool eat_literal(std::string_view text, std::size_t& pos, std::string_view literal) {
    if (text.substr(pos, literal.size()) != literal)
        return false;
    pos += literal.size();
    return true;
}

// Length of the header "N/M (P%)\nK questions restantes\n50:50\n" at the start, or 0.
std::size_t header_length(std::string_view text) {
    std::size_t pos = 0;
    const bool ok = eat_digits(text, pos) && eat_literal(text, pos, "/") && eat_digits(text, pos) &&
                    eat_literal(text, pos, " (") && eat_digits(text, pos) &&
                    eat_literal(text, pos, "%)\n") && eat_digits(text, pos) &&
                    eat_literal(text, pos, " questions restantes\n") &&
                    eat_literal(text, pos, "50:50\n");
    return ok ? pos : 0;
}

// Removes each "Commentaire disponible" with the white space before it and the rest of its
// line, keeping the line break that ends the line.
std::string remove_comment_marks(std::string_view text) {
    static constexpr std::string_view kMark = "Commentaire disponible";
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t found = text.find(kMark, pos);
        if (found == std::string_view::npos)
            break;
        std::size_t cut = found;
        while (cut > pos && is_space(text[cut - 1])) --cut;
        out.append(text.substr(pos, cut - pos));
        const std::size_t line_end = text.find('\n', found + kMark.size());
        pos = line_end == std::string_view::npos ? text.size() : line_end;
    }
    out.append(text.substr(pos));
    return out;
}

// Removes a final "LIRE" and the white space around it.
void remove_final_lire(std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && is_space(text[end - 1])) --end;
    if (end < 4 || text.compare(end - 4, 4, "LIRE") != 0)
        return;
    std::size_t start = end - 4;
    while (start > 0 && is_space(text[start - 1])) --start;
    text.erase(start);
}

std::string clean_body(std::string_view text) {
    std::string out = remove_comment_marks(trim(text));
    remove_final_lire(out);
    return out;
}

// "\s*\(\d+\s+questions\)" over the whole of `rest`.
bool is_count_suffix(std::string_view rest) {
    std::size_t pos = 0;
    while (pos < rest.size() && is_space(rest[pos])) ++pos;
    if (!eat_literal(rest, pos, "(") || !eat_digits(rest, pos))
        return false;
    const std::size_t spaces = pos;
    while (pos < rest.size() && is_space(rest[pos])) ++pos;
    return pos > spaces && rest.substr(pos) == "questions)";
}

std::string two_digits(long long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld", value);
    return buffer;
}

// "3/10 (30.0%)"
std::string result_text(int score, int total, double percentage) {
    char percent[64];
    std::snprintf(percent, sizeof percent, "%.1f", percentage);
    return std::to_string(score) + "/" + std::to_string(total) + " (" + percent + "%)";
}

// Whole minutes unpadded, seconds on two digits: "2:05".
std::string minutes_seconds_text(double seconds) {
    const auto minutes = static_cast<long long>(std::floor(seconds / 60));
    return std::to_string(minutes) + ":" +
           two_digits(static_cast<long long>(std::fmod(seconds, 60)));
}

}  // namespace

std::string clean_question_text(std::string_view text) {
    text.remove_prefix(header_length(text));
    const std::size_t first_option = text.find("\nA\n");
    if (first_option != std::string_view::npos)
        text = text.substr(0, first_option);
    return clean_body(text);
}

std::string clean_option_text(std::string_view text) {
    return clean_body(text);
}

std::string module_name_from_selector(std::string_view text) {
    for (std::size_t length = 1; length < text.size(); ++length) {
        if (is_count_suffix(text.substr(length)))
            return std::string(text.substr(0, length));
    }
    return std::string(text);
}

std::string option_letter(std::size_t position) {
    std::string letters;
    std::size_t n = position + 1;
    while (n > 0) {
        --n;
        letters.insert(letters.begin(), static_cast<char>('A' + n % 26));
        n /= 26;
    }
    return letters;
}

std::string format_timer(long long elapsed_seconds) {
    return "⏱️ " + two_digits(elapsed_seconds / 60) + ":" + two_digits(elapsed_seconds % 60);
}

std::string quiz_verdict(double percentage) {
    if (percentage >= 75)
        return "🏆 Excellent ! Vous êtes prêt!";
    if (percentage >= 50)
        return "👍 Bien ! Continuez l'entraînement.";
    return "📚 Continuez à réviser!";
}

std::string end_of_quiz_text(int score, int total, double percentage, double time_spent) {
    return "🎯 Quiz terminé!\n\nScore: " + result_text(score, total, percentage) +
           "\nTemps: " + minutes_seconds_text(time_spent) + "\n\n" + quiz_verdict(percentage);
}

std::string session_waiting_text() {
    return "La session n'a pas pu être envoyée au serveur.\n"
           "Elle est gardée sur cet ordinateur et sera envoyée automatiquement à la prochaine "
           "connexion ou à la prochaine session.";
}

QuizEngine::QuizEngine(QuizView& view, QuizMessages& messages, ProgressStore& store, Clock& clock,
                       Scheduler& scheduler, Hooks hooks, std::uint32_t seed)
    : view_(view),
      messages_(messages),
      store_(store),
      clock_(clock),
      scheduler_(scheduler),
      hooks_(std::move(hooks)),
      random_(seed) {}

QuizEngine::~QuizEngine() {
    cancel_timer();
}

const QuestionRecord* QuizEngine::displayed_question() const {
    return current_index_ < current_questions_.size() ? &current_questions_[current_index_]
                                                      : nullptr;
}

int QuizEngine::answered_count() const {
    return static_cast<int>(
        std::count(answered_questions_.begin(), answered_questions_.end(), true));
}

std::string QuizEngine::progress_text() const {
    return "Question " + std::to_string(current_index_ + 1) + "/" +
           std::to_string(current_questions_.size());
}

double QuizEngine::progress_fraction() const {
    if (current_questions_.empty())
        return 0.0;
    return static_cast<double>(current_index_ + 1) / static_cast<double>(current_questions_.size());
}

std::string QuizEngine::score_text() const {
    return "Score: " + std::to_string(score_) + "/" + std::to_string(answered_count());
}

ButtonLook QuizEngine::bookmark_look() const {
    if (is_bookmarked(current_index_))
        return {"🔖 Marqué", QuizColor(palette::bookmarked), true};
    return {"🔖 Marquer", QuizColor(palette::bookmark), true};
}

ButtonLook QuizEngine::fiftyfifty_look() const {
    const bool used = current_index_ < fiftyfifty_used_.size() && fiftyfifty_used_[current_index_];
    if (used)
        return {"✓ Utilisé", QuizColor(palette::muted), false};
    const bool validated =
        current_index_ < answered_questions_.size() && answered_questions_[current_index_];
    if (!validated && has_quiz() && !ended())
        return {"50/50", QuizColor(palette::warning), true};
    return {"50/50", QuizColor(palette::muted), false};
}

std::string QuizEngine::minimap_cell_color(std::size_t index) const {
    if (index < wrong_answers_.size() && wrong_answers_[index])
        return palette::danger;
    if (index < answered_questions_.size() && answered_questions_[index])
        return palette::success;
    if (index == current_index_)
        return palette::map_current;
    return palette::subtle;
}

void QuizEngine::start_quiz(bool shuffle, bool /*exam_mode: same quiz as a shuffled one*/) {
    const std::string selector = view_.module_selector_text();
    if (selector.empty()) {
        messages_.warning("Attention", "Sélectionnez un module");
        return;
    }
    const std::string name = module_name_from_selector(selector);
    const QuestionList* questions = bank_ ? bank_->find(name) : nullptr;
    if (questions == nullptr) {
        messages_.warning("Attention", "Module introuvable: " + name);
        return;
    }

    current_module_ = name;
    current_questions_ = *questions;
    if (shuffle)
        std::shuffle(current_questions_.begin(), current_questions_.end(), random_);
    review_heading_.reset();
    question_modules_.clear();
    begin_quiz();
}

void QuizEngine::start_review_quiz(std::string heading, std::vector<ReviewQuestion> questions) {
    if (questions.empty())
        return;
    current_module_.reset();
    current_questions_.clear();
    question_modules_.clear();
    for (ReviewQuestion& item : questions) {
        question_modules_.push_back(std::move(item.module));
        current_questions_.push_back(std::move(item.question));
    }
    review_heading_ = std::move(heading);
    begin_quiz();
}

bool QuizEngine::start_bookmarks_review() {
    std::vector<ReviewQuestion> marked;
    for (const int position : bookmarked_indices_) {
        const auto index = static_cast<std::size_t>(position);
        if (position < 0 || index >= current_questions_.size())
            continue;
        const std::string& module =
            question_modules_.empty() ? current_module_.value_or("") : question_modules_[index];
        marked.push_back({module, current_questions_[index]});
    }
    if (marked.empty())
        return false;
    bookmarked_indices_.clear();
    for (std::size_t i = 0; i < marked.size(); ++i) bookmarked_indices_.insert(static_cast<int>(i));
    std::string heading = bookmarks_review_heading(marked.size());
    start_review_quiz(std::move(heading), std::move(marked));
    if (hooks_.refresh_bookmarks)
        hooks_.refresh_bookmarks();
    return true;
}

void QuizEngine::begin_quiz() {
    const std::size_t count = current_questions_.size();
    current_index_ = 0;
    score_ = 0;
    answered_questions_.assign(count, false);
    wrong_answers_.assign(count, false);
    fiftyfifty_used_.assign(count, false);
    mistakes_.clear();
    review_error_shown_ = false;
    first_choices_.assign(count, -1);
    finished_.reset();
    session_start_time_ = clock_.steady_now();

    // display_question starts the timer, which covers the start's own timer start.
    display_question();
    view_.update_minimap();
}

void QuizEngine::display_question() {
    const QuestionRecord* question = displayed_question();
    if (question == nullptr)
        return;

    selected_answer_ = -1;
    validated_in_display_ = false;
    cards_.clear();
    for (const AnswerEntry& entry : question->answers) {
        if (entry.index < 2)
            continue;
        AnswerCard card;
        card.index = entry.index;
        card.letter = option_letter(cards_.size());
        card.text = clean_option_text(entry.answer);
        cards_.push_back(std::move(card));
    }
    view_.display_question();
    if (ended()) {
        // Looking back: the first answer given, as it was counted, and the right one.
        validated_in_display_ = true;
        view_.show_validation(feedback_for(*question, first_choices_[current_index_]));
    }
    start_timer();
}

void QuizEngine::validate_answer() {
    const QuestionRecord* question = displayed_question();
    if (question == nullptr || ended())
        return;
    if (selected_answer_ == -1) {
        view_.show_feedback("⚠️ Sélectionnez une réponse", kWarningColor);
        return;
    }

    if (!answered_questions_[current_index_]) {
        answered_questions_[current_index_] = true;
        first_choices_[current_index_] = selected_answer_;
        const bool right = selected_answer_ == question->correct_answer_index;
        if (right) {
            ++score_;
        } else {
            wrong_answers_[current_index_] = true;
            const std::string& module =
                question_modules_.empty() ? *current_module_ : question_modules_[current_index_];
            mistakes_.push_back({module, static_cast<int>(current_index_), *question});
        }
        record_review(*question, right);
    }

    const ValidationFeedback feedback = feedback_for(*question, selected_answer_);
    validated_in_display_ = true;
    view_.show_validation(feedback);
    view_.update_minimap();
}

ValidationFeedback QuizEngine::feedback_for(const QuestionRecord& question, int selected) {
    const int correct = question.correct_answer_index;
    ValidationFeedback feedback;
    feedback.correct = selected == correct;
    std::string correct_letter = "?";
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        AnswerCard& card = cards_[i];
        card.disabled = true;
        if (card.index == correct) {
            if (!feedback.correct_card) {
                feedback.correct_card = i;
                correct_letter = card.letter;
            }
        } else if (card.index == selected && !feedback.wrong_card) {
            feedback.wrong_card = i;
        }
    }
    if (feedback.correct) {
        feedback.text = "✅ Correct ! Bonne réponse !";
        feedback.color = kCorrectColor;
    } else if (selected == -1) {
        feedback.text = "Question non répondue. Bonne réponse: " + correct_letter;
        feedback.color = kWarningColor;
    } else {
        feedback.text = "❌ Incorrect. Bonne réponse: " + correct_letter;
        feedback.color = kWrongColor;
    }
    if (question.explanation && !question.explanation->empty()) {
        feedback.explanation = *question.explanation;
    }
    feedback.score_text = score_text();
    return feedback;
}

// A question without a stable id cannot be reviewed (the window says so when the bank loads).
void QuizEngine::record_review(const QuestionRecord& question, bool right) {
    if (!question.id)
        return;
    try {
        store_.record_reviews(
            {{*question.id, answer_grade(right, fiftyfifty_used_[current_index_])}});
        if (reviews_recorded_)
            reviews_recorded_();
    } catch (const ProgressSaveError& error) {
        if (!std::exchange(review_error_shown_, true)) {
            messages_.error("Erreur", std::string("Impossible de retenir la réponse pour la "
                                                  "révision:\n") +
                                          error.what());
        }
    }
}

void QuizEngine::next_question() {
    if (!has_quiz())
        return;
    if (current_index_ + 1 < current_questions_.size()) {
        ++current_index_;
        display_question();
        view_.update_minimap();
    } else if (!ended()) {
        end_quiz();
    }
}

void QuizEngine::prev_question() {
    if (!has_quiz() || current_index_ == 0)
        return;
    --current_index_;
    display_question();
    view_.update_minimap();
}

void QuizEngine::jump_to_question(std::size_t index) {
    if (index >= current_questions_.size())
        return;
    current_index_ = index;
    display_question();
    view_.update_minimap();
}

void QuizEngine::end_quiz() {
    if (!has_quiz() || ended())
        return;
    const int total = static_cast<int>(current_questions_.size());
    const double percentage = total > 0 ? static_cast<double>(score_) / total * 100.0 : 0.0;
    double time_spent = 0.0;
    if (session_start_time_) {
        time_spent =
            std::chrono::duration<double>(clock_.steady_now() - *session_start_time_).count();
    }
    // Ended before anything is recorded: no key, button or box loop can record it twice.
    finished_ = Finished{score_, total, percentage, time_spent};

    if (review_heading_) {
        store_.send_reviews();  // no session takes them
    } else {
        try {
            store_.add_session(current_module_.value_or(""), score_, total, time_spent, mistakes_);
        } catch (const SessionWaitingError&) {
            // The backend's own words are in the log; the candidate learns what becomes of it.
            messages_.warning("Session en attente d'envoi", session_waiting_text());
        } catch (const ProgressSaveError& error) {
            messages_.error(
                "Erreur", std::string("Impossible d'enregistrer la progression:\n") + error.what());
        }
    }

    messages_.information("Quiz terminé", end_of_quiz_text(score_, total, percentage, time_spent));
    // The last question stays, now as a look back at the answer.
    display_question();
    view_.update_minimap();
    if (hooks_.rebuild_stats)
        hooks_.rebuild_stats();
}

void QuizEngine::reset_quiz() {
    if (!messages_.question("Recommencer", "Recommencer ce quiz?"))
        return;
    if (review_heading_)
        begin_quiz();  // the same review, its questions in the same order
    else
        start_quiz(false, false);
}

void QuizEngine::toggle_bookmark() {
    const int position = static_cast<int>(current_index_);
    if (bookmarked_indices_.erase(position) == 0)
        bookmarked_indices_.insert(position);
    view_.show_bookmark_button(bookmark_look());
    if (hooks_.refresh_bookmarks)
        hooks_.refresh_bookmarks();
}

void QuizEngine::use_fiftyfifty() {
    const QuestionRecord* question = displayed_question();
    if (question == nullptr || ended() || fiftyfifty_used_[current_index_] ||
        answered_questions_[current_index_]) {
        return;
    }
    fiftyfifty_used_[current_index_] = true;

    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        if (cards_[i].index != question->correct_answer_index)
            candidates.push_back(i);
    }
    if (candidates.size() < 2)
        return;

    std::vector<std::size_t> eliminated;
    std::sample(candidates.begin(), candidates.end(), std::back_inserter(eliminated), 2, random_);
    for (std::size_t position : eliminated) {
        cards_[position].disabled = true;
        cards_[position].eliminated = true;
    }
    view_.show_fiftyfifty(eliminated, fiftyfifty_look());
}

std::string QuizEngine::session_text() const {
    if (!has_quiz())
        return "Aucune session";
    // The short name: the card is narrower than the longest module names.
    const std::string module =
        review_heading_ ? "Révision" : module_short_name(current_module_.value_or(""));
    if (finished_) {
        return module + " — terminé en " + minutes_seconds_text(finished_->time_spent) +
               "\nScore: " + result_text(finished_->score, finished_->total, finished_->percentage);
    }
    return module + " — en cours\n" + progress_text() + " · " + score_text();
}

void QuizEngine::quick_answer(std::size_t position) {
    if (position >= cards_.size() || cards_[position].disabled)
        return;
    selected_answer_ = cards_[position].index;
    view_.update_answer_selection();
}

void QuizEngine::start_timer() {
    start_time_ = clock_.steady_now();
    update_timer();
}

void QuizEngine::update_timer() {
    if (!start_time_)
        return;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(clock_.steady_now() - *start_time_);
    view_.show_timer(format_timer(elapsed.count()));
    // At most one periodic update: a re-started timer replaces the pending one.
    cancel_timer();
    timer_handle_ = scheduler_.schedule_after(kTimerPeriodMs, [this] { on_timer_tick(); });
}

void QuizEngine::on_timer_tick() {
    timer_handle_.reset();
    update_timer();
}

void QuizEngine::cancel_timer() {
    if (timer_handle_)
        scheduler_.cancel(*timer_handle_);
    timer_handle_.reset();
}

}  // namespace qcm
