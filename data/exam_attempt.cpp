#include "data/exam_attempt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <stdexcept>
#include <utility>

#include "data/json.h"
#include "data/json_number.h"
#include "data/question_json.h"
#include "platform/calendar_time.h"

namespace qcm {

namespace {

[[noreturn]] void refuse(const std::string& what) {
    throw std::runtime_error("examen illisible : " + what);
}

const Json& member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end())
        refuse(std::string("« ") + key + " » manque");
    return *found;
}

std::string text_member(const Json& object, const char* key) {
    const Json& value = member(object, key);
    if (!value.is_string())
        refuse(std::string("« ") + key + " » n'est pas un texte");
    return value.get<std::string>();
}

long long integer_member(const Json& object, const char* key, long long low, long long high) {
    const Json& value = member(object, key);
    const std::optional<long long> number = value.is_number() ? json_integer(value) : std::nullopt;
    if (!number || *number < low || *number > high)
        refuse(std::string("« ") + key + " » n'est pas un nombre valable");
    return *number;
}

double seconds_member(const Json& object, const char* key) {
    const Json& value = member(object, key);
    const std::optional<double> number = value.is_number() ? json_real(value) : std::nullopt;
    // A week: no attempt lasts longer, and a larger figure can only come from a damaged file.
    if (!number || !std::isfinite(*number) || *number < 0 || *number > 7 * 24 * 3600.0)
        refuse(std::string("« ") + key + " » n'est pas une durée valable");
    return *number;
}

// -1 for null (unanswered).
int chosen_member(const Json& object) {
    const Json& value = member(object, "chosen");
    if (value.is_null())
        return -1;
    return static_cast<int>(integer_member(object, "chosen", 2, 1000));
}

const Json& list_member(const Json& object, const char* key) {
    const Json& value = member(object, key);
    if (!value.is_array())
        refuse(std::string("« ") + key + " » n'est pas une liste");
    if (value.size() > kMaxAttemptQuestions)
        refuse(std::string("« ") + key + " » est trop longue");
    return value;
}

void require_object(const Json& json) {
    if (!json.is_object())
        refuse("ce n'est pas un objet");
}

std::string two_digits(long long value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02lld", value);
    return buffer;
}

}  // namespace

std::size_t ExamAttempt::answered_count() const {
    return static_cast<std::size_t>(
        std::count_if(items.begin(), items.end(), [](const ExamItem& i) { return i.chosen >= 0; }));
}

std::size_t ExamAttempt::flagged_count() const {
    return static_cast<std::size_t>(
        std::count_if(items.begin(), items.end(), [](const ExamItem& i) { return i.flagged; }));
}

std::optional<double> ExamAttempt::seconds_left(double used) const {
    if (!limit_seconds)
        return std::nullopt;
    return std::max(0.0, *limit_seconds - used);
}

std::vector<int> option_indices(const QuestionRecord& question) {
    std::vector<int> indices;
    for (const AnswerEntry& entry : question.answers) {
        if (entry.index >= 2)
            indices.push_back(entry.index);
    }
    return indices;
}

bool choose_option(ExamItem& item, std::size_t position) {
    const std::vector<int> options = option_indices(item.question);
    if (position >= options.size())
        return false;
    item.chosen = options[position];
    return true;
}

namespace {
std::optional<std::size_t> position_of(const QuestionRecord& question, int index) {
    const std::vector<int> options = option_indices(question);
    const auto found = std::find(options.begin(), options.end(), index);
    if (found == options.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - options.begin());
}
}  // namespace

std::optional<std::size_t> chosen_position(const ExamItem& item) {
    return item.chosen < 0 ? std::nullopt : position_of(item.question, item.chosen);
}

std::optional<std::size_t> correct_position(const ExamItem& item) {
    return position_of(item.question, item.question.correct_answer_index);
}

FinishedAttempt mark_attempt(const ExamAttempt& attempt, double used_seconds) {
    FinishedAttempt done;
    done.client_id = attempt.client_id;
    done.exam = attempt.exam;
    done.started_at = attempt.started_at;
    double used = std::isfinite(used_seconds) ? std::max(0.0, used_seconds) : 0.0;
    if (attempt.limit_seconds)
        used = std::min(used, static_cast<double>(*attempt.limit_seconds));
    done.duration_seconds = used;
    done.total = static_cast<int>(attempt.items.size());
    done.pass_mark = attempt.pass_mark;

    std::map<std::string, AttemptModule> modules;  // display names sort in module order
    for (const ExamItem& item : attempt.items) {
        const bool right = item.chosen >= 0 && item.chosen == item.question.correct_answer_index;
        done.score += right ? 1 : 0;
        AttemptModule& share = modules[item.module];
        share.module = item.module;
        share.asked += 1;
        share.right += right ? 1 : 0;
        done.questions.push_back(
            {item.id, item.module, item.chosen, item.question.correct_answer_index});
    }
    for (auto& entry : modules) done.modules.push_back(std::move(entry.second));
    done.passed = done.total > 0 && done.score >= done.pass_mark;
    return done;
}

