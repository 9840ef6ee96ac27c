// The "🎓 Examen blanc" tab over a real qcm-backend serving the real bank: an exam taken to the
// end by keys, the clock that hands it in by itself, the resume after the window is gone, the
// attempt kept in both stores and out of the quiz statistics, the layout at the minimum size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include "data/curl_backend_client.h"
#include "data/exam_store.h"
#include "data/exam_table.h"
#include "data/json.h"
#include "gui_fixture.h"
#include "qt_environment.h"
#include "support/http.h"
#include "support/manual_time.h"
#include "training/exam_tab.h"
#include "training/training_window.h"
#include "ui/cell_grid.h"
#include "ui/figure_view.h"
#include "ui/palette.h"
#include "ui/style.h"

namespace qcm::testing {
namespace {

using BoxKind = ui::ScriptedDialogs::Kind;
using std::chrono::minutes;
using std::chrono::seconds;
namespace fs = std::filesystem;

std::string real_bank() {
    return std::string(QCM_REPO_DIR) + "/bank";
}

class ExamTabTest : public TrainingWindowTest {
  protected:
    void SetUp() override {
        TrainingWindowTest::SetUp();
        window_options.exam_clock = &time;
        window_options.exam_scheduler = &time;
        window_options.exam_random = &random;
        figures = repo_figures();  // the real bank's
    }

    void open_exam_tab(std::shared_ptr<BackendClient> client = nullptr,
                       std::optional<std::string> user_id = std::nullopt) {
        open(real_bank(), {1920, 1080}, std::move(client), std::move(user_id));
        settle();
        window->select_tab(TrainingTab::exam);
    }
    ExamTab& tab() { return window->exam_tab(); }
    const ExamAttempt& attempt() { return *tab().attempt(); }
    const ExamItem& shown() { return attempt().items[attempt().current]; }
    QString clock_text() { return label("exam_clock_label")->text(); }
    ui::CellGrid* navigator() { return child<ui::CellGrid>(u8("exam_navigator")); }
    std::vector<int> enabled_tabs() {
        std::vector<int> enabled;
        for (int i = 0; i < tabview()->count(); ++i) {
            if (tabview()->isTabEnabled(i))
                enabled.push_back(i);
        }
        return enabled;
    }
    // The display position of the shown question's right (or a wrong) option.
    std::size_t option(bool right) {
        const std::size_t correct = correct_position(shown()).value_or(0);
        return right ? correct : (correct + 1) % option_indices(shown().question).size();
    }
    // A label of one exam's card.
    QString card_text(const char* exam, const char* name) {
        QFrame* card = child<QFrame>(u8("exam_card_") + u8(exam));
        return card != nullptr ? find_widget<QLabel>(card, u8(name))->text() : QString();
    }
    const ui::ScriptedDialogs::Box* box_titled(const QString& title) {
        for (const auto& b : boxes()) {
            if (b.title == title)
                return &b;
        }
        return nullptr;
    }

