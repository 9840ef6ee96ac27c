#include "data/exam_report.h"

#include "data/exam_table.h"

namespace qcm {

namespace {

std::string clean(const std::function<std::string(std::string_view)>& cleaner,
                  const std::string& text) {
    return cleaner ? cleaner(text) : text;
}

std::string option_line(const ExamItem& item, std::optional<std::size_t> position,
                        const QuestionCleaner& cleaner) {
    if (!position)
        return {};
    std::size_t at = 0;
    for (const AnswerEntry& entry : item.question.answers) {
        if (entry.index < 2)
            continue;
        if (at == *position)
            return report_option_letter(at) + ". " + clean(cleaner.option, entry.answer);
        ++at;
    }
    return {};
}

}  // namespace

ExamReport build_exam_report(const ExamAttempt& taken, const FinishedAttempt& result,
                             const ReportOptions& options) {
    ExamReport report;
    report.title = "🎓 Examen blanc";
    report.exam = exam_name(result.exam);
    report.date_text = "Passé le " + report_date(result.started_at);
    if (options.email && !options.email->empty())
        report.email = options.email;
    report.passed = result.passed;
    report.verdict = exam_verdict_text(result.passed);
    report.score = exam_score_text(result.score, result.total);
    report.pass_mark = "Seuil de réussite : " + std::to_string(result.pass_mark) + "/" +
                       std::to_string(result.total);
    report.time = "Temps utilisé : " + exam_time_text(result.duration_seconds);
    const std::string out_of = "/" + std::to_string(result.total);
    report.figures = {{"🏁 Résultat", result.passed ? "Réussi" : "Non réussi"},
                      {"🎯 Score", std::to_string(result.score) + out_of},
                      {"📏 Seuil", std::to_string(result.pass_mark) + out_of},
                      {"⏱️ Temps", exam_time_text(result.duration_seconds)}};
    for (const AttemptModule& m : result.modules) {
        report.modules.push_back({module_title(m.module),
                                  std::to_string(m.right) + "/" + std::to_string(m.asked),
                                  m.asked > 0 ? static_cast<double>(m.right) / m.asked : 0.0});
    }
    int number = 0;
    for (const ExamItem& item : taken.items) {
        ExamReportQuestion q;
        q.number = ++number;
        q.module = module_title(item.module);
        q.question = clean(options.cleaner.stem, item.question.question);
        q.right = item.chosen >= 0 && item.chosen == item.question.correct_answer_index;
        q.chosen = option_line(item, chosen_position(item), options.cleaner);
        q.correct = option_line(item, correct_position(item), options.cleaner);
        q.explanation = item.question.explanation.value_or("");
        q.source = item.question.source.value_or("");
        q.figure = item.question.figure;
        report.questions.push_back(std::move(q));
    }
    return report;
}

}  // namespace qcm
