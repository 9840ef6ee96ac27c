// The statistics, review and settings tabs as PNG files: empty statistics, twelve sessions over
// seven modules, bookmarks in the review tab, the settings tab at its top and scrolled to its end;
// each at the opening size and at the minimum size 1200 x 800.
#include "screenshot_progress_tabs.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "data/progress_data.h"
#include "data/progress_report.h"
#include "screenshot_support.h"
#include "training/progress_report_pdf.h"
#include "training/quiz_engine.h"
#include "training/training_window.h"
#include "ui/appearance.h"
#include "ui/widgets.h"

namespace {

const char* const module_names[] = {
    "Module 01 - Réglementation aérienne",
    "Module 02 - Facteurs humains",
    "Module 03 - Météorologie",
    "Module 04 - Navigation",
    "Module 05 - Connaissance du drone",
    "Module 06 - Procédures opérationnelles",
    "Module 07 - Performance et préparation du vol",
};

// A question as the bank gives it, its right answer second.
qcm::QuestionRecord sample_question(const std::string& stem, const std::string& wrong,
                                    const std::string& right, const std::string& why) {
    qcm::QuestionRecord question;
    question.question = stem + "\nA\n" + wrong + "\nB\n" + right;
    question.answers = {{question.question, 1, false}, {wrong, 2, false}, {right, 3, true}};
    question.explanation = why;
    question.correct_answer_index = 3;
    return question;
}

// Twelve sessions over the seven modules, as the local store records them, with a few
// mistakes for the revision sheet of the printed report.
void write_twelve_sessions() {
    std::remove("qcm_progress.json");
    qcm::ProgressData store("qcm_progress.json");
    qcm::QuestionRecord questions[] = {
        sample_question("Quelle est la hauteur maximale de vol en catégorie Ouverte ?",
                        "150 mètres", "120 mètres au-dessus du point le plus proche de la surface",
                        "La catégorie Ouverte limite la hauteur à 120 m ; au-delà, le vol relève "
                        "de la catégorie Spécifique."),
        sample_question("Que signifie le code METAR « BKN » ?", "Ciel clair",
                        "Fragmenté : 5 à 7 octas de nuages",
                        "FEW 1-2 octas, SCT 3-4, BKN 5-7, OVC 8."),
        sample_question("Par vent fort, quel effet observe-t-on sur l'autonomie ?", "Elle augmente",
                        "Elle diminue",
                        "Le drone consomme davantage pour tenir sa position et sa vitesse."),
        sample_question("Quelle distance minimale garder avec les personnes en sous-catégorie "
                        "A3 ?",
                        "50 mètres", "150 mètres des zones résidentielles", ""),
    };
    questions[3].figure = "schema-haut-02";  // printed on the revision sheet
    const int scores[] = {4, 6, 5, 7, 8, 6, 9, 7, 10, 8, 9, 10};
    for (int k = 0; k < 12; ++k) {
        std::vector<qcm::MistakeEntry> mistakes;
        for (int m = 0; m < 10 - scores[k] && m < 3; ++m)
            mistakes.push_back({module_names[k % 7], m, questions[(k + m) % 4]});
        store.add_session(module_names[k % 7], scores[k], 10, 95.0 + 11.0 * k, mistakes);
    }
}

// One tab at the opening size and at the minimum size.
bool save_sizes(QWidget& root, const QString& folder, const QString& name) {
    root.resize(1400, 900);
    bool ok = save_png(&root, folder, name);
    root.resize(1200, 800);
    ok = save_png(&root, folder, name + QStringLiteral("_min")) && ok;
    root.resize(1400, 900);
    return ok;
}

// The window starts dark; in the light pass it is switched the way a user would, and the
// statistics (drawn at construction) are drawn again.
qcm::QCMAdvanced* open_window(QWidget& root) {
    const bool light = !qcm::ui::Appearance::instance().dark();
    auto* window = new qcm::QCMAdvanced(
        &root, nullptr, std::nullopt,
        qcm::TrainingWindowOptions{QSize(1920, 1080), QStringLiteral(QCM_FIXTURES_DIR "/figures")});
    if (light) {
        window->toggle_theme();
        window->create_stats_tab();
    }
    return window;
}

}  // namespace

bool render_progress_tabs(const QString& folder, const QString& suffix) {
    bool ok = true;
    {
        std::remove("qcm_progress.json");
        QWidget root;
        open_window(root)->select_tab(qcm::TrainingTab::stats);
        ok = save_sizes(root, folder, QStringLiteral("stats_empty_") + suffix) && ok;
    }
    {
        write_twelve_sessions();
        QWidget root;
        qcm::QCMAdvanced* window = open_window(root);
        window->select_tab(qcm::TrainingTab::stats);
        ok = save_sizes(root, folder, QStringLiteral("stats_twelve_") + suffix) && ok;
        // The printed report of this record (scripts/screenshots turns its pages into PNG).
        try {
            qcm::ReportOptions options;
            options.email = "candidat@example.com";
            options.cleaner = {qcm::clean_question_text, qcm::clean_option_text};
            options.exam_attempts = window->exam_store().attempts();
            const qcm::ProgressStore& store = window->progress_data();
            qcm::export_progress_report(
                qcm::build_progress_report(store.data, store.session_order(), options),
                QDir(folder).filePath(QStringLiteral("report.pdf")).toStdString(),
                &window->figures());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "Rapport PDF : %s\n", error.what());
            ok = false;
        }
        if (auto* scroll = root.findChild<qcm::ui::ScrollFrame*>(QStringLiteral("stats_content"))) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            ok = save_png(&root, folder, QStringLiteral("stats_twelve_scrolled_") + suffix) && ok;
        }

        auto* combo = root.findChild<QComboBox*>(QStringLiteral("module_combo"));
        combo->setCurrentIndex(
            std::max(0, combo->findText(QStringLiteral("Module 06"), Qt::MatchStartsWith)));
        QTest::mouseClick(root.findChild<QPushButton*>(QStringLiteral("normal_btn")),
                          Qt::LeftButton);
        qcm::QuizEngine& engine = window->engine();
        for (std::size_t position : {std::size_t{4}, std::size_t{1}, std::size_t{2}}) {
            if (position < engine.current_questions().size()) {
                engine.jump_to_question(position);
                engine.toggle_bookmark();
            }
        }
        window->select_tab(qcm::TrainingTab::review);
        ok = save_sizes(root, folder, QStringLiteral("review_bookmarks_") + suffix) && ok;

        window->select_tab(qcm::TrainingTab::settings);
        ok = save_sizes(root, folder, QStringLiteral("settings_") + suffix) && ok;
        if (auto* scroll =
                root.findChild<qcm::ui::ScrollFrame*>(QStringLiteral("settings_scroll"))) {
            root.resize(1400, 900);
            QCoreApplication::processEvents();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            ok = save_png(&root, folder, QStringLiteral("settings_scrolled_") + suffix) && ok;
            root.resize(1200, 800);
            QCoreApplication::processEvents();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            ok = save_png(&root, folder, QStringLiteral("settings_scrolled_min_") + suffix) && ok;
        }
    }
    std::remove("qcm_progress.json");
    return ok;
}