    ManualTime time;
    StdRandomSource random{24};
};

TEST_F(ExamTabTest, AnExamToTheEndByKeys) {
    open_exam_tab();
    ASSERT_NE(child<QWidget>(u8("exam_start_view")), nullptr);
    for (const ExamDefinition& exam : exam_table())
        EXPECT_NE(child<QFrame>(u8("exam_card_") + u8(exam.key)), nullptr) << exam.key;
    // No quiz yet: the card says what is missing instead of a figure.
    EXPECT_EQ(card_text("open-a2", "exam_estimate"),
              u8("Pas encore assez de réponses en Météorologie et dans 2 autres modules"));

    click("start_open-a2");
    ASSERT_TRUE(tab().exam_running());
    EXPECT_EQ(enabled_tabs(), std::vector<int>{static_cast<int>(TrainingTab::exam)});
    EXPECT_EQ(clock_text(), u8("⏳ 1:00:00"));
    ASSERT_EQ(attempt().items.size(), 30u);
    EXPECT_EQ(label("exam_progress_label")->text(), u8("Question 1/30"));

    // 24 right, 3 wrong, 3 left unanswered; answers by digit, lower- and upper-case letter.
    for (std::size_t i = 0; i < 30; ++i) {
        ASSERT_EQ(attempt().current, i);
        if (i < 27) {
            const std::size_t position = option(i < 24);
            if (i % 3 == 0)
                type(static_cast<char>('1' + position));
            else
                type(static_cast<char>((i % 3 == 1 ? 'a' : 'A') + position));
            EXPECT_EQ(chosen_position(shown()), position) << i;
        }
        if (i == 5 || i == 7)
            type('f');
        key(Qt::Key_Right);
    }
    EXPECT_EQ(attempt().current, 29u);  // nothing after the last
    // Back by the arrows and the navigator: the flag comes off, an answer changes and comes back.
    for (int back = 0; back < 22; ++back) key(Qt::Key_Left);
    EXPECT_EQ(attempt().current, 7u);
    type('F');
    QTest::mouseClick(navigator(), Qt::LeftButton, {}, navigator()->cell_rect(0).center());
    EXPECT_EQ(attempt().current, 0u);
    type(static_cast<char>('1' + option(false)));
    type(static_cast<char>('1' + option(true)));
    type('5');  // no fifth option: the choice stays
    EXPECT_EQ(chosen_position(shown()), option(true));

    // The quiz's own keys do nothing behind the exam ("b" is an exam key, option B).
    type('r');
    key(Qt::Key_Return);
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(engine().has_quiz());

    EXPECT_EQ(label("exam_counts_label")->text(), u8("27 répondues · 3 sans réponse · 1 à revoir"));
    const auto& cells = navigator()->cells();
    EXPECT_EQ(cells[0].fill, ui::ColorPair(palette::exam_cell_current));
    EXPECT_EQ(cells[1].fill, ui::ColorPair(palette::exam_cell_answered));
    EXPECT_EQ(cells[29].fill, ui::ColorPair(palette::exam_cell_unanswered));
    EXPECT_TRUE(cells[5].marked);
    EXPECT_FALSE(cells[7].marked);
    // Saved after every answer.
    window->exam_store().flush_draft();
    const Json draft = read_json(work_path() / "qcm_exam_in_progress.json");
    EXPECT_EQ(draft["items"][0]["chosen"], attempt().items[0].chosen);
    EXPECT_TRUE(draft["items"][5]["flagged"].get<bool>());

    dialogs->queue_answer(false);
    click("exam_finish_btn");
    ASSERT_NE(dialogs->last(), nullptr);
    EXPECT_EQ(dialogs->last()->title, u8("Terminer l'examen"));
    EXPECT_EQ(dialogs->last()->text,
              u8("Remettre l'examen maintenant ?\n3 questions sans réponse, 1 question marquée à "
                 "revoir.\nUn examen remis est noté et ne peut plus être modifié."));
    EXPECT_TRUE(tab().exam_running());
    dialogs->queue_answer(true);
    click("exam_finish_btn");
    settle();

    ASSERT_FALSE(tab().exam_running());
    EXPECT_EQ(enabled_tabs().size(), 6u);
    EXPECT_EQ(label("exam_verdict_label")->text(), u8("✅ Réussi"));
    EXPECT_EQ(label("exam_score_label")->text(), u8("24/30 — 80 %"));
    EXPECT_FALSE(fs::exists(work_path() / "qcm_exam_in_progress.json"));
    const Json kept = read_json(work_path() / "qcm_exam_attempts.json");
    ASSERT_EQ(kept["attempts"].size(), 1u);
    EXPECT_EQ(kept["attempts"][0]["score"], 24);
    EXPECT_EQ(kept["attempts"][0]["passed"], true);
    EXPECT_EQ(kept["attempts"][0]["questions"][29]["chosen"], nullptr);
    EXPECT_NE(kept["attempts"][0]["questions"][0]["id"].get<std::string>().find('-'),
              std::string::npos);  // the bank's stable id, "meteorologie-042"
    // Exams leave the quiz statistics alone.
    EXPECT_FALSE(fs::exists(work_path() / "qcm_progress.json"));

    // Every question with its answer; the filter leaves the six missed.
    const auto answers_shown = [&] {
        return child<QTextBrowser>(u8("result_questions"))
            ->toPlainText()
            .count(u8("Votre réponse : "));
    };
    EXPECT_EQ(answers_shown(), 30);
    EXPECT_TRUE(child<QTextBrowser>(u8("result_questions"))
                    ->toPlainText()
                    .contains(u8("Bonne réponse : ")));
    child<QCheckBox>(u8("errors_only_check"))->setChecked(true);
    EXPECT_EQ(answers_shown(), 6);

    click("exam_back_btn");
    settle();
    EXPECT_EQ(card_text("open-a2", "exam_recent"), u8("Derniers résultats : ✅ 24/30"));
    EXPECT_EQ(label("history_0_2")->text(), u8("24/30 — 80 %"));
}

TEST_F(ExamTabTest, TheClockHandsTheExamInByItself) {
    open_exam_tab();
    click("start_cats-a2");
    ASSERT_TRUE(tab().exam_running());
    type('1');
    key(Qt::Key_Right);
    type('2');
    EXPECT_EQ(clock_text(), u8("⏳ 45:00"));

    time.advance(minutes(35));
    EXPECT_EQ(clock_text(), u8("⏳ 10:00"));
    EXPECT_EQ(look(label("exam_clock_label")).text, ui::theme::text);
    time.advance(minutes(5));
    EXPECT_EQ(clock_text(), u8("⏳ 5:00"));
    EXPECT_EQ(look(label("exam_clock_label")).text, ui::ColorPair(palette::exam_clock_urgent));
    time.advance(seconds(299));
    EXPECT_EQ(clock_text(), u8("⏳ 0:01"));
    ASSERT_TRUE(tab().exam_running());
    EXPECT_EQ(time.pending(), 1u);  // one tick, never more

    // At 0:00 the exam goes in by itself, and a real box says so.
    std::unique_ptr<ui::Dialogs> scripted = ui::set_dialogs(nullptr);
    {
        ModalBoxCloser closer;
        time.advance(seconds(1));
        ASSERT_EQ(closer.seen().size(), 1u);
        EXPECT_EQ(closer.seen()[0].title, u8("Temps écoulé"));
        EXPECT_TRUE(closer.seen()[0].text.startsWith(
            u8("⏰ Le temps est écoulé : l'examen a été remis automatiquement.")))
            << closer.seen()[0].text.toStdString();
        EXPECT_EQ(closer.seen()[0].buttons, QStringList{u8("OK")});
    }
    ui::set_dialogs(std::move(scripted));
    EXPECT_FALSE(tab().exam_running());
    EXPECT_FALSE(tab().tick_pending());
    EXPECT_EQ(time.pending(), 0u);
    ASSERT_EQ(window->exam_store().attempts().size(), 1u);
    const FinishedAttempt& kept = window->exam_store().attempts()[0];
    EXPECT_EQ(kept.duration_seconds, 45 * 60.0);
    EXPECT_EQ(kept.total, 30);
    EXPECT_EQ(label("result_details")->text().contains(u8("Temps utilisé : 45 min 00 s")), true);
}

// Time runs out while "Abandonner" waits for its answer: the exam is handed in, and the "yes"
// that follows finds nothing left to abandon.
TEST_F(ExamTabTest, TheClockWinsOverAnOpenQuestion) {
    open_exam_tab();
    click("start_cats-a2");
    time.advance(seconds(45 * 60 - 1));
    dialogs->on_box = [&](const ui::ScriptedDialogs::Box& box) {
        if (box.title == u8("Abandonner l'examen"))
            time.advance(seconds(1));
    };
    dialogs->queue_answer(true);
    click("exam_abandon_btn");
    dialogs->on_box = nullptr;
    settle();
    EXPECT_FALSE(tab().exam_running());
    EXPECT_NE(box_titled(u8("Temps écoulé")), nullptr);
    ASSERT_EQ(window->exam_store().attempts().size(), 1u);
    EXPECT_NE(child<QWidget>(u8("exam_result_view")), nullptr);
}

TEST_F(ExamTabTest, AClosedWindowLeavesTheExamToResumeWithTheTimeThatWasLeft) {
    open_exam_tab();
    click("start_open-a2");
    type('1');
    key(Qt::Key_Right);
    type('c');
    key(Qt::Key_Right);
    time.advance(minutes(10));
    const ExamAttempt before = attempt();
    root.reset();  // the window goes; the tab writes down the time used

    // A second window in the same folder offers it, with the 50 minutes left.
    ManualTime later;
    window_options.exam_clock = &later;
    window_options.exam_scheduler = &later;
    dialogs->queue_answer(true);
    open_exam_tab();
    const auto* offer = box_titled(u8("Examen en cours"));
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->text,
              u8("Un examen blanc n'a pas été terminé : Catégorie Ouverte A2 (BAPD), 2/30 "
                 "réponses, 50 min 00 s restantes.\nReprendre l'examen en cours ?"));
    ASSERT_TRUE(tab().exam_running());
    EXPECT_EQ(attempt().client_id, before.client_id);
    EXPECT_EQ(attempt().current, 2u);
    EXPECT_EQ(attempt().items[1].chosen, before.items[1].chosen);
    EXPECT_EQ(clock_text(), u8("⏳ 50:00"));
    EXPECT_EQ(enabled_tabs(), std::vector<int>{static_cast<int>(TrainingTab::exam)});

