// The review tab: the bookmark list, "Aller", the two review entry buttons and the review
// quizzes they start, and the memory panel.
#include <chrono>
#include <ctime>

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "progress_tabs_fixture.h"
#include "training/review_tab.h"
#include "ui/dialogs.h"

namespace qcm::testing {
namespace {

class ReviewTabTest : public ProgressTabsTest {
  protected:
    QWidget* review() { return page(review_tab); }
    QStringList rows() {
        QStringList texts;
        for (QLabel* text : children<QLabel>(u8("bookmark_text"), review())) texts << text->text();
        return texts;
    }
    void bookmark(std::size_t position) {
        engine().jump_to_question(position);
        type('b');
        settle();
    }
    QString expected_row(std::size_t position) {
        return bookmark_row_text(position, engine().current_questions()[position].question);
    }

    // The window over the bank whose questions have their ids, its clock stopped at noon today
    // (local time), which later() moves on.
    void open_reviewable() {
        open(nullptr, std::nullopt, review_backend());
        const std::time_t today = std::time(nullptr);
        std::tm noon{};
        localtime_r(&today, &noon);
        noon.tm_hour = 12;
        noon.tm_min = noon.tm_sec = 0;
        noon.tm_isdst = -1;
        clock_ = std::chrono::system_clock::from_time_t(std::mktime(&noon));
        window->progress_data().now = [this] { return clock_; };
    }
    void later(std::chrono::seconds seconds) { clock_ += seconds; }
    std::vector<std::string> quiz_ids() {
        std::vector<std::string> ids;
        for (const QuestionRecord& question : engine().current_questions())
            ids.push_back(question.id.value_or("(sans id)"));
        return ids;
    }
    // Each of the quiz's questions answered, a second apart; `wrong` of them wrong, the last
    // "→" ending the quiz.
    void answer_all(std::size_t wrong) {
        const std::size_t count = engine().current_questions().size();
        for (std::size_t i = 0; i < count; ++i) {
            later(std::chrono::seconds(1));
            answer(i >= wrong);
            key(Qt::Key_Right);
        }
        settle();
    }
    QString cell(int row, int column) {
        auto* grid = qobject_cast<QGridLayout*>(child<QWidget>(u8("memory_table"))->layout());
        QLayoutItem* item = grid->itemAtPosition(row, column);
        return item ? qobject_cast<QLabel*>(item->widget())->text() : QString();
    }
    std::vector<double> week() {
        auto* view = child<QChartView>(u8("due_chart"));
        auto* bars = qobject_cast<QBarSeries*>(view->chart()->series().at(0));
        std::vector<double> days;
        for (int i = 0; i < bars->barSets().at(0)->count(); ++i)
            days.push_back(bars->barSets().at(0)->at(i));
        return days;
    }

