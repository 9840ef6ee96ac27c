// The training window's own speed, offscreen, against a real qcm-backend on loopback.
//   BM_NextQuestion300: next_question (display and map redraw, painted) in a quiz of 300
//   questions; counters median_ms and p90_ms.
//   BM_FigureQuestion: a question of the shipped bank that names a figure displayed (laid out
//   and painted) at 1200 x 800, each once first so that its figure is drawn, then the figure
//   questions in turn; counters median_ms, p90_ms, first_ms (the first displays' median) and
//   plain_p90_ms (the module's questions without a figure, displayed the same way).
//   BM_Construction: QCMAdvanced built over a bank (sample bank, then the full bank), painted
//   once; counter window_ms = the construction minus the bank load measured alone (the
//   backend's and the network's time), load_ms = that bank load.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QWidget>

#include "bench_support.h"
#include "data/log.h"
#include "data/question.h"
#include "data/supabase_qcm_loader.h"
#include "support/backend_process.h"
#include "training/quiz_engine.h"
#include "training/training_window.h"
#include "ui/scripted_dialogs.h"
#include "ui/widgets.h"

namespace {

using qcm::bench::Clock;
using qcm::bench::ms_since;
using qcm::bench::percentile;

// A one-category bank of `count` questions of four options with texts of realistic length.
std::string write_large_bank(const std::string& dir, int count) {
    qcm::Json rows = qcm::Json::array();
    for (int i = 1; i <= count; ++i) {
        qcm::Json answers = qcm::Json::array();
        for (int option = 0; option < 4; ++option) {
            answers.push_back(
                {{"text", "Proposition " + std::to_string(option + 1) + " de la question " +
                              std::to_string(i) + ", d'une longueur habituelle pour un QCM"},
                 {"isCorrect", option == i % 4}});
        }
        rows.push_back({{"question", "Question " + std::to_string(i) +
                                         " : quelle règle s'applique à ce vol en catégorie "
                                         "ouverte, à cette hauteur et près de ces personnes ?"},
                        {"answers", answers},
                        {"explanation", "Explication de la question " + std::to_string(i) + "."},
                        {"source", "Règlement (UE) 2019/947"}});
    }
    qcm::testing::write_file(dir + "/reglementation-aerienne.json", rows.dump(2));
    return dir;
}

void BM_NextQuestion300(benchmark::State& state) {
    qcm::LogCapture quiet;
    qcm::testing::WorkingDir work;
    qcm::ui::ScopedScriptedDialogs dialogs;
    qcm::testing::TempDir bank;
    qcm::testing::BackendProcess backend({write_large_bank(bank.path(), 300), false, 0, {}, {}});
    qcm::testing::point_at(backend);
    QWidget root;
    auto* window = new qcm::QCMAdvanced(&root);
    root.findChild<QComboBox*>(QStringLiteral("module_combo"))->setCurrentIndex(0);
    window->engine().start_quiz(false, false);
    QCoreApplication::processEvents();

    std::vector<double> samples;
    for (auto _ : state) {
        if (window->engine().current_index() + 1 >= window->engine().current_questions().size()) {
            window->engine().jump_to_question(0);
            QCoreApplication::processEvents();
        }
        const auto start = Clock::now();
        window->engine().next_question();
        QCoreApplication::processEvents();  // layout and paint
        const double elapsed = ms_since(start);
        samples.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
    }
    qcm::bench::report_spread(state, samples);
}

// jump_to_question, then the event loop until the figure's fitting has settled and the window
// is painted.
double display_ms(qcm::QuizEngine& engine, std::size_t index) {
    const auto start = Clock::now();
    engine.jump_to_question(index);
    for (int pass = 0; pass < 3; ++pass) qcm::bench::settle();
    return ms_since(start);
}

void BM_FigureQuestion(benchmark::State& state) {
    qcm::LogCapture quiet;
    qcm::testing::WorkingDir work;
    qcm::ui::ScopedScriptedDialogs dialogs;
    const std::string bank = std::string(QCM_REPO_DIR) + "/bank";
    qcm::testing::BackendProcess backend({bank, false, 0, {}, {}});
    qcm::testing::point_at(backend);
    QWidget root;
    auto* window = new qcm::QCMAdvanced(
        &root, nullptr, std::nullopt,
        qcm::TrainingWindowOptions{std::nullopt, QString::fromStdString(bank + "/figures")});
    root.resize(qcm::training_window_minimum);
    // The module with the most figure questions.
    std::size_t best = 0;
    int module = 0;
    const auto& modules = window->modules().modules();
    for (std::size_t m = 0; m < modules.size(); ++m) {
        std::size_t count = 0;
        for (const auto& question : *modules[m].second) count += question.figure.has_value();
        if (count > best) {
            best = count;
            module = static_cast<int>(m);
        }
    }
    auto* selector = root.findChild<QComboBox*>(QStringLiteral("module_combo"));
    selector->setCurrentIndex(
        selector->findText(QString::fromStdString(modules[module].first), Qt::MatchStartsWith));
    qcm::QuizEngine& engine = window->engine();
    engine.start_quiz(false, false);
    qcm::bench::settle();
    std::vector<std::size_t> figure_questions;
    std::vector<std::size_t> plain_questions;
    for (std::size_t i = 0; i < engine.current_questions().size(); ++i)
        (engine.current_questions()[i].figure ? figure_questions : plain_questions).push_back(i);
    std::vector<double> first;
    for (std::size_t index : figure_questions) first.push_back(display_ms(engine, index));

    std::vector<double> samples;
    std::size_t next = 0;
    for (auto _ : state) {
        const double elapsed =
            display_ms(engine, figure_questions[next++ % figure_questions.size()]);
        samples.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
    }
    // The same module's questions without a figure, displayed the same way: what the window
    // costs without one.
    std::vector<double> plain;
    for (std::size_t i = 0; i < samples.size(); ++i)
        plain.push_back(display_ms(engine, plain_questions[i % plain_questions.size()]));
    qcm::bench::report_spread(state, samples);
    state.counters["first_ms"] = percentile(first, 0.5);
    state.counters["plain_p90_ms"] = percentile(plain, 0.9);
    state.counters["questions"] = static_cast<double>(figure_questions.size());
    std::printf(
        "figure_question_first_median: %.2f ms\nfigure_question_median: %.2f ms\n"
        "figure_question_p90: %.2f ms\nplain_question_median: %.2f ms\n"
        "plain_question_p90: %.2f ms\n",
        percentile(first, 0.5), percentile(samples, 0.5), percentile(samples, 0.9),
        percentile(plain, 0.5), percentile(plain, 0.9));
}

void BM_Construction(benchmark::State& state, const std::string& bank_dir) {
    qcm::LogCapture quiet;
    qcm::testing::WorkingDir work;
    qcm::ui::ScopedScriptedDialogs dialogs;
    qcm::testing::BackendProcess backend({bank_dir, false, 0, {}, {}});
    qcm::testing::point_at(backend);

    std::vector<double> totals;
    std::vector<double> loads;
    for (auto _ : state) {
        const auto load_start = Clock::now();
        benchmark::DoNotOptimize(qcm::SupabaseQCMLoader().load_all_modules());
        loads.push_back(ms_since(load_start));

        auto root = std::make_unique<QWidget>();
        const auto start = Clock::now();
        new qcm::QCMAdvanced(root.get());
        QCoreApplication::processEvents();
        const double elapsed = ms_since(start);
        totals.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
        root.reset();
        QCoreApplication::processEvents();
    }
    const double total = percentile(totals, 0.5);
    const double load = percentile(loads, 0.5);
    state.counters["total_ms"] = total;
    state.counters["load_ms"] = load;
    state.counters["window_ms"] = total - load;
}

}  // namespace

BENCHMARK(BM_NextQuestion300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(BM_FigureQuestion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK_CAPTURE(BM_Construction, sample_bank, std::string(QCM_FIXTURES_DIR) + "/bank")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK_CAPTURE(BM_Construction, full_bank, std::string(QCM_REPO_DIR) + "/bank")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

int main(int argc, char** argv) {
    return qcm::bench::run_benchmarks(argc, argv);
}
