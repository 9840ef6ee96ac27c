#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/exam_attempt.h"
#include "data/progress_store.h"
#include "data/progress_summary.h"

namespace qcm {

// What the printed progress report holds, read from a progress record without Qt: the PDF
// writer only lays it out.

struct ReportFigure {
    std::string title;  // "📝 Questions"
    std::string value;  // "120"
};

// One line of the recent sessions table.
struct ReportSession {
    std::string date;        // "14/03/2025 16:05", or the stored text when it is not a date
    std::string module;      // the module display name
    std::string score;       // "7/10"
    std::string percentage;  // "70.0%"
    std::string time;        // "2:05"
};

// One question of the revision sheet.
struct RevisionItem {
    std::string question;               // the stem, cleaned
    std::string correct_letter;         // "B"; empty when the stored question has no such option
    std::string correct_option;         // the option's text, cleaned
    std::string explanation;            // empty when none was stored
    std::string date;                   // of the session of the latest mistake, as in ReportSession
    std::optional<std::string> figure;  // the id of the question's figure, when it has one
};

struct RevisionGroup {
    std::string module;
    std::vector<RevisionItem> items;  // most recent mistake first
};

// One line of the mock exams table.
struct ReportExamAttempt {
    std::string date;     // as in ReportSession
    std::string exam;     // the exam's name
    std::string score;    // "31/40 — 77,5 %"
    std::string verdict;  // "✅ Réussi"
    std::string time;     // "32 min 05 s"
};

struct ProgressReport {
    std::string title;
    std::string subtitle;
    std::string date_text;                       // "Édité le 21/12/2026 à 09:30"
    std::optional<std::string> email;            // when signed in
    std::vector<ReportFigure> figures;           // the four of the statistics tab, in its order
    ProgressSummary summary;                     // the charts and the per-module table
    std::vector<ReportSession> recent_sessions;  // newest first, at most report_session_count
    std::size_t session_count = 0;
    std::vector<RevisionGroup> revision;           // in module name order
    std::size_t revision_count = 0;                // questions over all groups
    bool revision_capped = false;                  // more distinct questions were missed than shown
    std::vector<ReportExamAttempt> exam_attempts;  // newest first, at most report_exam_count
    std::size_t exam_attempt_count = 0;
};

inline constexpr std::size_t report_session_count = 20;
inline constexpr std::size_t revision_question_cap = 100;
inline constexpr std::size_t report_exam_count = 20;

// How the composed texts of stored questions are cleaned for print (the quiz's own rules).
struct QuestionCleaner {
    std::function<std::string(std::string_view)> stem;
    std::function<std::string(std::string_view)> option;
};

struct ReportOptions {
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    std::optional<std::string> email;
    QuestionCleaner cleaner;
    std::vector<FinishedAttempt> exam_attempts;  // the mock exams, oldest first
};

// Sessions are taken newest first according to `order`. Entries that are not objects, and
// mistakes whose question cannot be read, are left out. The revision sheet keeps each
// distinct question (same module, same text) once, at its most recent mistake, up to
// revision_question_cap questions.
ProgressReport build_progress_report(const ProgressRecord& record, SessionOrder order,
                                     const ReportOptions& options);

// "14/03/2025 16:05" from "2025-03-14T16:05:09[.ffffff][Z|+hh:mm]"; a time with an offset is
// shown in local time. Another text is given back trimmed and cut to 40 bytes.
std::string report_date(const std::string& stored);
// The same stored time as seconds since the epoch (a time without offset is local); none when
// the text is not such a time.
std::optional<std::time_t> stored_time_seconds(const std::string& stored);
// "21/12/2026 à 09:30", local time.
std::string report_now_text(std::chrono::system_clock::time_point now);
// "A", "B", ... "Z", "AA" for option positions 0, 1, ...
std::string report_option_letter(std::size_t position);

}  // namespace qcm