    std::chrono::system_clock::time_point clock_;
};

TEST_F(ReviewTabTest, RowTextIsTheFirstEightyCharactersFollowedByDots) {
    EXPECT_EQ(bookmark_row_text(0, "Quelle est la hauteur maximale ?"),
              u8("Q1: Quelle est la hauteur maximale ?..."));
    // Eighty characters, accents counted once each, then "..." in every case.
    const std::string long_text =
        "Élément " + std::string(71, 'x') + "ÉCOUPÉ après le quatre-vingtième caractère";
    const QString row = bookmark_row_text(11, long_text);
    EXPECT_TRUE(row.startsWith(u8("Q12: Élément ")));
    EXPECT_TRUE(row.endsWith(u8("xxxÉ...")));
    EXPECT_EQ(row.size(), 5 + 80 + 3);
}

TEST_F(ReviewTabTest, BookmarksListInAscendingOrderAndEmptyAgainAfterTheLastRemoval) {
    open();
    EXPECT_EQ(child<QLabel>(u8("no_bookmark_label"), review())->text(),
              u8("Aucune question marquée"));
    start("Module 06");
    ASSERT_EQ(engine().current_questions().size(), 12u);

    bookmark(4);
    EXPECT_EQ(rows(), QStringList{expected_row(4)});
    EXPECT_TRUE(rows()[0].startsWith(u8("Q5: ")));
    EXPECT_TRUE(rows()[0].endsWith(u8("...")));
    EXPECT_TRUE(children<QLabel>(u8("no_bookmark_label"), review()).isEmpty());
    bookmark(1);
    EXPECT_EQ(rows(), (QStringList{expected_row(1), expected_row(4)}));
    EXPECT_EQ(children<QPushButton>(u8("bookmark_go_btn"), review()).size(), 2);

    bookmark(4);
    EXPECT_EQ(rows(), QStringList{expected_row(1)});
    bookmark(1);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(child<QLabel>(u8("no_bookmark_label"), review())->text(),
              u8("Aucune question marquée"));
}

TEST_F(ReviewTabTest, GoShowsThatQuestionInTheQuizTab) {
    open();
    start("Module 06");
    bookmark(1);
    bookmark(4);
    engine().jump_to_question(0);
    show_tab(review_tab);
    QList<QPushButton*> go = children<QPushButton>(u8("bookmark_go_btn"), review());
    ASSERT_EQ(go.size(), 2);
    QTest::mouseClick(go[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(engine().current_index(), 4u);
    EXPECT_EQ(current_tab(), quiz_tab);
    EXPECT_EQ(child<QLabel>(u8("progress_label"))->text(), u8("Question 5/12"));
    EXPECT_EQ(
        child<QPlainTextEdit>(u8("question_textbox"))->toPlainText(),
        QString::fromStdString(clean_question_text(engine().current_questions()[4].question)));
}

// Rows built in a longer quiz stay until the next toggle; "Aller" beyond the current quiz only
// clears them, and the next build skips those positions.
TEST_F(ReviewTabTest, PositionsBeyondTheCurrentQuizAreSkipped) {
    open();
    start("Module 06");
    bookmark(1);
    bookmark(4);
    start("Module 01");
    ASSERT_EQ(engine().current_questions().size(), 3u);
    ASSERT_EQ(rows().size(), 2);
    QTest::mouseClick(children<QPushButton>(u8("bookmark_go_btn"), review())[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(engine().current_index(), 0u);
    EXPECT_EQ(rows(), QStringList{expected_row(1)});

    bookmark(1);  // removes position 1: only position 4 is left, beyond the quiz
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(children<QLabel>(u8("no_bookmark_label"), review()).isEmpty());
}

TEST_F(ReviewTabTest, ReviewButtonsTellWhenThereIsNothingToReview) {
    open_reviewable();
    click("review_mistakes_btn");
    click("review_bookmarks_btn");
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].kind, BoxKind::information);
    EXPECT_EQ(boxes()[0].title, u8("Révision"));
    EXPECT_EQ(boxes()[0].text, u8("Aucune erreur enregistrée!"));
    EXPECT_EQ(boxes()[1].title, u8("Révision"));
    EXPECT_EQ(boxes()[1].text, u8("Aucune question marquée!"));

    // Right answers only: nothing missed, nothing due yet.
    start("Module 01");
    answer_all(0);
    dialogs->clear();
    click("review_mistakes_btn");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, u8("Aucune erreur enregistrée!"));

    auto* mistakes = child<QPushButton>(u8("review_mistakes_btn"));
    EXPECT_EQ(mistakes->text(), u8("❌ Réviser mes erreurs"));
    EXPECT_EQ(mistakes->size(), QSize(250, 50));
    EXPECT_EQ(child<QPushButton>(u8("review_bookmarks_btn"))->text(), u8("🔖 Questions marquées"));
}

// The questions answered wrong come due a minute later; the button then reviews them, the most
// overdue first, in a quiz that ends with the verdict and records no session.
TEST_F(ReviewTabTest, MistakesComeBackDueTheMostOverdueFirst) {
    open_reviewable();
    start("Module 06");
    const std::vector<std::string> order = quiz_ids();
    ASSERT_EQ(order.size(), 12u);
    answer_all(3);  // the first three wrong
    const std::size_t sessions = window->progress_data().data["sessions"].size();
    ASSERT_EQ(sessions, 1u);
    EXPECT_EQ(window->progress_data().review_memory().review_count(), 11u);  // one has no id

    later(std::chrono::minutes(2));
    show_tab(review_tab);
    dialogs->clear();
    click("review_mistakes_btn");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(current_tab(), quiz_tab);
    EXPECT_EQ(quiz_ids(), (std::vector<std::string>{order[0], order[1], order[2]}));
    QLabel* heading = child<QLabel>(u8("review_heading_label"));
    EXPECT_TRUE(heading->isVisible());
    EXPECT_EQ(heading->text(), u8("Révision : 3 questions dues sur 3"));
    EXPECT_EQ(child<QLabel>(u8("progress_label"))->text(), u8("Question 1/3"));

    answer(true);
    EXPECT_EQ(child<QLabel>(u8("feedback_label"))->text(), u8("✅ Correct ! Bonne réponse !"));
    key(Qt::Key_Right);
    answer(false);
    key(Qt::Key_Right);
    answer(true);
    key(Qt::Key_Right);
    settle();
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().title, u8("Quiz terminé"));
    EXPECT_TRUE(boxes().back().text.startsWith(u8("🎯 Quiz terminé!\n\nScore: 2/3 (66.7%)")));
    EXPECT_EQ(window->progress_data().data["sessions"].size(), sessions);
    EXPECT_EQ(window->progress_data().review_memory().review_count(), 14u);

    // A module's quiz again: the heading goes.
    start("Module 01");
    EXPECT_FALSE(child<QLabel>(u8("review_heading_label"))->isVisible());
}

TEST_F(ReviewTabTest, AReviewQuizTakesTwentyOfTheDueQuestions) {
    open_reviewable();
    std::vector<GradedAnswer> wrong;
    for (const auto& [module, questions] : window->modules().modules()) {
        for (const QuestionRecord& question : *questions) {
            if (question.id && wrong.size() < 25)
                wrong.push_back({*question.id, fsrs::Grade::again});
        }
    }
    window->progress_data().record_reviews(wrong);
    later(std::chrono::minutes(5));
    click("review_mistakes_btn");
    EXPECT_EQ(engine().current_questions().size(), 20u);
    EXPECT_EQ(child<QLabel>(u8("review_heading_label"))->text(),
              u8("Révision : 20 questions dues sur 25"));
}

TEST_F(ReviewTabTest, NothingDueYetOffersToReviewAnyway) {
    open_reviewable();
    start("Module 01");
    answer_all(1);
    show_tab(review_tab);
    dialogs->clear();
    dialogs->queue_answer(false);
    click("review_mistakes_btn");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, BoxKind::question);
    EXPECT_EQ(boxes()[0].title, u8("Révision"));
    EXPECT_EQ(boxes()[0].text,
              u8("Aucune question n'est à revoir pour l'instant.\nProchaine révision : "
                 "aujourd'hui à 12:01."));
    EXPECT_EQ(current_tab(), review_tab);  // "Fermer": nothing starts
    EXPECT_FALSE(engine().review_heading());

