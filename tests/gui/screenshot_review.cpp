// The review tab's memory and a review quiz as PNG files, over the whole bank (bank/, every
// question with its stable id) and a local review log of months of practice: some questions never
// seen, many being learnt, a few hundred mastered, some due today and the week after.
#include "screenshot_review.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "data/fsrs.h"
#include "data/pending_sessions.h"
#include "data/progress_data.h"
#include "data/progress_report.h"
#include "data/review_log_file.h"
#include "data/supabase_qcm_loader.h"
#include "screenshot_support.h"
#include "support/backend_process.h"
#include "training/progress_report_pdf.h"
#include "training/quiz_engine.h"
#include "training/training_window.h"
#include "ui/appearance.h"

namespace {

using qcm::fsrs::UnixMillis;

UnixMillis now_millis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Each question of the bank either never seen or practised since some day of the last four
// months, answered at each due date, right more often than wrong.
void write_practice(const qcm::ModuleBank& bank) {
    std::remove("qcm_reviews.jsonl");
    const UnixMillis now = now_millis();
    const qcm::fsrs::Scheduler scheduler;
    std::mt19937 random(1038);
    std::vector<qcm::ReviewEntry> log;
    for (const auto& [module, questions] : bank.modules()) {
        for (const qcm::QuestionRecord& question : *questions) {
            if (!question.id || random() % 100 < 30)
                continue;
            UnixMillis at =
                now - static_cast<UnixMillis>(1 + random() % 120) * qcm::fsrs::kMillisPerDay;
            qcm::fsrs::Card card;
            while (at < now) {
                const auto roll = random() % 100;
                const auto grade = roll < 18   ? qcm::fsrs::Grade::again
                                   : roll < 28 ? qcm::fsrs::Grade::hard
                                               : qcm::fsrs::Grade::good;
                card = scheduler.review(card, at, grade);
                log.push_back({*question.id, at, grade, qcm::new_client_id()});
                // Sometimes late, sometimes on the day it comes due.
                at = card.due + static_cast<UnixMillis>(random() % 3) * qcm::fsrs::kMillisPerDay;
            }
        }
    }
    qcm::ReviewLogFile(qcm::review_log_path("qcm_progress.json")).append(log);
}

}  // namespace

bool render_review(const QString& folder, const QString& suffix) {
    qcm::testing::BackendOptions options;
    options.bank_dir = std::string(QCM_REPO_DIR) + "/bank";
    qcm::testing::BackendProcess backend(options);
    const QByteArray url = qgetenv("SUPABASE_URL");
    const QByteArray key = qgetenv("SUPABASE_ANON_KEY");
    qputenv("SUPABASE_URL", backend.url().c_str());
    qputenv("SUPABASE_ANON_KEY", backend.anon_key().c_str());

    bool ok = true;
    {
        std::remove("qcm_progress.json");
        write_practice(qcm::SupabaseQCMLoader().load_all_modules());
        QWidget root;
        auto* window = new qcm::QCMAdvanced(&root, nullptr, std::nullopt,
                                            qcm::TrainingWindowOptions{QSize(1920, 1080)});
        if (!qcm::ui::Appearance::instance().dark())
            window->toggle_theme();
        auto* tabs = root.findChild<QTabWidget*>(QStringLiteral("tabview"));
        tabs->setCurrentIndex(3);
        root.resize(1400, 900);
        ok = save_png(&root, folder, QStringLiteral("review_memory_") + suffix) && ok;
        root.resize(1200, 800);
        ok = save_png(&root, folder, QStringLiteral("review_memory_min_") + suffix) && ok;

        // The printed report with the memory's figures.
        try {
            qcm::ReportOptions report;
            report.cleaner = {qcm::clean_question_text, qcm::clean_option_text};
            report.bank = &window->modules();
            report.memory = &window->progress_data().review_memory();
            const qcm::ProgressStore& store = window->progress_data();
            qcm::export_progress_report(
                qcm::build_progress_report(store.data, store.session_order(), report),
                QDir(folder).filePath(QStringLiteral("report_memory.pdf")).toStdString());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "Rapport PDF : %s\n", error.what());
            ok = false;
        }

        // The due questions, the first one answered.
        root.resize(1400, 900);
        QTest::mouseClick(root.findChild<QPushButton*>(QStringLiteral("review_mistakes_btn")),
                          Qt::LeftButton);
        qcm::QuizEngine& engine = window->engine();
        engine.quick_answer(0);
        engine.validate_answer();
        ok = save_png(&root, folder, QStringLiteral("review_quiz_") + suffix) && ok;
    }
    std::remove("qcm_progress.json");
    std::remove("qcm_reviews.jsonl");
    qputenv("SUPABASE_URL", url);
    qputenv("SUPABASE_ANON_KEY", key);
    return ok;
}
