#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/exam_attempt.h"
#include "data/progress_report.h"

// What the printed report of one mock exam holds, read from the attempt without Qt: the PDF
// writer lays it out as it does the progress report.
namespace qcm {

struct ExamReportModule {
    std::string module;  // its title, "Météorologie"
    std::string score;   // "4/5"
    double fraction = 0.0;
};

struct ExamReportQuestion {
    int number = 0;
    std::string module;    // its title
    std::string question;  // the stem, cleaned
    bool right = false;
    std::string chosen;   // "B. texte"; empty when unanswered
    std::string correct;  // "C. texte"; empty when the bank marks none
    std::string explanation;
    std::string source;
    std::optional<std::string> figure;  // the id of the question's figure, when it has one
};

struct ExamReport {
    std::string title;      // "🎓 Examen blanc"
    std::string exam;       // the exam's name
    std::string date_text;  // "Passé le 22/12/2026 10:00"
    std::optional<std::string> email;
    bool passed = false;
    std::string verdict;                // "✅ Réussi"
    std::string score;                  // "31/40 — 77,5 %"
    std::string pass_mark;              // "Seuil de réussite : 30/40"
    std::string time;                   // "Temps utilisé : 32 min 05 s"
    std::vector<ReportFigure> figures;  // the four boxes: result, score, pass mark, time
    std::vector<ExamReportModule> modules;
    std::vector<ExamReportQuestion> questions;  // in the paper's order
};

ExamReport build_exam_report(const ExamAttempt& taken, const FinishedAttempt& result,
                             const ReportOptions& options);

}  // namespace qcm
