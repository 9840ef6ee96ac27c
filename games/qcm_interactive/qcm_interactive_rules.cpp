#include "games/qcm_interactive/qcm_interactive_rules.h"

#include <algorithm>
#include <numeric>

namespace qcm::games {

namespace {

// The game's panel has no room for a figure: a question that needs one is left out.
bool playable(const QuestionRecord& record) {
    return !record.figure;
}

}  // namespace

std::string question_stem(const std::string& composed) {
    std::string stem = composed.substr(0, composed.find("\nA\n"));
    const char* blanks = " \t\r\n";
    const std::size_t first = stem.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return stem.substr(first, stem.find_last_not_of(blanks) - first + 1);
}

GameQuestion from_record(const QuestionRecord& record) {
    GameQuestion question;
    std::string stem = question_stem(record.question);
    if (!stem.empty()) {
        question.question = std::move(stem);  // none: "Question non disponible"
    }
    for (const AnswerEntry& entry : record.answers) {
        if (entry.index >= 2) {
            question.options.push_back({entry.index, entry.answer});
        }
    }
    question.correct_answer_index = record.correct_answer_index;
    return question;
}

std::vector<GameQuestion> get_default_questions() {
    const auto make = [](const char* text, std::vector<const char*> answers, int right) {
        GameQuestion question;
        question.question = text;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            question.options.push_back({static_cast<int>(i) + 1, answers[i]});
        }
        question.correct_answer_index = right;
        return question;
    };
    return {
        // A C1 drone (under 900 g) flies in A1 too, not only the under-250 g ones
        // (UAS.OPEN.020(5)).
        make("Quelle masse maximale un drone peut-il avoir en sous-catégorie A1\u00a0?",
             {"Moins de 900\u00a0g (classe C1)", "Moins de 4\u00a0kg", "Moins de 25\u00a0kg",
              "Aucune limite"},
             1),
        // UAS.OPEN.030(1): 5 m only with the C2's low-speed mode.
        make("Quelle distance minimale des personnes non impliquées en A2, hors mode basse "
             "vitesse\u00a0?",
             {"10\u00a0m", "30\u00a0m", "50\u00a0m", "150\u00a0m"}, 2),
        // The DGAC's online training and test are free.
        make("La formation A1/A3 est-elle payante\u00a0?",
             {"Oui", "Non", "Parfois", "Selon le drone"}, 2),
    };
}

std::string option_letter(std::size_t position) {
    if (position < 26) {
        return std::string(1, static_cast<char>('A' + position));
    }
    return std::to_string(position + 1);
}

std::string option_text(std::size_t position, const GameOption& option) {
    return option_letter(position) + ") " + option.text;
}

std::string clock_text(int seconds) {
    seconds = std::max(0, seconds);
    const int rest = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

std::vector<std::string> InteractiveQuiz::module_choices(const ModuleBank* bank) {
    std::vector<std::string> choices{all_modules_choice};
    if (bank != nullptr) {
        for (const auto& [name, questions] : bank->modules()) {
            if (std::any_of(questions->begin(), questions->end(), playable))
                choices.push_back(name);
        }
    }
    return choices;
}

std::vector<GameQuestion> InteractiveQuiz::candidates(const ModuleBank* bank,
                                                      const std::string& choice) {
    std::vector<GameQuestion> found;
    if (bank != nullptr) {
        for (const auto& [name, questions] : bank->modules()) {
            if (choice != all_modules_choice && choice != name) {
                continue;
            }
            for (const QuestionRecord& record : *questions) {
                if (playable(record))
                    found.push_back(from_record(record));
            }
        }
    }
    if (found.empty()) {
        found = get_default_questions();
    }
    return found;
}

void InteractiveQuiz::start(const ModuleBank* bank, const std::string& choice, int n,
                            RandomSource& random, time_point now) {
    std::vector<GameQuestion> pool = candidates(bank, choice);
    const std::size_t wanted = std::min(static_cast<std::size_t>(std::max(n, 0)), pool.size());
    // A partial Fisher-Yates: the first `wanted` places are a uniform draw without
    // replacement, in drawing order.
    for (std::size_t i = 0; i < wanted; ++i) {
        std::swap(pool[i], pool[i + random.below(pool.size() - i)]);
    }
    pool.resize(wanted);
    questions = std::move(pool);
    total_questions = n;
    current_question_index = 0;
    score = 0;
    time_left = n * seconds_per_question;
    answered_correctly.assign(questions.size(), std::nullopt);
    start_time = now;
    timer_running = true;
    pausing_ = false;
}

bool InteractiveQuiz::check_answer(int selected_id) {
    if (!timer_running || pausing_ || finished()) {
        return false;
    }
    const GameQuestion& question = questions[current_question_index];
    int right = 0;
    if (question.correct_answer_index) {
        right = *question.correct_answer_index;
    } else if (!question.options.empty()) {
        right = question.options.front().id;
    }
    const bool correct = selected_id == right;
    if (correct) {
        score += points_per_answer;
    }
    answered_correctly[current_question_index] = correct;
    ++current_question_index;
    pausing_ = true;
    return true;
}

bool InteractiveQuiz::update_timer(time_point now) {
    if (!timer_running) {
        return false;
    }
    time_left = std::max(0, total_questions * seconds_per_question - elapsed_seconds(now));
    return time_left == 0;
}

void InteractiveQuiz::restart_game() {
    timer_running = false;
    pausing_ = false;
    score = 0;
    time_left = 300;  // the header shows "5:00" again, as before the first game
}

int InteractiveQuiz::correct_count() const {
    return static_cast<int>(std::count(answered_correctly.begin(), answered_correctly.end(),
                                       std::optional<bool>(true)));
}

double InteractiveQuiz::percentage() const {
    if (questions.empty()) {
        return 0.0;
    }
    return (score / points_per_answer) * 100.0 / static_cast<double>(questions.size());
}

int InteractiveQuiz::elapsed_seconds(time_point now) const {
    if (!start_time) {
        return 0;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *start_time);
    return static_cast<int>(std::max<std::chrono::seconds::rep>(0, elapsed.count()));
}

}  // namespace qcm::games