Json to_json(const FinishedAttempt& attempt) {
    Json modules = Json::array();
    for (const AttemptModule& m : attempt.modules) {
        Json row = Json::object();
        row["module"] = m.module;
        row["right"] = m.right;
        row["asked"] = m.asked;
        modules.push_back(std::move(row));
    }
    Json questions = Json::array();
    for (const AttemptAnswer& q : attempt.questions) {
        Json row = Json::object();
        row["id"] = q.id;
        row["module"] = q.module;
        row["chosen"] = q.chosen < 0 ? Json(nullptr) : Json(q.chosen);
        row["correct"] = q.correct;
        questions.push_back(std::move(row));
    }
    Json j = Json::object();
    j["client_id"] = attempt.client_id;
    j["exam"] = attempt.exam;
    j["started_at"] = attempt.started_at;
    j["duration_s"] = attempt.duration_seconds;
    j["score"] = attempt.score;
    j["total"] = attempt.total;
    j["pass_mark"] = attempt.pass_mark;
    j["passed"] = attempt.passed;
    j["modules"] = std::move(modules);
    j["questions"] = std::move(questions);
    return j;
}

FinishedAttempt finished_attempt_from_json(const Json& json) {
    require_object(json);
    FinishedAttempt attempt;
    attempt.client_id = text_member(json, "client_id");
    attempt.exam = text_member(json, "exam");
    attempt.started_at = text_member(json, "started_at");
    attempt.duration_seconds = seconds_member(json, "duration_s");
    const auto max = static_cast<long long>(kMaxAttemptQuestions);
    attempt.total = static_cast<int>(integer_member(json, "total", 0, max));
    attempt.score = static_cast<int>(integer_member(json, "score", 0, attempt.total));
    attempt.pass_mark = static_cast<int>(integer_member(json, "pass_mark", 0, max));
    const Json& passed = member(json, "passed");
    if (!passed.is_boolean())
        refuse("« passed » n'est pas un booléen");
    attempt.passed = passed.get<bool>();
    for (const Json& row : list_member(json, "modules")) {
        require_object(row);
        AttemptModule m;
        m.module = text_member(row, "module");
        m.asked = static_cast<int>(integer_member(row, "asked", 0, max));
        m.right = static_cast<int>(integer_member(row, "right", 0, m.asked));
        attempt.modules.push_back(std::move(m));
    }
    for (const Json& row : list_member(json, "questions")) {
        require_object(row);
        AttemptAnswer q;
        q.id = text_member(row, "id");
        q.module = text_member(row, "module");
        q.chosen = chosen_member(row);
        q.correct = static_cast<int>(integer_member(row, "correct", 2, 1000));
        attempt.questions.push_back(std::move(q));
    }
    return attempt;
}

Json to_json(const ExamAttempt& attempt) {
    Json items = Json::array();
    for (const ExamItem& item : attempt.items) {
        Json row = Json::object();
        row["id"] = item.id;
        row["module"] = item.module;
        row["chosen"] = item.chosen < 0 ? Json(nullptr) : Json(item.chosen);
        row["flagged"] = item.flagged;
        row["question"] = to_json(item.question);
        row["source"] = item.question.source ? Json(*item.question.source) : Json(nullptr);
        items.push_back(std::move(row));
    }
    Json j = Json::object();
    j["client_id"] = attempt.client_id;
    j["exam"] = attempt.exam;
    j["started_at"] = attempt.started_at;
    j["limit_s"] = attempt.limit_seconds ? Json(*attempt.limit_seconds) : Json(nullptr);
    j["pass_mark"] = attempt.pass_mark;
    j["current"] = attempt.current;
    j["used_s"] = attempt.used_seconds;
    j["handed_in"] = attempt.handed_in;
    j["items"] = std::move(items);
    return j;
}