    // The real box, its "Réviser quand même" clicked once it is on screen.
    auto previous = ui::set_dialogs(nullptr);
    ModalBoxCloser closer([](QDialog* box) {
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            if (button->text() == u8("Réviser quand même"))
                button->click();
        }
    });
    child<QPushButton>(u8("review_mistakes_btn"))->click();
    ui::set_dialogs(std::move(previous));
    settle();
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].buttons, (QStringList{u8("Fermer"), u8("Réviser quand même")}));
    EXPECT_EQ(current_tab(), quiz_tab);
    EXPECT_EQ(engine().current_questions().size(), 3u);  // the closest to due: all three
    EXPECT_EQ(child<QLabel>(u8("review_heading_label"))->text(),
              u8("Révision anticipée : 3 questions"));
}

TEST_F(ReviewTabTest, TheMarkedQuestionsMakeAReviewQuizStillMarked) {
    open_reviewable();
    // A bookmark kept from a longer quiz, beyond this one: the tab lists none, nothing starts.
    start("Module 06");
    bookmark(10);
    start("Module 01");
    dialogs->clear();
    click("review_bookmarks_btn");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, u8("Aucune question marquée!"));

    start("Module 06");
    bookmark(10);  // taken off
    bookmark(4);
    bookmark(1);
    const std::vector<std::string> order = quiz_ids();
    dialogs->clear();
    click("review_bookmarks_btn");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(current_tab(), quiz_tab);
    EXPECT_EQ(quiz_ids(), (std::vector<std::string>{order[1], order[4]}));
    EXPECT_EQ(child<QLabel>(u8("review_heading_label"))->text(),
              u8("Révision : 2 questions marquées"));
    EXPECT_EQ(engine().bookmarked_indices(), (std::set<int>{0, 1}));
    EXPECT_EQ(child<QPushButton>(u8("bookmark_btn"))->text(), u8("🔖 Marqué"));
    EXPECT_EQ(rows(), (QStringList{expected_row(0), expected_row(1)}));
}

