#include "data/review_log.h"

#include <cstdio>

#include "data/json.h"

namespace qcm {

namespace {

constexpr const char* kGradeNames[] = {"again", "hard", "good"};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

struct Civil {
    long long year;
    unsigned month;
    unsigned day;
};

Civil civil_from_days(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<long long>(yoe) + era * 400 + (m <= 2), m, d};
}

bool is_leap(long long y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned days_in_month(long long y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Reads exactly `count` digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, std::size_t count, long long& value) {
    if (pos + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool literal(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

bool is_uuid(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

fsrs::Grade answer_grade(bool right, bool after_fiftyfifty) {
    if (!right)
        return fsrs::Grade::again;
    return after_fiftyfifty ? fsrs::Grade::hard : fsrs::Grade::good;
}

const char* grade_name(fsrs::Grade grade) {
    return kGradeNames[static_cast<int>(grade) - 1];
}

std::optional<fsrs::Grade> grade_from_name(std::string_view name) {
    for (int i = 0; i < 3; ++i) {
        if (name == kGradeNames[i])
            return static_cast<fsrs::Grade>(i + 1);
    }
    return std::nullopt;
}

std::string format_utc_millis(fsrs::UnixMillis time) {
    const long long days = fsrs::utc_days_between(0, time);
    const long long in_day = time - days * fsrs::kMillisPerDay;
    const Civil date = civil_from_days(days);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", date.year,
                  date.month, date.day, in_day / 3'600'000, in_day / 60'000 % 60,
                  in_day / 1000 % 60, in_day % 1000);
    return buffer;
}

std::optional<fsrs::UnixMillis> parse_utc_timestamp(std::string_view text) {
    std::size_t pos = 0;
    long long year, month, day, hour, minute, second;
    if (!digits(text, pos, 4, year) || !literal(text, pos, '-') || !digits(text, pos, 2, month) ||
        !literal(text, pos, '-') || !digits(text, pos, 2, day))
        return std::nullopt;
    if (!literal(text, pos, 'T') && !literal(text, pos, ' '))
        return std::nullopt;
    if (!digits(text, pos, 2, hour) || !literal(text, pos, ':') || !digits(text, pos, 2, minute) ||
        !literal(text, pos, ':') || !digits(text, pos, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, static_cast<unsigned>(month)) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;

    long long millis = 0;
    if (literal(text, pos, '.')) {
        std::size_t count = 0;
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++count) {
            if (count < 3)
                millis = millis * 10 + (text[pos] - '0');
        }
        if (count == 0 || count > 9)
            return std::nullopt;
        for (; count < 3; ++count) millis *= 10;
    }

    long long offset_minutes = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const bool negative = text[pos] == '-';
        ++pos;
        long long offset_hours, offset_rest = 0;
        if (!digits(text, pos, 2, offset_hours))
            return std::nullopt;
        if (pos < text.size()) {
            literal(text, pos, ':');
            if (!digits(text, pos, 2, offset_rest))
                return std::nullopt;
        }
        if (offset_hours > 15 || offset_rest > 59)
            return std::nullopt;
        offset_minutes = (offset_hours * 60 + offset_rest) * (negative ? -1 : 1);
    } else if (!literal(text, pos, 'Z')) {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    const long long days =
        days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const long long seconds = ((days * 24 + hour) * 60 + minute - offset_minutes) * 60 + second;
    return seconds * 1000 + millis;
}

Json to_json(const ReviewEntry& entry) {
    Json json = Json::object();
    json["question_id"] = entry.question_id;
    json["reviewed_at"] = format_utc_millis(entry.reviewed_at);
    json["grade"] = grade_name(entry.grade);
    json["client_id"] = entry.client_id;
    return json;
}

std::optional<ReviewEntry> review_entry_from_fields(std::string_view question_id,
                                                    std::string_view reviewed_at,
                                                    std::string_view grade,
                                                    std::string_view client_id, std::string& why) {
    if (question_id.empty() || question_id.size() > kMaxQuestionIdLength) {
        why = "identifiant de question absent ou invalide";
        return std::nullopt;
    }
    const auto time = parse_utc_timestamp(reviewed_at);
    if (!time) {
        why = "date de révision absente ou invalide";
        return std::nullopt;
    }
    const auto parsed_grade = grade_from_name(grade);
    if (!parsed_grade) {
        why = "note de révision absente ou invalide";
        return std::nullopt;
    }
    if (!is_uuid(client_id)) {
        why = "identifiant de révision absent ou invalide";
        return std::nullopt;
    }
    ReviewEntry entry;
    entry.question_id = std::string(question_id);
    entry.reviewed_at = *time;
    entry.grade = *parsed_grade;
    // PostgreSQL gives a uuid back in lower case: one spelling, so that a union never doubles.
    entry.client_id = lower_ascii(std::string(client_id));
    return entry;
}

std::optional<ReviewEntry> review_entry_from_json(const Json& json, std::string& why) {
    if (!json.is_object()) {
        why = "la révision n'est pas un objet JSON";
        return std::nullopt;
    }
    auto text = [&](const char* key) -> std::string_view {
        const auto found = json.find(key);
        return found != json.end() && found->is_string()
                   ? std::string_view(found->get_ref<const std::string&>())
                   : std::string_view();
    };
    return review_entry_from_fields(text("question_id"), text("reviewed_at"), text("grade"),
                                    text("client_id"), why);
}

}  // namespace qcm