    // Declined, it waits in the tab; an unreadable one is set aside with a message.
    root.reset();
    dialogs->clear();
    open_exam_tab();  // the scripted answer is "no"
    EXPECT_FALSE(tab().exam_running());
    ASSERT_NE(child<QPushButton>(u8("resume_btn")), nullptr);
    click("resume_btn");
    EXPECT_TRUE(tab().exam_running());
    root.reset();
    write_file((work_path() / "qcm_exam_in_progress.json").string(), "{ pas du json");
    dialogs->clear();
    open_exam_tab();
    const auto* notice = box_titled(u8("Examens illisibles"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->text.contains(u8("conservé sous"))) << notice->text.toStdString();
    EXPECT_EQ(box_titled(u8("Examen en cours")), nullptr);
}

TEST_F(ExamTabTest, ASignedInUsersAttemptGoesToTheBackendNotToTheQuizStatistics) {
    BackendProcess& backend = backend_for(real_bank());
    const TestUser user = backend.create_user("examen.blanc@example.fr");
    auto client = std::make_shared<CurlBackendClient>(backend.url(), backend.anon_key());
    ASSERT_TRUE(client->sign_in_with_password(user.email, user.password).session);
    open_exam_tab(client, user.id);
    click("start_cats");
    ASSERT_EQ(attempt().items.size(), 40u);
    for (std::size_t i = 0; i < 40; ++i) {
        type(static_cast<char>('1' + option(i < 31)));
        key(Qt::Key_Right);
    }
    dialogs->queue_answer(true);
    click("exam_finish_btn");
    settle();
    EXPECT_EQ(label("exam_score_label")->text(), u8("31/40 — 77,5 %"));

    const auto rows = [&](const char* table) {
        const HttpResponse answer = http_request(
            "GET", backend.url() + "/rest/v1/" + table + "?select=*", backend.user_headers(user));
        EXPECT_EQ(answer.status, 200) << answer.body;
        return Json::parse(answer.body);
    };
    const Json attempts = rows("qcm_exam_attempts");
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0]["exam"], "cats");
    EXPECT_EQ(attempts[0]["score"], 31);
    EXPECT_EQ(attempts[0]["passed"], true);
    EXPECT_EQ(attempts[0]["modules"].size(), 8u);
    EXPECT_EQ(rows("qcm_sessions"), Json::array());
    EXPECT_EQ(rows("qcm_module_stats"), Json::array());
    // The next window shows it in the card of its exam.
    root.reset();
    open_exam_tab(client, user.id);
    EXPECT_EQ(card_text("cats", "exam_recent"), u8("Derniers résultats : ✅ 31/40"));
}

