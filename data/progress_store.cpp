#include "data/progress_store.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "data/pending_sessions.h"
#include "data/question_json.h"
#include "platform/calendar_time.h"

namespace qcm {

namespace {

enum class Kind { array, object, integer, text_or_null };

struct RecordKey {
    const char* key;
    Kind kind;
};

// The record's keys, in record order.
constexpr RecordKey kRecordKeys[] = {
    {"sessions", Kind::array},
    {"bookmarks", Kind::array},
    {"notes", Kind::object},
    {"stats_by_module", Kind::object},
    {"total_questions", Kind::integer},
    {"total_correct", Kind::integer},
    {"badges", Kind::array},
    {"streak_days", Kind::integer},
    {"last_session", Kind::text_or_null},
};

Json default_value(Kind kind) {
    switch (kind) {
        case Kind::array:
            return Json::array();
        case Kind::object:
            return Json::object();
        case Kind::integer:
            return 0;
        case Kind::text_or_null:
            break;
    }
    return nullptr;
}

}  // namespace

Json to_json(const MistakeEntry& mistake) {
    Json j = Json::object();
    j["module"] = mistake.module;
    j["question_index"] = mistake.question_index;
    j["question"] = to_json(mistake.question);
    return j;
}

ProgressRecord default_progress_record() {
    ProgressRecord record = Json::object();
    for (const auto& key_kind : kRecordKeys) record[key_kind.key] = default_value(key_kind.kind);
    return record;
}

ProgressRecord complete_progress_record(ProgressRecord record) {
    if (!record.is_object()) {
        throw std::runtime_error("le contenu n'est pas un objet JSON de progression");
    }
    bool complete = true;
    for (const auto& key_kind : kRecordKeys) complete = complete && record.contains(key_kind.key);
    if (complete)
        return record;

    // Known keys in record order, then the file's other keys in their own order.
    ProgressRecord filled = Json::object();
    for (const auto& key_kind : kRecordKeys) {
        auto found = record.find(key_kind.key);
        filled[key_kind.key] =
            found != record.end() ? std::move(*found) : default_value(key_kind.kind);
    }
    for (auto& [key, value] : record.items()) {
        if (!filled.contains(key))
            filled[key] = std::move(value);
    }
    return filled;
}

ProgressRecord cleared_progress(ProgressRecord record) {
    if (!record.is_object())
        return default_progress_record();
    for (const auto& key_kind : kRecordKeys) {
        const std::string key = key_kind.key;
        if (key != "bookmarks" && key != "notes" && key != "badges")
            record[key] = default_value(key_kind.kind);
    }
    return record;
}

double session_percentage(int score, int total) {
    return total == 0 ? 0.0 : static_cast<double>(score) / total * 100.0;
}

std::string iso_local_time(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<microseconds>(time.time_since_epoch());
    auto secs = duration_cast<seconds>(since_epoch);
    auto micros = since_epoch - secs;
    if (micros.count() < 0) {
        micros += seconds(1);
        secs -= seconds(1);
    }
    const std::time_t t = static_cast<std::time_t>(secs.count());
    const std::tm local = platform::local_time(t).value_or(std::tm{});
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    std::string text = buffer;
    if (micros.count() != 0) {
        std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(micros.count()));
        text += buffer;
    }
    return text;
}

void ProgressStore::record_reviews(const std::vector<GradedAnswer>& answers) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
    std::vector<ReviewEntry> reviews;
    for (const GradedAnswer& answer : answers)
        reviews.push_back({answer.question_id, millis, answer.grade, new_client_id()});
    for (const ReviewEntry& review : reviews) review_memory_.add(review);
    keep_reviews(reviews);
}

void ProgressStore::keep_reviews(const std::vector<ReviewEntry>&) {}

}  // namespace qcm