ExamAttempt exam_attempt_from_json(const Json& json) {
    require_object(json);
    ExamAttempt attempt;
    attempt.client_id = text_member(json, "client_id");
    attempt.exam = text_member(json, "exam");
    attempt.started_at = text_member(json, "started_at");
    if (!member(json, "limit_s").is_null())
        attempt.limit_seconds = static_cast<int>(integer_member(json, "limit_s", 1, 24 * 3600));
    const auto max = static_cast<long long>(kMaxAttemptQuestions);
    attempt.pass_mark = static_cast<int>(integer_member(json, "pass_mark", 0, max));
    attempt.used_seconds = seconds_member(json, "used_s");
    const Json& handed_in = member(json, "handed_in");
    if (!handed_in.is_boolean())
        refuse("« handed_in » n'est pas un booléen");
    attempt.handed_in = handed_in.get<bool>();
    for (const Json& row : list_member(json, "items")) {
        require_object(row);
        ExamItem item;
        item.id = text_member(row, "id");
        item.module = text_member(row, "module");
        const Json& flagged = member(row, "flagged");
        if (!flagged.is_boolean())
            refuse("« flagged » n'est pas un booléen");
        item.flagged = flagged.get<bool>();
        try {
            item.question = question_record_from_json(member(row, "question"));
        } catch (const std::exception&) {
            refuse("une question est incomplète");
        }
        if (const auto source = row.find("source"); source != row.end() && source->is_string())
            item.question.source = source->get<std::string>();
        item.chosen = chosen_member(row);
        if (item.chosen >= 0 && !chosen_position(item))
            refuse("une réponse choisie n'est pas une option de sa question");
        attempt.items.push_back(std::move(item));
    }
    if (attempt.items.empty())
        refuse("aucune question");
    attempt.current = static_cast<std::size_t>(
        integer_member(json, "current", 0, static_cast<long long>(attempt.items.size()) - 1));
    return attempt;
}

std::string exam_start_time(std::chrono::system_clock::time_point time) {
    const std::tm local =
        platform::local_time(std::chrono::system_clock::to_time_t(time)).value_or(std::tm{});
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string text = buffer;  // the offset as +hhmm
    if (text.size() >= 5)
        text.insert(text.size() - 2, ":");
    return text;
}

std::string exam_score_text(int score, int total) {
    const double percent = total > 0 ? 100.0 * score / total : 0.0;
    const long tenths = std::lround(percent * 10);
    std::string number = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        number += "," + std::to_string(tenths % 10);
    return std::to_string(score) + "/" + std::to_string(total) + " — " + number + " %";
}

std::string exam_verdict_text(bool passed) {
    return passed ? "✅ Réussi" : "❌ Non réussi";
}

std::string exam_time_text(double seconds) {
    const long long whole = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds) : 0;
    const long long hours = whole / 3600;
    const long long minutes = whole % 3600 / 60;
    const long long rest = whole % 60;
    if (hours > 0)
        return std::to_string(hours) + " h " + two_digits(minutes) + " min";
    if (minutes > 0)
        return std::to_string(minutes) + " min " + two_digits(rest) + " s";
    return std::to_string(rest) + " s";
}

std::string exam_clock_text(double seconds) {
    const long long whole =
        std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::ceil(seconds)) : 0;
    const long long hours = whole / 3600;
    const long long minutes = whole % 3600 / 60;
    const long long rest = whole % 60;
    if (hours > 0)
        return std::to_string(hours) + ":" + two_digits(minutes) + ":" + two_digits(rest);
    return std::to_string(minutes) + ":" + two_digits(rest);
}

namespace {
// "aucune question", "1 question", "3 questions", followed by the words that agree with it.
std::string counted(std::size_t n, const char* one, const char* many) {
    if (n == 0)
        return std::string("aucune question ") + one;
    return std::to_string(n) + (n == 1 ? " question " : " questions ") + (n == 1 ? one : many);
}
}  // namespace

std::string exam_counts_text(const ExamAttempt& attempt) {
    const std::size_t answered = attempt.answered_count();
    return std::to_string(answered) + (answered > 1 ? " répondues" : " répondue") + " · " +
           std::to_string(attempt.unanswered_count()) + " sans réponse · " +
           std::to_string(attempt.flagged_count()) + " à revoir";
}

std::string finish_question_text(const ExamAttempt& attempt) {
    std::string text = "Remettre l'examen maintenant ?\n";
    std::string unanswered = counted(attempt.unanswered_count(), "sans réponse", "sans réponse");
    unanswered[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(unanswered[0])));
    text += unanswered + ", " +
            counted(attempt.flagged_count(), "marquée à revoir", "marquées à revoir") + ".\n";
    text += "Un examen remis est noté et ne peut plus être modifié.";
    return text;
}

std::string resume_offer_text(const ExamAttempt& attempt, const std::string& exam_name,
                              std::optional<double> left) {
    std::string text = "Un examen blanc n'a pas été terminé : " + exam_name + ", " +
                       std::to_string(attempt.answered_count()) + "/" +
                       std::to_string(attempt.items.size()) + " réponses";
    if (left)
        text += ", " + exam_time_text(*left) + " restantes";
    return text + ".";
}

}  // namespace qcm