TEST_F(ExamTabTest, EveryViewFitsTheMinimumWindowSize) {
    open_exam_tab();
    root->resize(training_window_minimum);
    const auto inside = [&](const QWidget* widget) {
        return QRect(widget->mapTo(root.get(), QPoint(0, 0)), widget->size());
    };
    const auto fits = [&](const char* name) {
        QWidget* widget = child<QWidget>(u8(name));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(root->rect().contains(inside(widget)))
            << name << " at " << inside(widget).x() << "," << inside(widget).y() << " "
            << inside(widget).width() << "x" << inside(widget).height();
    };
    settle();
    for (const char* card : {"exam_card_open-a1a3", "exam_card_open-a2"}) fits(card);
    // The cards share the width, two by two, without overlapping.
    EXPECT_LT(inside(child<QWidget>(u8("exam_card_open-a1a3"))).right(),
              inside(child<QWidget>(u8("exam_card_open-a2"))).left());

    click("start_cats");
    settle();
    for (const char* name : {"exam_question_label", "exam_option_0", "exam_option_3",
                             "exam_prev_btn", "exam_flag_btn", "exam_next_btn", "exam_clock_label",
                             "exam_navigator", "exam_finish_btn", "exam_abandon_btn"})
        fits(name);
    EXPECT_LE(inside(child<QWidget>(u8("exam_option_3"))).bottom(),
              inside(child<QWidget>(u8("exam_prev_btn"))).top());
    EXPECT_LE(inside(child<QWidget>(u8("exam_main_area"))).right(),
              inside(child<QWidget>(u8("exam_sidebar"))).left());
    // Five rows of eight cells for 40 questions, inside the sidebar.
    const QRect last_cell = navigator()->cell_rect(39);
    EXPECT_TRUE(navigator()->rect().contains(last_cell));

    dialogs->queue_answer(true);
    click("exam_finish_btn");
    settle();
    for (const char* name :
         {"verdict_band", "module_bars", "exam_pdf_btn", "exam_back_btn", "result_questions"})
        fits(name);
}

