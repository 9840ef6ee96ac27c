#include "data/progress_report.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "data/exam_table.h"
#include "data/json_limits.h"
#include "data/json_number.h"
#include "data/question_json.h"
#include "platform/calendar_time.h"

namespace qcm {

namespace {

const Json& field(const Json& object, const char* key) {
    static const Json null_value;
    if (!object.is_object())
        return null_value;
    const auto found = object.find(key);
    return found != object.end() ? *found : null_value;
}

std::string text_of(const Json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

long long count_of(const Json& value) {
    return json_integer(value).value_or(0);
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// At most `limit` bytes, never splitting a UTF-8 sequence.
std::string cut_utf8(std::string text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text + "…";
}

bool digits_at(const std::string& text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

std::string two(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

std::string day_and_time(const std::tm& t) {
    return two(t.tm_mday) + "/" + two(t.tm_mon + 1) + "/" + std::to_string(t.tm_year + 1900) + " " +
           two(t.tm_hour) + ":" + two(t.tm_min);
}

// The mistakes of a session row: a list (local file) or the text of one (backend column).
Json mistakes_of(const Json& session) {
    const Json& stored = field(session, "mistakes");
    if (stored.is_array())
        return stored;
    if (stored.is_string()) {
        Json parsed = parse_json_bounded(stored.get_ref<const std::string&>());
        if (parsed.is_array())
            return parsed;
    }
    return Json::array();
}

std::string clean(const std::function<std::string(std::string_view)>& cleaner,
                  const std::string& text) {
    return cleaner ? cleaner(text) : trimmed(text);
}

struct Picked {
    std::string module;
    RevisionItem item;
};

// The revision item of one stored mistake; nothing when its question cannot be read.
std::optional<Picked> read_mistake(const Json& mistake, const QuestionCleaner& cleaner,
                                   std::string& key) {
    if (!mistake.is_object())
        return std::nullopt;
    QuestionRecord question;
    try {
        question = question_record_from_json(field(mistake, "question"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    Picked picked;
    picked.module = text_of(field(mistake, "module"));
    key = picked.module + '\n' + question.question;
    picked.item.question = clean(cleaner.stem, question.question);
    std::size_t position = 0;
    for (const AnswerEntry& entry : question.answers) {
        if (entry.index < 2)
            continue;
        if (entry.index == question.correct_answer_index) {
            picked.item.correct_letter = report_option_letter(position);
            picked.item.correct_option = clean(cleaner.option, entry.answer);
            break;
        }
        ++position;
    }
    picked.item.explanation = trimmed(question.explanation.value_or(""));
    picked.item.figure = question.figure;
    return picked;
}

}  // namespace

std::string report_option_letter(std::size_t position) {
    std::string letters;
    std::size_t n = position + 1;
    while (n > 0) {
        --n;
        letters.insert(letters.begin(), static_cast<char>('A' + n % 26));
        n /= 26;
    }
    return letters;
}

namespace {

// A stored "2025-03-14T16:05[:09[.ffffff]][Z|+hh:mm]" as its wall-clock fields and offset.
struct StoredTime {
    std::tm wall{};
    bool offset = false;
    int offset_minutes = 0;
};

std::optional<StoredTime> parse_stored_time(const std::string& stored) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const bool dated = digits_at(stored, 0, 4, year) && stored.size() > 4 && stored[4] == '-' &&
                       digits_at(stored, 5, 2, month) && stored.size() > 7 && stored[7] == '-' &&
                       digits_at(stored, 8, 2, day) && stored.size() > 10 &&
                       (stored[10] == 'T' || stored[10] == ' ') && digits_at(stored, 11, 2, hour) &&
                       stored.size() > 13 && stored[13] == ':' && digits_at(stored, 14, 2, minute);
    if (!dated || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
        return std::nullopt;
    std::size_t at = 16;
    if (stored.size() > at + 2 && stored[at] == ':' && digits_at(stored, at + 1, 2, second))
        at += 3;
    while (at < stored.size() && (stored[at] == '.' || (stored[at] >= '0' && stored[at] <= '9')))
        ++at;

    StoredTime time;
    time.wall.tm_year = year - 1900;
    time.wall.tm_mon = month - 1;
    time.wall.tm_mday = day;
    time.wall.tm_hour = hour;
    time.wall.tm_min = minute;
    time.wall.tm_sec = second;
    if (at < stored.size() && (stored[at] == 'Z' || stored[at] == 'z')) {
        time.offset = true;
    } else if (at < stored.size() && (stored[at] == '+' || stored[at] == '-')) {
        int oh = 0, om = 0;
        if (digits_at(stored, at + 1, 2, oh)) {
            const std::size_t m = stored.size() > at + 3 && stored[at + 3] == ':' ? at + 4 : at + 3;
            digits_at(stored, m, 2, om);
            time.offset = true;
            time.offset_minutes = (stored[at] == '-' ? -1 : 1) * (oh * 60 + om);
        }
    }
    return time;
}

std::time_t utc_seconds(const StoredTime& time) {
    return platform::utc_moment(time.wall) - static_cast<std::time_t>(time.offset_minutes) * 60;
}

}  // namespace

std::string report_date(const std::string& stored) {
    const std::optional<StoredTime> time = parse_stored_time(stored);
    if (!time)
        return cut_utf8(trimmed(stored), 40);
    // A time with an offset (the backend's) is shown on the local clock, as local dates are.
    if (!time->offset)
        return day_and_time(time->wall);
    const std::optional<std::tm> local = platform::local_time(utc_seconds(*time));
    return day_and_time(local ? *local : time->wall);
}

std::optional<std::time_t> stored_time_seconds(const std::string& stored) {
    const std::optional<StoredTime> time = parse_stored_time(stored);
    if (!time)
        return std::nullopt;
    if (time->offset)
        return utc_seconds(*time);
    std::tm wall = time->wall;
    wall.tm_isdst = -1;
    const std::time_t local = std::mktime(&wall);
    if (local == static_cast<std::time_t>(-1))
        return std::nullopt;
    return local;
}

std::string report_now_text(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const std::tm local = platform::local_time(seconds).value_or(std::tm{});
    return two(local.tm_mday) + "/" + two(local.tm_mon + 1) + "/" +
           std::to_string(local.tm_year + 1900) + " à " + two(local.tm_hour) + ":" +
           two(local.tm_min);
}

ProgressReport build_progress_report(const ProgressRecord& record, SessionOrder order,
                                     const ReportOptions& options) {
    ProgressReport report;
    report.title = "📊 Rapport de progression";
    report.subtitle = "QCM ORVEL Pro - Formation Télépilote de Drone";
    report.date_text = "Édité le " + report_now_text(options.now);
    if (options.email && !trimmed(*options.email).empty())
        report.email = trimmed(*options.email);

    report.summary = summarize_progress(record, order);
    const ProgressSummary& summary = report.summary;
    report.figures = {{"📝 Questions", std::to_string(summary.total_questions)},
                      {"✅ Correctes", std::to_string(summary.total_correct)},
                      {"📈 Taux", summary.rate_text},
                      {"🎯 Sessions", std::to_string(summary.session_count)}};

    report.exam_attempt_count = options.exam_attempts.size();
    for (auto it = options.exam_attempts.rbegin();
         it != options.exam_attempts.rend() && report.exam_attempts.size() < report_exam_count;
         ++it) {
        report.exam_attempts.push_back({report_date(it->started_at), exam_name(it->exam),
                                        exam_score_text(it->score, it->total),
                                        exam_verdict_text(it->passed),
                                        exam_time_text(it->duration_seconds)});
    }

    const Json& sessions = field(record, "sessions");
    if (!sessions.is_array())
        return report;
    report.session_count = sessions.size();

    // Newest first, whatever order the store keeps.
    std::vector<const Json*> newest_first;
    newest_first.reserve(sessions.size());
    for (const Json& session : sessions) newest_first.push_back(&session);
    if (order == SessionOrder::oldest_first)
        std::reverse(newest_first.begin(), newest_first.end());

    std::set<std::string> seen;
    std::map<std::string, std::vector<RevisionItem>> groups;
    for (const Json* session_ptr : newest_first) {
        const Json& session = *session_ptr;
        if (!session.is_object())
            continue;
        std::string date_stored = text_of(field(session, "date"));
        if (date_stored.empty())
            date_stored = text_of(field(session, "created_at"));
        const std::string date = report_date(date_stored);
        if (report.recent_sessions.size() < report_session_count) {
            ReportSession row;
            row.date = date;
            row.module = text_of(field(session, "module"));
            row.score = std::to_string(count_of(field(session, "score"))) + "/" +
                        std::to_string(count_of(field(session, "total")));
            row.percentage = percent_text(json_real(field(session, "percentage")).value_or(0.0));
            row.time = minutes_seconds(json_real(field(session, "time_spent")).value_or(0.0));
            report.recent_sessions.push_back(std::move(row));
        }
        if (report.revision_capped)
            continue;
        const Json mistakes = mistakes_of(session);
        // The last mistake of a session is its most recent one.
        for (auto it = mistakes.rbegin(); it != mistakes.rend(); ++it) {
            std::string key;
            std::optional<Picked> picked = read_mistake(*it, options.cleaner, key);
            if (!picked || !seen.insert(key).second)
                continue;
            if (report.revision_count == revision_question_cap) {
                report.revision_capped = true;
                break;
            }
            picked->item.date = date;
            groups[picked->module].push_back(std::move(picked->item));
            ++report.revision_count;
        }
    }
    for (auto& [module, items] : groups) report.revision.push_back({module, std::move(items)});
    return report;
}

}  // namespace qcm
