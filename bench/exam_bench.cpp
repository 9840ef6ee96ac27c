// The mock exam's speed: the training window offscreen over a real qcm-backend on loopback
// serving the real bank, the local store in a temporary folder.
//   BM_DrawAndExamView: "Commencer" on the CATS card to the exam view laid out and painted (the
//   draw, the view, the first save of the attempt); goal 50 ms.
//   BM_AnswerClick: a click on an option to its look, the navigator and the counts repainted,
//   the attempt saved; goal 16 ms.
//   BM_ResultView40: the result of a 40-question attempt built, laid out and painted; goal 100 ms.
//   BM_Estimate50000: the four cards' chances from a history of 50,000 answers (2,000 quizzes of
//   20 questions and 250 attempts of 40), from the record to the texts; goal 20 ms.
// Each prints its median as a "name: value ms" line at the end. Run on demand:
//   build/<dir>/bench/exam_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "bench_support.h"
#include "data/exam_draw.h"
#include "data/exam_estimate.h"
#include "data/exam_table.h"
#include "data/json.h"
#include "data/log.h"
#include "data/supabase_qcm_loader.h"
#include "support/backend_process.h"
#include "training/exam_result_view.h"
#include "training/exam_tab.h"
#include "training/training_window.h"
#include "ui/figure_library.h"
#include "ui/scripted_dialogs.h"

namespace {

using qcm::bench::Clock;
using qcm::bench::ms_since;

std::map<std::string, double>& medians() {
    static std::map<std::string, double> figures;
    return figures;
}

void keep(benchmark::State& state, const char* name, const std::vector<double>& samples) {
    qcm::bench::report_spread(state, samples);
    medians()[name] = qcm::bench::median(samples);
}

// A window on the exam tab over the real bank, its store in the working folder.
struct ExamWindow {
    qcm::LogCapture quiet;
    qcm::testing::WorkingDir work;
    qcm::ui::ScopedScriptedDialogs dialogs;
    qcm::testing::BackendProcess backend{{std::string(QCM_REPO_DIR) + "/bank", false, 0, {}, {}}};
    QWidget root;
    qcm::QCMAdvanced* window;

    ExamWindow() {
        qcm::testing::point_at(backend);
        window = new qcm::QCMAdvanced(&root, nullptr, std::nullopt,
                                      qcm::TrainingWindowOptions{QSize(1366, 768)});
        window->select_tab(qcm::TrainingTab::exam);
        qcm::bench::settle();
    }
    qcm::ExamTab& tab() { return window->exam_tab(); }
};

void BM_DrawAndExamView(benchmark::State& state) {
    ExamWindow w;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        w.tab().start_exam("cats");
        QCoreApplication::processEvents();  // layout and paint
        const double elapsed = ms_since(start);
        samples.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
        w.dialogs->queue_answer(true);
        w.tab().abandon_exam();
        qcm::bench::settle();
    }
    keep(state, "exam_draw_and_view", samples);
}

void BM_AnswerClick(benchmark::State& state) {
    ExamWindow w;
    w.tab().start_exam("cats");
    qcm::bench::settle();
    std::vector<double> samples;
    int option = 0;
    for (auto _ : state) {
        auto* label = w.root.findChild<QLabel*>(QStringLiteral("exam_option_label_%1").arg(option));
        const auto start = Clock::now();
        QTest::mouseClick(label, Qt::LeftButton);
        QCoreApplication::processEvents();
        const double elapsed = ms_since(start);
        samples.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
        option = (option + 1) % 4;
    }
    keep(state, "exam_answer_click", samples);
}

void BM_ResultView40(benchmark::State& state) {
    qcm::LogCapture quiet;
    qcm::testing::WorkingDir work;
    qcm::testing::BackendProcess backend{{std::string(QCM_REPO_DIR) + "/bank", false, 0, {}, {}}};
    qcm::testing::point_at(backend);
    const qcm::ModuleBank bank = qcm::SupabaseQCMLoader().load_all_modules();
    qcm::StdRandomSource random(40);
    qcm::ExamAttempt taken;
    taken.exam = "cats";
    taken.started_at = "2026-12-22T10:00:00+01:00";
    taken.pass_mark = 30;
    taken.items = qcm::draw_exam(*qcm::find_exam("cats"), bank, {}, random).items;
    for (std::size_t i = 0; i < taken.items.size(); ++i) {
        if (i % 7 != 0)
            qcm::choose_option(taken.items[i], i % 4);
    }
    const qcm::FinishedAttempt result = qcm::mark_attempt(taken, 1834.0);

    const qcm::ui::FigureLibrary figures(
        QString::fromStdString(std::string(QCM_REPO_DIR) + "/bank/figures"));
    QWidget root;
    root.resize(1229, 768);
    root.show();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto* view = new qcm::ExamResultView(&root, "CATS (scénarios standard)", taken, result,
                                             figures, {[] {}, [] {}});
        view->resize(root.size());
        view->show();
        QCoreApplication::processEvents();
        const double elapsed = ms_since(start);
        samples.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
        delete view;
        qcm::bench::settle();
    }
    keep(state, "exam_result_view_40", samples);
}

void BM_Estimate50000(benchmark::State& state) {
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
    qcm::Json sessions = qcm::Json::array();
    for (int i = 0; i < 2000; ++i) {
        sessions.push_back({{"date", "2026-11-01T10:00:00"},
                            {"module", modules[i % 8]},
                            {"score", 10 + i % 9},
                            {"total", 20},
                            {"percentage", 50.0},
                            {"time_spent", 300.0},
                            {"mistakes", qcm::Json::array()}});
    }
    qcm::ProgressRecord record = qcm::default_progress_record();
    record["sessions"] = std::move(sessions);
    std::vector<qcm::FinishedAttempt> attempts(250);
    for (auto& a : attempts) {
        a.exam = "cats";
        a.started_at = "2026-12-01T10:00:00+01:00";
        for (const char* m : modules) a.modules.push_back({m, 4, 5});
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        const qcm::EvidenceSummary evidence = qcm::summarize_evidence(
            qcm::exam_evidence(record, qcm::SessionOrder::oldest_first, attempts));
        for (const qcm::ExamDefinition& exam : qcm::exam_table())
            benchmark::DoNotOptimize(qcm::estimate_chance(exam, evidence).text);
        const double elapsed = ms_since(start);
        samples.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
    }
    keep(state, "exam_estimate_50000_answers", samples);
}

}  // namespace

BENCHMARK(BM_DrawAndExamView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_AnswerClick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ResultView40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Estimate50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv) {
    const int status = qcm::bench::run_benchmarks(argc, argv);
    for (const auto& [name, value] : medians()) std::printf("%s: %.2f ms\n", name.c_str(), value);
    return status;
}