// The memory panel, brought up to date each time the tab is shown.
TEST_F(ReviewTabTest, TheMemoryPanelCountsEachModuleAndTheWeekAhead) {
    open_reviewable();
    show_tab(review_tab);
    EXPECT_EQ(child<QLabel>(u8("mastered_label"))->text(), u8("Questions maîtrisées : 0 / 38"));
    EXPECT_EQ(cell(0, 1), u8("Jamais vues"));
    EXPECT_EQ(cell(6, 0), u8("06 - Météorologie"));
    EXPECT_EQ(cell(6, 1), u8("11"));  // one of its twelve has no id

    start("Module 06");
    answer_all(3);
    show_tab(review_tab);
    const QStringList meteo = {cell(6, 1), cell(6, 2), cell(6, 3), cell(6, 4)};
    EXPECT_EQ(meteo, (QStringList{u8("0"), u8("11"), u8("0"), u8("11")}));
    EXPECT_EQ(cell(9, 0), u8("Total"));
    EXPECT_EQ(cell(9, 4), u8("11"));
    EXPECT_EQ(week(), (std::vector<double>{11, 0, 0, 0, 0, 0, 0}));

    // Weeks of right answers master a question; its next review is weeks away.
    const std::string id = engine().current_questions()[5].id.value();
    for (int i = 0; i < 6; ++i) {
        later(std::chrono::hours(24 * 30));
        window->progress_data().record_reviews({{id, fsrs::Grade::good}});
    }
    show_tab(quiz_tab);
    show_tab(review_tab);
    EXPECT_EQ(child<QLabel>(u8("mastered_label"))->text(), u8("Questions maîtrisées : 1 / 38"));
    EXPECT_EQ(cell(6, 3), u8("1"));
}

// The real message box, closed by a timer once it is on screen.
TEST_F(ReviewTabTest, ARealBoxOpensModalAndCloses) {
    open();
    auto previous = ui::set_dialogs(nullptr);
    ModalBoxCloser closer;
    child<QPushButton>(u8("review_bookmarks_btn"))->click();
    ui::set_dialogs(std::move(previous));
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].title, u8("Révision"));
    EXPECT_EQ(closer.seen()[0].text, u8("Aucune question marquée!"));
}

// At the minimum window size the two buttons and the list stay inside the window.
TEST_F(ReviewTabTest, FitsTheMinimumWindowSize) {
    open();
    start("Module 06");
    for (std::size_t position : {0u, 1u, 2u, 3u, 4u, 5u}) bookmark(position);
    root->resize(1200, 800);
    show_tab(review_tab);
    const auto inside = [&](QWidget* widget) {
        return QRect(widget->mapTo(root.get(), QPoint(0, 0)), widget->size());
    };
    for (const char* name : {"review_mistakes_btn", "review_bookmarks_btn", "bookmarks_list"}) {
        QWidget* widget = child<QWidget>(u8(name));
        EXPECT_TRUE(root->rect().contains(inside(widget))) << name;
        EXPECT_TRUE(widget->isVisible()) << name;
    }
    EXPECT_GT(child<QWidget>(u8("bookmarks_list"))->height(), 150);
    for (QPushButton* go : children<QPushButton>(u8("bookmark_go_btn"), review())) {
        EXPECT_EQ(go->width(), 60);
        EXPECT_LE(inside(go).right(), inside(child<QWidget>(u8("bookmarks_list"))).right());
    }
}

}  // namespace
}  // namespace qcm::testing