// A question's figure between the question and its options at the minimum size: the tall one
// with four long options gives way so that every option and move stays in view; a question
// without a figure shows none.
TEST_F(ExamTabTest, TheFigureOfAQuestionSitsAboveItsOptionsAndHidesNoControl) {
    figures = figure_fixtures();
    open(figure_bank(), {1366, 768});
    root->resize(training_window_minimum);
    settle();
    window->select_tab(TrainingTab::exam);
    dialogs->queue_answer(true);  // the fixture bank makes a short paper
    click("start_cats");
    ASSERT_TRUE(tab().exam_running());
    const auto position_of = [&](const char* id) {
        const auto& items = attempt().items;
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const ExamItem& item) { return item.id == id; });
        return static_cast<int>(found - items.begin());
    };
    const auto go_to = [&](const char* id) {
        QTest::mouseClick(navigator(), Qt::LeftButton, {},
                          navigator()->cell_rect(position_of(id)).center());
        for (int pass = 0; pass < 4; ++pass) settle();  // the figure follows each layout pass
    };
    const auto top_of = [&](QWidget* widget) { return widget->mapTo(root.get(), QPoint()).y(); };
    auto* figure = child<ui::FigureView>(u8("exam_figure_view"));

    go_to("navigation-902");
    ASSERT_EQ(figure->figure(), "schema-haut-02");
    ASSERT_TRUE(figure->isVisible());
    const QRect drawn = figure->figure_rect();
    EXPECT_GE(drawn.height(), 60);
    EXPECT_TRUE(figure->rect().contains(drawn));
    QWidget* question = child<QWidget>(u8("exam_question_label"));
    EXPECT_GE(top_of(figure), top_of(question) + question->height());
    EXPECT_LE(top_of(figure) + figure->height(), top_of(child<QWidget>(u8("exam_option_0"))));
    for (const char* name :
         {"exam_option_0", "exam_option_3", "exam_prev_btn", "exam_flag_btn", "exam_next_btn"}) {
        QWidget* widget = child<QWidget>(u8(name));
        EXPECT_EQ(widget->visibleRegion(), QRegion(widget->rect())) << name;
    }
    EXPECT_FALSE(child<QScrollArea>(u8("exam_main_area"))->verticalScrollBar()->isVisible());

    go_to("navigation-905");
    EXPECT_FALSE(figure->isVisible());
    go_to("navigation-901");
    EXPECT_EQ(figure->figure(), "schema-test-01");
    EXPECT_TRUE(figure->isVisible());

    // In the result, the question's link opens its figure full size in a real dialog.
    const int landscape = position_of("navigation-901");
    dialogs->queue_answer(true);
    click("exam_finish_btn");
    settle();
    auto* result = child<QTextBrowser>(u8("result_questions"));
    EXPECT_EQ(result->toPlainText().count(u8("Voir la figure")), 2);
    EXPECT_EQ(result->toPlainText().count(u8("Figure indisponible")), 2);
    QSize shown;
    ModalBoxCloser closer([&](QDialog* box) {
        shown = box->findChild<QLabel*>(QStringLiteral("figure_full"))->size();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    emit result->anchorClicked(QUrl(QStringLiteral("figure:%1").arg(landscape)));
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].title, u8("Figure"));
    EXPECT_EQ(shown, QSize(480, 300));
}

