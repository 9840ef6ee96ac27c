// The "🎓 Examen blanc" tab as PNG files, at the size the window takes on a 1366 x 768 screen:
// the cards over a history of quizzes and attempts, a question of the CATS with answers and
// flags, and its result, which is also printed to exam_report.pdf.
#include "screenshot_exam.h"

#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include "data/exam_store.h"
#include "data/exam_table.h"
#include "data/progress_data.h"
#include "screenshot_support.h"
#include "training/exam_tab.h"
#include "training/training_window.h"
#include "ui/scripted_dialogs.h"

namespace {

// Quizzes in every module, enough for the estimates, and five attempts for the history.
void write_history() {
    std::remove("qcm_progress.json");
    std::remove("qcm_exam_attempts.json");
    std::remove("qcm_exam_in_progress.json");
    qcm::ProgressData progress("qcm_progress.json");
    const char* const modules[] = {
        "Module 01 - Réglementation aérienne",
        "Module 02 - Limites des performances humaines",
        "Module 03 - Procédures opérationnelles",
        "Module 04 - Mesures d'atténuation des risques au sol",
        "Module 05 - Connaissances générales en matière d'UAS",
        "Module 06 - Météorologie",
        "Module 07 - Performances de vol de l'UAS",
        "Module 08 - Mesures d'atténuation des risques en vol",
    };
    for (int round = 0; round < 3; ++round) {
        int m = 0;
        for (const char* module : modules)
            progress.add_session(module, 6 + (round + m++) % 4, 10, 240.0, {});
    }
    qcm::LocalExamStore exams(".");
    const struct {
        const char* exam;
        int score;
        int total;
        int pass;
        const char* when;
    } attempts[] = {
        {"open-a2", 19, 30, 23, "2026-12-14T18:20:00+01:00"},
        {"cats", 27, 40, 30, "2026-12-16T20:05:00+01:00"},
        {"open-a2", 24, 30, 23, "2026-12-18T19:40:00+01:00"},
        {"cats", 31, 40, 30, "2026-12-20T10:10:00+01:00"},
        {"open-a1a3", 36, 40, 30, "2026-12-21T09:00:00+01:00"},
    };
    int n = 0;
    for (const auto& a : attempts) {
        qcm::FinishedAttempt done;
        done.client_id = "0000000" + std::to_string(++n) + "-0000-4000-8000-000000000000";
        done.exam = a.exam;
        done.started_at = a.when;
        done.duration_seconds = 1500 + 170 * n;
        done.score = a.score;
        done.total = a.total;
        done.pass_mark = a.pass;
        done.passed = a.score >= a.pass;
        exams.add_attempt(done);
    }
}

}  // namespace

bool render_exam_tab(const QString& folder, const QString& suffix,
                     qcm::ui::ScriptedDialogs& dialogs) {
    write_history();
    QWidget root;
    auto* window = new qcm::QCMAdvanced(&root, nullptr, std::nullopt,
                                        qcm::TrainingWindowOptions{QSize(1366, 768)});
    window->select_tab(qcm::TrainingTab::exam);
    bool ok = save_png(&root, folder, QStringLiteral("exam_start_") + suffix);

    qcm::ExamTab& tab = window->exam_tab();
    dialogs.queue_answer(true);  // the fixture bank is short of a few questions
    tab.start_exam("cats");
    for (std::size_t i = 0; i < 9 && tab.attempt(); ++i) {
        tab.show_question(i);
        tab.choose_answer(i % 4);
        if (i == 2 || i == 7)
            tab.toggle_flag();
    }
    tab.show_question(7);
    ok = save_png(&root, folder, QStringLiteral("exam_question_") + suffix) && ok;

    for (std::size_t i = 9; tab.attempt() && i < tab.attempt()->items.size(); ++i) {
        tab.show_question(i);
        const qcm::ExamItem& item = tab.attempt()->items[i];
        if (i % 5 != 0)
            tab.choose_answer(qcm::correct_position(item).value_or(0));
    }
    dialogs.queue_answer(true);
    tab.finish_exam();
    ok = save_png(&root, folder, QStringLiteral("exam_result_") + suffix) && ok;
    // Its printed form (scripts/screenshots turns the pages into PNG).
    dialogs.queue_save_path(QDir(folder).filePath(QStringLiteral("exam_report.pdf")));
    tab.export_pdf();
    return ok;
}