TEST_F(ExamTabTest, AbandoningAsksFirstAndKeepsNothing) {
    open_exam_tab();
    click("start_open-a1a3");
    EXPECT_EQ(clock_text(), u8("⏱️ 0:00"));  // no time limit: the time used
    time.advance(seconds(75));
    EXPECT_EQ(clock_text(), u8("⏱️ 1:15"));
    dialogs->queue_answer(false);
    click("exam_abandon_btn");
    EXPECT_TRUE(tab().exam_running());
    dialogs->queue_answer(true);
    click("exam_abandon_btn");
    settle();
    EXPECT_FALSE(tab().exam_running());
    EXPECT_EQ(dialogs->last()->text,
              u8("Abandonner l'examen en cours ?\nIl ne sera ni noté ni enregistré."));
    EXPECT_NE(child<QWidget>(u8("exam_start_view")), nullptr);
    EXPECT_FALSE(fs::exists(work_path() / "qcm_exam_in_progress.json"));
    EXPECT_FALSE(fs::exists(work_path() / "qcm_exam_attempts.json"));
    EXPECT_EQ(enabled_tabs().size(), 6u);
}

TEST_F(ExamTabTest, ThePdfOfTheResultIsWrittenLikeTheProgressReport) {
    open_exam_tab();
    click("start_open-a2");
    type('1');
    dialogs->queue_answer(true);
    click("exam_finish_btn");
    settle();
    const fs::path pdf = work_path() / "examen";
    dialogs->queue_save_path(QString::fromStdString(pdf.string()));
    click("exam_pdf_btn");
    const fs::path written = work_path() / "examen.pdf";
    ASSERT_TRUE(fs::exists(written));
    EXPECT_EQ(read_file(written.string()).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(dialogs->last()->title, u8("Export"));
}

}  // namespace
}  // namespace qcm::testing
